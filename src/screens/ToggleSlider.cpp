#include "screens/ToggleSlider.h"

#include <glm/geometric.hpp>

#include "engine/Node.h"

namespace Mirvel::Screens {

void ToggleSlider::Awake() {
  Engine::Slider::Awake();
  if (auto* scroll = GetNode().GetComponentInParent<Engine::ScrollRect>(true))
    scrollRect_ = scroll->Weak<Engine::ScrollRect>();
  SetInteractable(false);
  // Whoever sets the value with notification means a flip.
  Own(OnValueChanged.Subscribe([this](float) { DoToggle(); }));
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
