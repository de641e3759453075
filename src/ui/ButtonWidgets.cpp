/*
 * Implements a hideable button, an expand toggle, a label writer and an enlarged hit area. The
 * hideable button is driven by pointer events: a press starts a timer coroutine that can flip edit
 * mode, and a release or click stops it. Edit mode runs a second coroutine that wiggles the node,
 * and opacity changes share one fade handle, so a new fade replaces the running one. The hit area
 * passes its pointer events to the button's node, where handlers such as the hideable button's can
 * receive them.
 */
#include "ui/ButtonWidgets.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/ExecuteEvents.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"

namespace Mirvel::UI {

// ------------------------------------------------------------ hideable button

float SquigglyUIShowHide::Now() const { return static_cast<float>(GetWorld().GetClock().Time()); }

void SquigglyUIShowHide::Awake() {
  const auto settings = GetWorld().Service<General::ActiveProjectConfiguration>().Get();
  // Where the project does not allow hiding, the component removes itself before it takes over the
  // clicks, so the button keeps its own click event.
  if (!settings || !settings->allowHidingGlimoBackButton) {
    GetWorld().Destroy(this);
    return;
  }
  if (!_canvasGroup) _canvasGroup = Engine::MakeWeak(GetNode().GetComponent<Engine::CanvasGroup>());
  if (!button) button = Engine::MakeWeak(GetNode().GetComponent<Engine::Button>());
  // Clicks reach the button's listeners only through this component.
  if (Engine::Button* b = button.Get()) _buttonClickedEvent = b->ReplaceOnClick();
}

void SquigglyUIShowHide::OnDestroy() { GetWorld().Tweens().Kill(fade_); }

bool SquigglyUIShowHide::IsVisible() const {
  const Engine::CanvasGroup* group = _canvasGroup.Get();
  return !group || std::abs(group->Alpha()) > 1e-6f;
}

void SquigglyUIShowHide::FadeTo(float alpha, float seconds, std::function<void()> done) {
  Engine::CanvasGroup* group = _canvasGroup.Get();
  auto& tweens = GetWorld().Tweens();
  tweens.Kill(fade_);
  // Without a group, done runs before this returns, so callers set _isAnimating before the call
  // and not after it.
  if (!group) {
    if (done) done();
    return;
  }
  Engine::WeakPtr<Engine::CanvasGroup> weak = _canvasGroup;
  fade_ = tweens
              .Float(group->Alpha(), alpha, seconds,
                     [weak](float a) {
                       if (Engine::CanvasGroup* g = weak.Get()) g->SetAlpha(a);
                     })
              .SetTarget(Anchor().Flag())
              .OnComplete([done = std::move(done)] {
                if (done) done();
              })
              .Handle();
}

void SquigglyUIShowHide::SetIsSquiggly(bool value) {
  isSquiggly_ = value;
  (value ? onSquiggly : onNonSquiggly).Raise();
  Engine::Node& node = GetNode();
  if (value) {
    if (IsVisible()) {
      StopRoutine(wiggle_);
      wiggle_ = StartRoutine(WiggleRoutine());
    } else {
      // A hidden button does not wiggle; the long press only brings it back. The flag is cleared
      // directly, since SetIsSquiggly(false) would also put back a pose that WiggleRoutine has not
      // saved for this turn.
      _isAnimating = true;
      FadeTo(1.0f, 0.5f, [this] {
        _isAnimating = false;
        isSquiggly_ = false;
        onNonSquiggly.Raise();
      });
    }
    return;
  }
  StopRoutine(wiggle_);
  node.SetPosition(originalPosition);
  node.SetRotation(originalRotation);
  const Engine::CanvasGroup* group = _canvasGroup.Get();
  // Fades to the nearer end: the 0.75 of edit mode returns to 1, while a button just faded out
  // stays at 0.
  FadeTo(group && group->Alpha() < 0.5f ? 0.0f : 1.0f, 0.25f, [this] { _isAnimating = false; });
}

Engine::Routine SquigglyUIShowHide::PressRoutine() {
  _doSquigglyTimer = true;
  double held = 0.0;
  while (_doSquigglyTimer) {
    co_await Engine::Wait::NextFrame{};
    held += GetWorld().GetClock().DeltaTime();
    // The flag is tested again because a release may have cleared it during the wait.
    if (held >= kLongPressSeconds && _doSquigglyTimer) {
      _doSquigglyTimer = false;
      SetIsSquiggly(!isSquiggly_);
    }
  }
}

Engine::Routine SquigglyUIShowHide::WiggleRoutine() {
  Engine::Node& node = GetNode();
  originalPosition = node.Position();
  originalRotation = node.Rotation();
  glm::vec3 centre = originalPosition;
  if (auto* rect = node.GetComponent<Engine::RectTransform>()) {
    // Corners 0 and 2 are opposite, so their mean is the middle of the rectangle; turning about it
    // keeps the button in place wherever its pivot is.
    const auto corners = rect->GetWorldCorners();
    centre = (corners[0] + corners[2]) * 0.5f;
  }
  FadeTo(0.75f, 0.25f, {});
  const float started = Now();
  while (isSquiggly_) {
    if (Now() - started > squigglyTimeout) {
      SetIsSquiggly(false);
      co_return;
    }
    const float t = Now() * 5.0f;
    // One swing takes 0.4 s: at 0.2 s t is 1 and p is 1, giving +5 degrees; at 0.3 s t is 1.5 and
    // p is 0.5, giving 0.
    const float p = 1.0f - std::abs(std::fmod(t, 2.0f) - 1.0f);  // ping-pong 0..1
    const float degrees = -5.0f + 10.0f * p;
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1));
    // Each turn is applied to the pose left by the frame before, so leaving edit mode restores the
    // saved pose instead of undoing turns.
    node.SetPosition(centre + turn * (node.Position() - centre));
    node.SetRotation(turn * node.Rotation());
    co_await Engine::Wait::NextFrame{};
  }
}

void SquigglyUIShowHide::OnPointerDown(Engine::PointerEventData&) {
  timeAtPointerDown = Now();
  // A timer left over from an earlier press could toggle edit mode a second time.
  StopRoutine(press_);
  press_ = StartRoutine(PressRoutine());
}

void SquigglyUIShowHide::OnPointerUp(Engine::PointerEventData&) { _doSquigglyTimer = false; }

void SquigglyUIShowHide::OnPointerClick(Engine::PointerEventData&) {
  _doSquigglyTimer = false;
  if (_isAnimating) return;
  const bool tap = Now() - timeAtPointerDown < kTapSeconds;
  if (isSquiggly_) {
    // Releasing the long press that started edit mode may also arrive as a click; after 0.9 s it
    // is no tap and must not fade the button.
    if (!tap) return;
    _isAnimating = true;
    FadeTo(IsVisible() ? 0.0f : 1.0f, 0.5f, [this] {
      _isAnimating = false;
      SetIsSquiggly(false);
    });
    return;
  }
  const Engine::CanvasGroup* group = _canvasGroup.Get();
  const bool shown = !group || std::abs(group->Alpha() - 1.0f) < 1e-3f;
  // clickEventTimeout holds the time of the last click passed on; it starts far in the past, so
  // the first one gets through.
  if (!tap || !shown || Now() - clickEventTimeout < kTapSeconds) return;
  clickEventTimeout = Now();
  if (_buttonClickedEvent) _buttonClickedEvent->Raise();
}

// ------------------------------------------------------------ expand panel

void ExpandPanel::OnEnable() { rootRect = GetNode().Root()->Weak(); }

void ExpandPanel::ToggleMenu() {
  const bool wasExpanded = isExpanded;
  isExpanded = !isExpanded;
  // isExpanded has already changed here, so the animator sees the new state; opening plays
  // forwards.
  if (knobAnimator) knobAnimator(!wasExpanded);
}

// ------------------------------------------------------------ label

void SetLabelText::SetLabelFromInt(int value) {
  if (Engine::Text* t = textLabel.Get()) t->SetText(std::to_string(value));
}

void SetLabelText::SetLabelFromFloat(float value) {
  // The invariant culture's shortest round-trip form.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  if (Engine::Text* t = textLabel.Get()) t->SetText(text);
}

void SetLabelText::SetLabelFromFloatAsDistance(float metres) {
  // Without a formatter the number is written with six decimals and no unit: 12.5 becomes
  // 12.500000.
  if (Engine::Text* t = textLabel.Get()) t->SetText(formatDistance ? formatDistance(metres) : std::to_string(metres));
}

// ------------------------------------------------------------ hit area

void ButtonHitAreaExpander::EmptyGraphic::OnPointerDown(Engine::PointerEventData& data) {
  if (Engine::Node* t = target.Get()) Engine::ExecuteEvents::Execute(t, data, &Engine::IPointerDownHandler::OnPointerDown);
}
void ButtonHitAreaExpander::EmptyGraphic::OnPointerUp(Engine::PointerEventData& data) {
  if (Engine::Node* t = target.Get()) Engine::ExecuteEvents::Execute(t, data, &Engine::IPointerUpHandler::OnPointerUp);
}
void ButtonHitAreaExpander::EmptyGraphic::OnPointerClick(Engine::PointerEventData& data) {
  if (Engine::Node* t = target.Get())
    Engine::ExecuteEvents::Execute(t, data, &Engine::IPointerClickHandler::OnPointerClick);
}

void ButtonHitAreaExpander::CreateHitCollider() {
  Engine::Node& buttonNode = GetNode();
  Engine::Node* collider = GetWorld().CreateNode("ButtonHitCollider", &buttonNode);
  auto* rect = collider->AddComponent<Engine::RectTransform>();
  collider->SetLocalPosition({0, 0, 0});
  collider->SetLocalScale({1, 1, 1});
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({1, 1});
  if (const auto* own = buttonNode.GetComponent<Engine::RectTransform>()) rect->SetPivot(own->Pivot());
  // The anchors sit at the button's corners, so the offsets count outwards from its edges: with an
  // increase of 50, a 100 x 40 button gets a 200 x 140 area.
  const float grow = static_cast<float>(hitBoxPixelIncrease);
  rect->SetOffsetMin({-grow, -grow});
  rect->SetOffsetMax({grow, grow});
  // Keeps a layout group on the button from arranging the collider among its children.
  collider->AddComponent<Engine::LayoutElement>()->SetIgnoreLayout(true);
  auto* graphic = collider->AddComponent<EmptyGraphic>();
  graphic->target = buttonNode.Weak();
  graphic->SetAlpha(0.0f);
  graphic->SetRaycastTarget(true);
}

}  // namespace Mirvel::UI
