/*
 * Turns finger lifts into taps on scene colliders. A component subscribes through ListenForTaps;
 * its handler can then filter lifts with IsTap and look up what was touched with NearestTapHit.
 * The subscriptions live in tokens the caller owns.
 */
#include "content/KitTap.h"

#include "content/InteractivePrefab.h"

#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "platform/gestures/Finger.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Content::Kit {

// Both limits are inclusive and distance is measured diagonally: a move of (12, 16) pixels is
// exactly 20 and still a tap.
bool IsTap(const Platform::Gestures::Finger& finger) {
  return !finger.canceled && !finger.startedOverGui && finger.age <= kTapSeconds &&
         glm::length(finger.SwipeScreenDelta()) <= kTapPixels;
}

// Returns the first solid hit, so it relies on RaycastAll listing hits nearest first.
std::optional<TapHit> NearestTapHit(Engine::Node* cameraNode, glm::vec2 screenPosition, float maxDistance,
                                    std::uint32_t layerMask) {
  Engine::Camera* camera = cameraNode ? cameraNode->GetComponent<Engine::Camera>() : nullptr;
  if (!camera) return std::nullopt;
  const Engine::Ray ray = camera->ScreenPointToRay(screenPosition);
  // A trigger volume is an invisible area, not something a finger can touch.
  for (const auto& hit : Engine::Physics::Of(cameraNode->GetWorld()).RaycastAll(ray, maxDistance, layerMask))
    if (hit.collider && !hit.collider->isTrigger) return TapHit{hit.collider, ray.origin + ray.direction * hit.distance};
  return std::nullopt;
}

void ListenForTaps(Engine::World& world, bool followEditMode,
                   std::function<void(const Platform::Gestures::Finger&)> onFingerUp,
                   const std::function<void()>& onEditModeChange, Engine::EventToken& tapToken,
                   Engine::EventToken& editToken, Engine::EventToken& hideToken) {
  if (followEditMode)
    if (Engine::Event<>* shown = EditToolbarShown()) {
      // Old subscriptions go before new ones are made, so repeated calls don't answer one event
      // twice.
      editToken.Remove();
      hideToken.Remove();
      editToken = shown->Subscribe(onEditModeChange);
      if (Engine::Event<>* hidden = EditToolbarHidden()) hideToken = hidden->Subscribe(onEditModeChange);
      onEditModeChange();
    }
  tapToken.Remove();
  tapToken = Platform::Gestures::FingerTracker::Of(world).OnFingerUp.Subscribe(std::move(onFingerUp));
}

}  // namespace Mirvel::Content::Kit
