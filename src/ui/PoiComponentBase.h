// PoiComponentBase: base of every row of a bottom sheet. When it wakes it
// finds the sheet's layout (IPoiPanelLayout) among its parents, inactive
// ones included; PoiBehaviourBase::Refresh calls RefreshData on every row.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/IPoiPanelLayout.h"

namespace Mirvel::UI {

class PoiComponentBase : public Engine::Component {
 public:
  Engine::WeakPtr<IPoiPanelLayout> poiPanelLayoutController;
  // Re-reads the row's data from the current tour state.
  virtual void RefreshData() = 0;

 protected:
  PoiComponentBase() = default;
  PoiComponentBase(const PoiComponentBase&) = default;
  void Awake() override;
};

}  // namespace Mirvel::UI
