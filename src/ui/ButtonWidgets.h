// Small button widgets:
// - SquigglyUIShowHide: a hideable button. A 0.9 s press toggles a wiggling
//   edit mode in which a short tap fades the button out or in; outside it,
//   clicks reach the button's listeners only while it is fully shown, and
//   at most one per 0.5 s.
// - ExpandPanel: an expand/collapse toggle that plays its knob animation
//   forwards or backwards.
// - SetLabelText: writes numbers or distances into a label.
// - ButtonHitAreaExpander: an invisible frame around a button that passes
//   presses and clicks on to it, `hitBoxPixelIncrease` wider on every side.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Graphic.h"
#include "engine/IEventSystemHandler.h"
#include "engine/Tween.h"

namespace Mirvel::Engine {
class Button;
class CanvasGroup;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class SquigglyUIShowHide : public Engine::Component,
                           public Engine::IPointerDownHandler,
                           public Engine::IPointerUpHandler,
                           public Engine::IPointerClickHandler {
 public:
  static constexpr float kLongPressSeconds = 0.9f;
  static constexpr float kTapSeconds = 0.5f;

  Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
  bool _isAnimating = false;
  std::unique_ptr<Engine::Event<>> _buttonClickedEvent;
  Engine::Event<> onSquiggly;
  Engine::Event<> onNonSquiggly;
  Engine::WeakPtr<Engine::Button> button;
  float timeAtPointerDown = 0.0f;
  float clickEventTimeout = -1.0e9f;
  bool _doSquigglyTimer = false;
  float squigglyTimeout = 10.0f;
  glm::vec3 originalPosition{0.0f};
  glm::quat originalRotation{1, 0, 0, 0};

  bool IsSquiggly() const { return isSquiggly_; }
  void SetIsSquiggly(bool value);
  bool IsVisible() const;

  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  void OnPointerClick(Engine::PointerEventData& data) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Engine::Routine PressRoutine();
  Engine::Routine WiggleRoutine();
  void FadeTo(float alpha, float seconds, std::function<void()> done);
  float Now() const;

  bool isSquiggly_ = false;
  Engine::TweenHandle fade_;
  Engine::ScheduleHandle press_, wiggle_;
};

class ExpandPanel : public Engine::Component {
 public:
  bool isExpanded = false;
  Engine::WeakPtr<Engine::Node> content;
  // The knob's animation: played forwards from its start, or backwards.
  std::function<void(bool forwards)> knobAnimator;
  Engine::WeakPtr<Engine::Node> rootRect;

  void ToggleMenu();

 protected:
  void OnEnable() override;
};

class SetLabelText : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> textLabel;
  // Formats metres as the location manager does.
  std::function<std::string(float)> formatDistance;

  void SetLabelFromInt(int value);
  void SetLabelFromFloat(float value);
  void SetLabelFromFloatAsDistance(float metres);
};

class ButtonHitAreaExpander : public Engine::Component {
 public:
  // Draws nothing; receives pointer hits and hands them to the button.
  class EmptyGraphic : public Engine::Graphic,
                       public Engine::IPointerDownHandler,
                       public Engine::IPointerUpHandler,
                       public Engine::IPointerClickHandler {
   public:
    Engine::WeakPtr<Engine::Node> target;
    void OnPointerDown(Engine::PointerEventData& data) override;
    void OnPointerUp(Engine::PointerEventData& data) override;
    void OnPointerClick(Engine::PointerEventData& data) override;
  };

  float height = 0.0f, width = 0.0f;
  int hitBoxPixelIncrease = 50;

  void CreateHitCollider();

 protected:
  void Awake() override { CreateHitCollider(); }
};

}  // namespace Mirvel::UI
