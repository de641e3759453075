#include "ui/PoiPanelDragHandle.h"

#include "engine/Node.h"
#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::UI {

PoiPanelLayoutController* PoiPanelDragHandle::Sheet() {
  if (!sheet) sheet = Engine::MakeWeak(GetNode().GetComponentInParent<PoiPanelLayoutController>(true));
  return sheet.Get();
}

// The first step already moves the sheet: the drag started past the threshold.
void PoiPanelDragHandle::OnBeginDrag(Engine::PointerEventData&) {}

void PoiPanelDragHandle::OnDrag(Engine::PointerEventData& data) {
  if (PoiPanelLayoutController* s = Sheet()) s->OnPanelDrag(data);
}

void PoiPanelDragHandle::OnEndDrag(Engine::PointerEventData& data) {
  if (PoiPanelLayoutController* s = Sheet()) s->OnPanelReleaseDrag(data);
}

}  // namespace Mirvel::UI
