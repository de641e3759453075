/*
 * Sends pointer clicks and presses from code through the same check before raising the event.
 */
#include "engine/Button.h"

namespace Mirvel::Engine {

std::unique_ptr<Event<>> Button::ReplaceOnClick() {
  auto old = std::move(onClick_);
  // OnClick() dereferences this pointer, so the moved-out event is replaced at once.
  onClick_ = std::make_unique<Event<>>();
  return old;
}

void Button::Press() {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  onClick_->Raise();
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

}  // namespace Mirvel::Engine
