/*
 * Forwards each drag step and drag end to the panel layout controller, if it still exists, before
 * the base scroll rect handles the same event data.
 */
#include "ui/PoiScrollRect.h"

#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::UI {

void PoiScrollRect::OnDrag(Engine::PointerEventData& data) {
  if (auto* c = poiPanelLayoutController.Get()) c->OnPanelDragFromScrollRect(data);
  Engine::ScrollRect::OnDrag(data);
}

void PoiScrollRect::OnEndDrag(Engine::PointerEventData& data) {
  if (auto* c = poiPanelLayoutController.Get()) c->OnPanelReleaseDrag(data);
  Engine::ScrollRect::OnEndDrag(data);
}

}  // namespace Mirvel::UI
