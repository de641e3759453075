/*
 * Turns pointer and selection callbacks into flags, from which the control's state is worked out
 * on demand. Selecting goes through the world's EventSystem; hasSelection_ is set by the OnSelect
 * callback, not by Select() itself. Switching a selected control off or disabling it gives the
 * selection up.
 */
#include "engine/Selectable.h"

#include "engine/CanvasGroup.h"
#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {

void Selectable::Awake() { EventSystem::Of(GetWorld()); }

void Selectable::SetInteractable(bool interactable) {
  if (interactable_ == interactable) return;
  interactable_ = interactable;
  // A control switched off while selected would keep the keyboard; let go.
  if (!interactable && hasSelection_) {
    EventSystem& system = EventSystem::Of(GetWorld());
    // Another node may hold the selection by now, and that one must stay.
    if (system.CurrentSelected() == &GetNode()) system.SetSelected(nullptr);
  }
}

bool Selectable::IsInteractable() const {
  if (!interactable_) return false;
  // Walks up to the root, so a non-interactable group on a grandparent blocks the control too;
  // disabled groups are passed over.
  for (const Node* n = &GetNode(); n; n = n->Parent())
    for (CanvasGroup* g : n->GetComponents<CanvasGroup>())
      if (g->Enabled() && !g->Interactable()) return false;
  return true;
}

SelectionState Selectable::CurrentSelectionState() const {
  // The order settles overlaps: a selected control with a pointer merely over it reads Selected,
  // not Highlighted.
  if (!IsInteractable()) return SelectionState::Disabled;
  if (IsPressed()) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (IsHighlighted()) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::Select() {
  if (!IsActiveAndEnabled()) return;
  EventSystem::Of(GetWorld()).SetSelected(&GetNode());
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) Select();
  // Noted even while not interactable, so a control switched on mid-press can read Pressed.
  isPointerDown_ = true;
}

void Selectable::OnPointerUp(PointerEventData&) { isPointerDown_ = false; }
void Selectable::OnPointerEnter(PointerEventData&) { isPointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { isPointerInside_ = false; }
void Selectable::OnSelect() { hasSelection_ = true; }
void Selectable::OnDeselect() { hasSelection_ = false; }

void Selectable::OnDisable() {
  isPointerInside_ = isPointerDown_ = false;
  if (hasSelection_) {
    EventSystem& system = EventSystem::Of(GetWorld());
    if (system.CurrentSelected() == &GetNode()) system.SetSelected(nullptr);
    hasSelection_ = false;
  }
}

}  // namespace Mirvel::Engine
