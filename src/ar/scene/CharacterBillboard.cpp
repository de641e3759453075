/*
 * Enabling picks the camera and starts a repeating turn on the scheduler; each turn aims the node
 * at the camera's current position, and disabling stops the loop.
 */
#include "ar/scene/CharacterBillboard.h"

#include <cmath>

#include "ar/scene/ARRigCamera.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {
constexpr float kRadToDeg = 57.29577951308232f;
}

void CharacterBillboard::OnEnable() {
  _camera = {};
  if (!arCamera && !IsAROn()) return;
  if (Engine::Camera* camera = ARRigCamera(arCamera)) _camera = camera->Weak<Engine::Camera>();
  if (!_camera.Get()) return;
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(updateLoop);
  updateLoop = scheduler.Every(kIntervalSeconds, [this] { Turn(); }, 0.0, Anchor().Flag());
}

void CharacterBillboard::OnDisable() { GetWorld().GetScheduler().Abort(updateLoop); }

void CharacterBillboard::Turn() {
  const Engine::Camera* camera = _camera.Get();
  if (!camera) return;
  Engine::Node& node = GetNode();
  const glm::vec3 old = node.EulerAngles();
  const glm::vec3 towards = camera->GetNode().Position() - node.Position();
  // With the camera directly above or below there is no heading to compute, so the old yaw stays.
  if (towards.x == 0.0f && towards.z == 0.0f) return;
  float yaw = std::atan2(towards.x, towards.z) * kRadToDeg;
  // atan2 gives -180 to 180: a camera towards -x is -90, made 270 here; inverse makes that 450,
  // which fmod brings back to 90.
  if (yaw < 0.0f) yaw += 360.0f;
  if (inverse) yaw += 180.0f;
  node.SetEulerAngles({old.x, std::fmod(yaw, 360.0f), old.z});
}

}  // namespace Mirvel::ARScene
