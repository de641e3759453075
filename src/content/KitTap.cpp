#include "content/KitTap.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "platform/gestures/Finger.h"

namespace Mirvel::Content::Kit {

bool IsTap(const Platform::Gestures::Finger& finger) {
  return !finger.canceled && !finger.startedOverGui && finger.age <= kTapSeconds &&
         glm::length(finger.SwipeScreenDelta()) <= kTapPixels;
}

std::optional<TapHit> NearestTapHit(Engine::Node* cameraNode, glm::vec2 screenPosition, float maxDistance,
                                    std::uint32_t layerMask) {
  Engine::Camera* camera = cameraNode ? cameraNode->GetComponent<Engine::Camera>() : nullptr;
  if (!camera) return std::nullopt;
  const Engine::Ray ray = camera->ScreenPointToRay(screenPosition);
  const auto hits = Engine::Physics::Of(cameraNode->GetWorld()).RaycastAll(ray, maxDistance, layerMask);
  if (hits.empty()) return std::nullopt;
  return TapHit{hits.front().collider, ray.origin + ray.direction * hits.front().distance};
}

}  // namespace Mirvel::Content::Kit
