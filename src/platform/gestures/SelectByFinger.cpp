/*
 * Turns lifted fingers into object selections: a lift goes through the tap limits, then the camera
 * ray, then two events. The subscription token ties this to the enabled state.
 */
#include "platform/gestures/SelectByFinger.h"

#include <glm/glm.hpp>

#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Platform::Gestures {

void SelectByFinger::OnEnable() {
  upToken_.Remove();
  upToken_ = FingerTracker::Of(GetWorld()).OnFingerUp.Subscribe([this](const Finger& finger) { OnFingerUp(finger); });
}

void SelectByFinger::OnDisable() { upToken_.Remove(); }

SelectableByFinger* SelectByFinger::SelectableAt(const glm::vec2& screenPoint) const {
  Engine::Camera* cam = camera.Get();
  if (!cam) return nullptr;
  const auto hits = Engine::Physics::Of(const_cast<Engine::World&>(GetWorld()))
                        .RaycastAll(cam->ScreenPointToRay(screenPoint), maxDistance, layerMask);
  if (hits.empty()) return nullptr;
  // Only the first hit counts, so a collider in front blocks those behind it.
  auto* selectable = hits.front().collider->GetNode().GetComponentInParent<SelectableByFinger>(false);
  return selectable && selectable->IsActiveAndEnabled() ? selectable : nullptr;
}

void SelectByFinger::OnFingerUp(const Finger& finger) {
  if (finger.canceled || finger.startedOverGui || finger.age > maxTapSeconds) return;
  // A finger down at (100, 100) and up at (112, 116) moved exactly 20 pixels, which still passes
  // the default limit.
  if (glm::length(finger.SwipeScreenDelta()) > maxTapPixels) return;
  SelectableByFinger* selectable = SelectableAt(finger.startScreenPosition);
  if (!selectable) return;
  // An OnSelect handler may destroy the selectable, so it is looked up again before its own event.
  auto target = selectable->Weak<SelectableByFinger>();
  OnSelect.Raise(*selectable);
  if (SelectableByFinger* still = target.Get()) still->OnSelected.Raise();
}

}  // namespace Mirvel::Platform::Gestures
