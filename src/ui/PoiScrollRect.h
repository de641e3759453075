// PoiScrollRect: the scroll list of a bottom sheet. Every drag step goes to
// the sheet first (which decides whether the list or the sheet moves), then
// to the list itself; the end of a drag likewise.
// Owner: its node; the controller sets the back reference when created.
// Thread rules: main thread only.
#pragma once

#include "engine/ScrollRect.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class PoiPanelLayoutController;

class PoiScrollRect : public Engine::ScrollRect {
 public:
  Engine::WeakPtr<PoiPanelLayoutController> poiPanelLayoutController;

  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;
};

}  // namespace Mirvel::UI
