/*
 * Keeps a node on the ground ahead of the AR camera from two sources. The calibration manager's
 * ground event sets the height through GroundUpdate, while a repeating task sets horizontal
 * position and heading through FollowCamera. They meet in _planeHeight, which the first writes and
 * the second reads on every run. OnEnable starts both and OnDisable ends both.
 */
#include "ar/calibration/ARGroundShadowsManager.h"

#include <glm/gtc/quaternion.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARPlane.h"

namespace Mirvel::ARCalibration {

ARCalibrationManager* ARGroundShadowsManager::Calibration() const {
  if (ARCalibrationManager* a = arCalibrationManager.Get()) return a;
  return ARCalibrationManager::isInstantiated() ? ARCalibrationManager::Instance() : nullptr;
}

// The scale is read only here: a local z scale of 2 gives 2 * 0.5 * 10 = 10 units ahead, and a
// later change of scale needs a new enable.
void ARGroundShadowsManager::OnEnable() {
  if (ARCalibrationManager* ar = Calibration())
    groundToken_ = ar->OnLowestGroundPlaneUpdated.Subscribe([this] { GroundUpdate(); });
  // Half the depth of the 10-unit plane.
  _distanceInFrontOfCam = GetNode().LocalScale().z * 0.5f * 10.0f;
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // Ends an earlier loop first, so that two never move the node at once.
  scheduler.Abort(_planeUpdateLoop);
  _planeUpdateLoop = scheduler.Every(kIntervalSeconds, [this] { FollowCamera(); }, kFirstDelaySeconds, Anchor().Flag());
}

void ARGroundShadowsManager::OnDisable() {
  GetWorld().GetScheduler().Abort(_planeUpdateLoop);
  groundToken_.Remove();
}

void ARGroundShadowsManager::FollowCamera() {
  ARCalibrationManager* ar = Calibration();
  ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  if (!camera) return;
  const Engine::Node& cam = camera->GetNode();
  // Forward includes the tilt: with a forward of (0, -0.6, 0.8) and a distance of 10, the node
  // lands 8 units ahead, and the computed height is discarded.
  const glm::vec3 ahead = cam.Position() + cam.Forward() * _distanceInFrontOfCam;
  GetNode().SetPosition({ahead.x, _planeHeight, ahead.z});
  // Only the turn about the vertical axis.
  const glm::quat q = cam.Rotation();
  const glm::quat yawOnly(q.w, 0.0f, q.y, 0.0f);
  // Dropping x and z shortens the quaternion, so it is normalised again; near zero length no
  // heading is left, and the identity avoids a division by zero.
  const float length = glm::length(yawOnly);
  GetNode().SetRotation(length > 1e-6f ? yawOnly / length : glm::quat(1, 0, 0, 0));
}

void ARGroundShadowsManager::GroundUpdate() {
  ARCalibrationManager* ar = Calibration();
  Platform::AR::ARPlane* plane = ar ? ar->lowestGroundPlane.Get() : nullptr;
  if (!plane) return;
  // An unset callback counts as occlusion off. With it on and the floor at -1.2, the height
  // becomes -1.2 + 0.075 = -1.125.
  shadowOffset = environmentOcclusionEnabled && environmentOcclusionEnabled() ? kOffsetWithOcclusion : kOffset;
  OnShadowOffsetChanged.Raise(shadowOffset);
  _planeHeight = plane->GetNode().Position().y + shadowOffset;
  glm::vec3 p = GetNode().Position();
  p.y = _planeHeight;
  GetNode().SetPosition(p);
}

}  // namespace Mirvel::ARCalibration
