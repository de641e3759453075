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
  // What the app asked for decides first: a requested automatic rotation is
  // judged by the screen's shape, a fixed request by where it turned.
  if (screen.RequestedOrientation() == ScreenOrientation::AutoRotation)
    return screen.Width() > screen.Height() ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
  const ScreenOrientation current = screen.CurrentOrientation();
  if (current == ScreenOrientation::LandscapeLeft || current == ScreenOrientation::LandscapeRight) return current;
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
  rectToken_.Remove();
  if (auto* rect = GetNode().GetComponent<Engine::RectTransform>())
    rectToken_ = rect->OnDimensionsChanged.Subscribe([this] { HandleRectResized(); });
}

void DetectDeviceOrientationChange::OnDisable() {
  rectToken_.Remove();
  GetWorld().GetScheduler().Abort(pendingDelay_);
}

void DetectDeviceOrientationChange::HandleRectResized() {
  if (OnDimensionsChanged.Count() == 0) return;
  const double now = GetWorld().GetClock().Time();
  if (now - lastTime <= kThrottleSeconds) return;
  lastTime = now;
  pendingDelay_ = GetWorld().GetScheduler().After(
      kDelaySeconds, [this] { StartRoutine(RaiseWhenLayoutIsComplete()); }, Anchor().Flag());
}

Engine::Routine DetectDeviceOrientationChange::RaiseWhenLayoutIsComplete() {
  co_await Helpers::SceneNodeUtilities::WaitForLayoutComplete(GetWorld());
  OnDimensionsChanged.Raise();
}

}  // namespace Mirvel::UI
