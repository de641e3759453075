// ToggleSlider: a slider used as an on/off switch; its value is only ever 0
// or 1. The slider itself takes no drags (it is made non-interactable when
// first active); a tap, judged at pointer up, flips it. Inside a scroll view
// a tap is ignored when the switch moved more than 1 unit since the press or
// the list still scrolls at 20 units a second or more, so scrolling past a
// switch never flips it.
//
// onEnable / onDisable are raised only by the user's flip (DoToggle);
// SetEnabled writes the value without any event (code that mirrors a stored
// choice uses it); a notified SetValue chooses a side: the value snaps to 0
// or 1 and the matching event is raised. Owner: its node. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "engine/Event.h"
#include "engine/ScrollRect.h"
#include "engine/Slider.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Screens {

class ToggleSlider : public Engine::Slider, public Engine::IBeginDragHandler, public Engine::IEndDragHandler {
 public:
  static constexpr float kMaxTapTravel = 1.0f;
  static constexpr float kMaxScrollSpeed = 20.0f;

  Engine::WidgetEvent<> onEnable;
  Engine::WidgetEvent<> onDisable;
  bool enableInteraction = true;

  bool IsEnabled() const { return Value() > 0.5f; }
  void SetEnabled(bool on) { SetValueWithoutNotify(on ? 1.0f : 0.0f); }
  // Off becomes on (onEnable), on becomes off (onDisable).
  void DoToggle();

  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  void OnBeginDrag(Engine::PointerEventData&) override {}
  void OnEndDrag(Engine::PointerEventData&) override {}

 protected:
  void Awake() override;

 private:
  Engine::WeakPtr<Engine::ScrollRect> scrollRect_;
  glm::vec3 pressPosition_{0.0f};
};

}  // namespace Mirvel::Screens
