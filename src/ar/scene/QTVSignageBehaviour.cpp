/*
 * Each frame a sign's node moves vertically towards its height over the floor, by a step limited
 * by the frame time. A manager set on the component takes precedence over the singleton; without a
 * floor the sign stays put.
 */
#include "ar/scene/QTVSignageBehaviour.h"

#include <glm/geometric.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARPlane.h"

namespace Mirvel::ARScene {

bool QTVSignageBehaviour::KeepAboveGround(Engine::Node& node, ARCalibration::ARCalibrationManager* ar, float height,
                                          float dt) {
  Platform::AR::ARPlane* ground = ar ? ar->lowestGroundPlane.Get() : nullptr;
  if (!ground) return false;
  const glm::vec3 at = node.Position();
  const glm::vec3 target(at.x, ground->GetNode().Position().y + height, at.z);
  const glm::vec3 step = target - at;
  const float distance = glm::length(step);
  const float reach = kMetresPerSecond * dt;
  // The first case also catches a distance of 0, which could not be divided by. With dt at 0.03 s
  // the reach is 0.09 m, so a sign 1 m away needs several frames.
  node.SetPosition(distance <= reach ? target : at + step / distance * reach);
  return true;
}

void QTVSignageBehaviour::Update() {
  ARCalibration::ARCalibrationManager* ar = arCalibrationManager.Get();
  if (!ar && ARCalibration::ARCalibrationManager::isInstantiated()) ar = ARCalibration::ARCalibrationManager::Instance();
  KeepAboveGround(GetNode(), ar, kHeight, static_cast<float>(GetWorld().GetClock().DeltaTime()));
}

void QTVSignageBehaviour::Reset() {
  auto* layout = GetNode().GetComponentInChildren<Engine::HorizontalLayoutGroup>(true);
  if (!layout) return;
  layout->SetEnabled(false);
  layout->SetEnabled(true);
}

}  // namespace Mirvel::ARScene
