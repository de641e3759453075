// VerticalLayoutGroup: lays its children out in a column, top to bottom
// (see HorizontalOrVerticalLayoutGroup). Owner: its node. Main thread only.
#pragma once

#include "engine/HorizontalOrVerticalLayoutGroup.h"

namespace Mirvel::Engine {

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

}  // namespace Mirvel::Engine
