/*
 * Walks the simulated AR camera in a straight line to a point of the current scene, one stride per
 * stepped frame. The point is converted once, through the scene root and the session origin, and
 * height is left out of every move.
 */
#include "host/SceneWalk.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::App {

SceneWalkResult WalkInScene(Engine::World& world, double dt, float x, float z, double metresPerSecond,
                            const std::function<void()>& stepFrame, bool facing) {
  auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true);
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Platform::AR::ARSessionOrigin* origin = rig ? rig->arSessionOrigin.Get() : nullptr;
  Engine::Node* root = scenes ? scenes->FindCurrentSceneGO() : nullptr;
  if (!origin || !root) return SceneWalkResult::NoScene;
  auto& simulation = Platform::AR::ARSimulation::Of(world);
  const glm::vec3 target = origin->WorldToSessionPoint(root->TransformPoint(glm::vec3(x, 0.0f, z)));
  // At 1.2 m/s and a dt of 1/60 s the stride is 0.02 m.
  const float stride = static_cast<float>(metresPerSecond * dt);
  if (facing) {
    Platform::AR::Pose pose = simulation.CameraPose();
    glm::vec3 ahead = target - pose.position;
    // Flattened, so the camera turns level towards the target instead of tilting down to the
    // floor.
    ahead.y = 0.0f;
    // The camera looks along its +z.
    if (glm::length(ahead) > 0.001f) pose.rotation = glm::quatLookAtLH(glm::normalize(ahead), glm::vec3(0.0f, 1.0f, 0.0f));
    simulation.SetCameraPose(pose);
  }
  // A bound well beyond any walk within a scene.
  for (int frame = 0; frame < 100000; ++frame) {
    Platform::AR::Pose pose = simulation.CameraPose();
    glm::vec3 step = target - pose.position;
    step.y = 0.0f;
    const float left = glm::length(step);
    // Stops within a millimetre, which also keeps the division by `left` below away from zero.
    if (left <= 0.001f) break;
    // The last step is cut to what is left, so the walk does not overshoot.
    pose.position += step / left * std::min(left, stride);
    simulation.SetCameraPose(pose);
    stepFrame();
  }
  return SceneWalkResult::Arrived;
}

}  // namespace Mirvel::App
