// Button: a control that raises OnClick() when it is clicked (a press and
// release on it that did not turn into a drag, see EventSystem.h) or pressed
// from code, while it is active, enabled and interactable (Selectable.h).
//
// The click event sits behind an accessor so that a component can take the
// listeners over: ReplaceOnClick() hands back the event with everything
// subscribed to it and leaves the button an empty one (a hide-and-show
// wrapper then decides which clicks reach the old listeners).
//
// A component of its node; dies with it; a copy starts with no listeners.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Event.h"
#include "engine/Selectable.h"

namespace Mirvel::Engine {

class Button : public Selectable, public IPointerClickHandler {
 public:
  Button() = default;
  Button(const Button& other) : Selectable(other) {}

  Event<>& OnClick() { return *onClick_; }
  [[nodiscard]] std::unique_ptr<Event<>> ReplaceOnClick();

  // Clicks the button as a tap would; does nothing while it is inactive,
  // disabled or not interactable.
  void Press();

  void OnPointerClick(PointerEventData& data) override;

 private:
  std::unique_ptr<Event<>> onClick_ = std::make_unique<Event<>>();
};

}  // namespace Mirvel::Engine
