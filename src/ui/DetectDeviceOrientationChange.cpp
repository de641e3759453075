/*
 * Turns bursts of rectangle changes into a few delayed notifications. HandleRectResized either
 * passes a change to Accept or holds it for OnThrottleWindowEnded, which may call Accept later.
 * Accept records the time and size that both paths compare against, then schedules the routine
 * that waits for the layout and raises the event. Disabling drops the subscription and both
 * timers.
 */
#include "ui/DetectDeviceOrientationChange.h"

#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/SceneNodeUtilities.h"

namespace Mirvel::UI {

using Engine::ScreenOrientation;

ScreenOrientation DetectDeviceOrientationChange::GetDeviceOrientation() {
  Engine::World* world = Engine::World::Current();
  if (!world) return ScreenOrientation::Portrait;
  const Engine::Screen& screen = Engine::Screen::Of(*world);
  // A landscape side the screen reports decides first (also while automatic
  // rotation is requested, or LandscapeRight would read as LandscapeLeft);
  // otherwise a requested automatic rotation is judged by the screen's shape.
  const ScreenOrientation current = screen.CurrentOrientation();
  if (current == ScreenOrientation::LandscapeLeft || current == ScreenOrientation::LandscapeRight) return current;
  // A square screen counts as portrait, since only a strictly greater width gives landscape.
  if (screen.RequestedOrientation() == ScreenOrientation::AutoRotation)
    return screen.Width() > screen.Height() ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
  return ScreenOrientation::Portrait;
}

void DetectDeviceOrientationChange::TriggerOrientationChangeEvent() { OnDimensionsChanged.Raise(); }

void DetectDeviceOrientationChange::OnAwake() {
  Engine::Node& node = GetNode();
  if (!node.GetComponent<Engine::Canvas>()) {
    auto* canvas = node.AddComponent<Engine::Canvas>();
    canvas->renderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  }
  // A canvas under another canvas gets no rectangle of its own.
  if (!node.GetComponent<Engine::RectTransform>()) node.AddComponent<Engine::RectTransform>();
}

void DetectDeviceOrientationChange::OnEnable() {
  // Dropping an earlier token first keeps one subscription at most, so a resize is not handled
  // twice.
  rectToken_.Remove();
  if (auto* rect = GetNode().GetComponent<Engine::RectTransform>())
    rectToken_ = rect->OnDimensionsChanged.Subscribe([this] { HandleRectResized(); });
}

void DetectDeviceOrientationChange::OnDisable() {
  rectToken_.Remove();
  GetWorld().GetScheduler().Abort(pendingDelay_);
  GetWorld().GetScheduler().Abort(trailing_);
  // The flag must go with the aborted timer: left set, it would make HandleRectResized return
  // early inside a later window, with no look scheduled to clear it.
  trailingPending_ = false;
}

glm::vec2 DetectDeviceOrientationChange::CurrentSize() const {
  const auto* rect = GetNode().GetComponent<Engine::RectTransform>();
  return rect ? glm::vec2(rect->Rect().width, rect->Rect().height) : glm::vec2(0.0f);
}

void DetectDeviceOrientationChange::HandleRectResized() {
  if (OnDimensionsChanged.Count() == 0) return;
  const double now = GetWorld().GetClock().Time();
  const double sinceAccepted = now - lastTime;
  // accepted_ lets the first change through even when game time is still below the throttle and
  // lastTime is 0.
  if (!accepted_ || sinceAccepted > kThrottleSeconds) return Accept();
  // Within the window: held for one look at its end.
  if (trailingPending_) return;
  trailingPending_ = true;
  // Only the rest of the window is waited for: a change 0.1 s after the accepted one is looked at
  // 0.15 s later.
  trailing_ = GetWorld().GetScheduler().After(
      kThrottleSeconds - sinceAccepted, [this] { OnThrottleWindowEnded(); }, Anchor().Flag());
}

void DetectDeviceOrientationChange::Accept() {
  accepted_ = true;
  lastTime = GetWorld().GetClock().Time();
  acceptedSize_ = CurrentSize();
  // A delay still running is replaced, so it counts from the latest accepted change.
  GetWorld().GetScheduler().Abort(pendingDelay_);
  pendingDelay_ = GetWorld().GetScheduler().After(
      kDelaySeconds, [this] { StartRoutine(RaiseWhenLayoutIsComplete()); }, Anchor().Flag());
}

void DetectDeviceOrientationChange::OnThrottleWindowEnded() {
  // Cleared before the checks, so that whichever way this ends the next resize can schedule a new
  // look.
  trailingPending_ = false;
  // Turned back meanwhile: the UI already has this shape.
  if (CurrentSize() == acceptedSize_ || OnDimensionsChanged.Count() == 0) return;
  Accept();
}

Engine::Routine DetectDeviceOrientationChange::RaiseWhenLayoutIsComplete() {
  co_await Helpers::SceneNodeUtilities::WaitForLayoutComplete(GetWorld());
  OnDimensionsChanged.Raise();
}

}  // namespace Mirvel::UI
