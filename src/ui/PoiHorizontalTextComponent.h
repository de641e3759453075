// PoiHorizontalTextComponent: the date-and-location row of a scene: the
// scene's date for the current language on the left, the translation of its
// location on the right (empty when it has none). Filled when it starts and
// on every refresh. Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"
#include "ui/PoiComponentBase.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::UI {

class PoiHorizontalTextComponent : public PoiComponentBase {
 public:
  Engine::WeakPtr<Engine::Text> leftAlignedText;
  Engine::WeakPtr<Engine::Text> rightAlignedText;

  void RefreshData() override;

 protected:
  void Start() override { RefreshData(); }
};

}  // namespace Mirvel::UI
