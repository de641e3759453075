#include "screens/ToggleSlider.h"

#include <glm/geometric.hpp>

#include "engine/Node.h"

namespace Mirvel::Screens {

void ToggleSlider::Awake() {
  Engine::Slider::Awake();
  if (auto* scroll = GetNode().GetComponentInParent<Engine::ScrollRect>(true))
    scrollRect_ = scroll->Weak<Engine::ScrollRect>();
  SetInteractable(false);
  // A notified change is a choice of that side: the switch snaps to it and
  // says so (flipping again from the new value would undo the choice).
  Own(OnValueChanged.Subscribe([this](float value) {
    const bool on = value > 0.5f;
    SetValueWithoutNotify(on ? 1.0f : 0.0f);
    (on ? onEnable : onDisable).Raise();
  }));
}

void ToggleSlider::DoToggle() {
  if (Value() < 0.5f) {
    SetValueWithoutNotify(1.0f);
    onEnable.Raise();
  } else {
    SetValueWithoutNotify(0.0f);
    onDisable.Raise();
  }
}

void ToggleSlider::OnPointerDown(Engine::PointerEventData& data) {
  Engine::Slider::OnPointerDown(data);
  pressPosition_ = GetNode().Position();
}

void ToggleSlider::OnPointerUp(Engine::PointerEventData& data) {
  Engine::Slider::OnPointerUp(data);
  if (!enableInteraction) return;
  if (const Engine::ScrollRect* scroll = scrollRect_.Get()) {
    if (glm::distance(GetNode().Position(), pressPosition_) > kMaxTapTravel) return;
    if (glm::length(scroll->Velocity()) >= kMaxScrollSpeed) return;
  }
  DoToggle();
}

}  // namespace Mirvel::Screens
