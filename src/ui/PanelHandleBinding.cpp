/*
 * Translates touches on a handle into PanelHandler calls. A drag sets the start point, moves or
 * resizes in steps, and ends by saving; without a panel the event is ignored.
 */
#include "ui/PanelHandleBinding.h"

#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "ui/PanelHandler.h"

namespace Mirvel::UI {

PanelHandler* PanelHandleBinding::Panel() { return GetNode().GetComponentInParent<PanelHandler>(); }

void PanelHandleBinding::OnBeginDrag(Engine::PointerEventData& data) {
  PanelHandler* panel = Panel();
  if (!panel) return;
  // Comes before the assignment below, because SetDragState(true) sets mouseStartDragPosition to
  // the current pointer and would overwrite the press position.
  if (role == Role::Header) panel->SetDragState(true);
  // The drag starts where the finger went down, not past the drag threshold,
  // so the panel keeps its place under the finger.
  panel->mouseStartDragPosition = data.pressPosition;
  if (role == Role::Header)
    panel->Drag();
  else
    panel->Resize();
}

void PanelHandleBinding::OnDrag(Engine::PointerEventData&) {
  PanelHandler* panel = Panel();
  if (!panel) return;
  if (role == Role::Header)
    panel->Drag();
  else
    panel->Resize();
}

void PanelHandleBinding::OnEndDrag(Engine::PointerEventData&) {
  PanelHandler* panel = Panel();
  if (!panel) return;
  if (role == Role::Header) {
    panel->Drag();
    panel->SetDragState(false);
  } else {
    panel->Resize();
    // The header gets this check from SetDragState(false); either way it comes before the save, so
    // the corrected size and place are stored.
    panel->CheckIfWindowOffScreen();
  }
  panel->SaveSizeAndPosition();
}

void PanelHandleBinding::OnPointerClick(Engine::PointerEventData&) {
  if (role != Role::Header) return;
  if (PanelHandler* panel = Panel()) panel->CountTap();
}

}  // namespace Mirvel::UI
