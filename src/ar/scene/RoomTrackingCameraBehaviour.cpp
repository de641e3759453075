/*
 * Each update takes x and z from the AR camera and replaces y: a camera at (2, 1.6, -3) gives (2,
 * 5, -3).
 */
#include "ar/scene/RoomTrackingCameraBehaviour.h"

#include "engine/Camera.h"
#include "engine/Node.h"

namespace Mirvel::ARScene {

void RoomTrackingCameraBehaviour::Update() {
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  if (!camera) {
    GetNode().SetActive(false);
    return;
  }
  const glm::vec3 at = camera->GetNode().Position();
  GetNode().SetPosition({at.x, kHeight, at.z});
}

}  // namespace Mirvel::ARScene
