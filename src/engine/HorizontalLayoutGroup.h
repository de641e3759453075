// HorizontalLayoutGroup: lays its children out in a row, left to right
// (see HorizontalOrVerticalLayoutGroup). Owner: its node. Main thread only.
#pragma once

#include "engine/HorizontalOrVerticalLayoutGroup.h"

namespace Mirvel::Engine {

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

}  // namespace Mirvel::Engine
