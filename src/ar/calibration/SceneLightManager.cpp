/*
 * Turns the scene's light to follow the sun outdoors and holds it at a fixed angle for indoor
 * shadows. A change of the current scene picks the mode, kept in _isInside; a repeating task and
 * each calibration success then renew the angle, which _isInside blocks.
 */
#include "ar/calibration/SceneLightManager.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/SunController.h"
#include "data/SceneRecord.h"
#include "engine/Light.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"

namespace Mirvel::ARCalibration {

ARCalibrationManager* SceneLightManager::Calibration() const {
  if (ARCalibrationManager* a = arCalibrationManager.Get()) return a;
  return ARCalibrationManager::isInstantiated() ? ARCalibrationManager::Instance() : nullptr;
}

Engine::Light* SceneLightManager::GetLight() { return GetNode().GetComponent<Engine::Light>(); }

void SceneLightManager::OnEnable() {
  ARCalibrationManager* ar = Calibration();
  if (Location::ContentManager* content = ar ? ar->contentManager.Get() : nullptr)
    sceneChanged_ = content->OnCurrentSceneChanged.Subscribe([this] { UpdateLightFromCurrentShadowType(); });
  // Enabling again must not leave a second loop running beside the new one.
  GetWorld().GetScheduler().Abort(_updateSunAngleLoop);
  _updateSunAngleLoop = GetWorld().GetScheduler().Every(
      kUpdateIntervalSeconds, [this] { UpdateLightAngleFromSunAngle(); }, 0, Anchor().Flag());
}

void SceneLightManager::OnDisable() {
  GetWorld().GetScheduler().Abort(_updateSunAngleLoop);
  sceneChanged_.Remove();
}

void SceneLightManager::Start() {
  if (ARCalibrationManager* ar = Calibration())
    Listen(ar->OnCalibrationSuccess(), [this] {
      if (SunController* sun = sunController.Get()) sun->UpdateSunLight(true);
      UpdateLightAngleFromSunAngle();
    });
}

void SceneLightManager::UpdateLightFromCurrentShadowType() {
  ARCalibrationManager* ar = Calibration();
  Location::ContentManager* content = ar ? ar->contentManager.Get() : nullptr;
  // Without calibration, content or a current scene, the light counts as outdoor.
  if (content && content->currentScene && content->currentScene->indoorShadows)
    SetInsideSceneLight();
  else
    SetOutsideSceneLight();
}

void SceneLightManager::UpdateLightAngleFromSunAngle() {
  ARCalibrationManager* ar = Calibration();
  SunController* sun = sunController.Get();
  if (!ar || !ar->IsAREnabled() || _isInside || !sun) return;
  sun->UpdateSunLight(false);
  // The light points away from the sun, hence the half turn: an azimuth of 225 gives a yaw of 45.
  const float yaw = SunController::NormalizeAngle(sun->azimuth - 180.0f);
  // Altitudes of exactly 25 and 90 still follow the sun; 24.9 gets the fixed indoor light.
  if (sun->altitude < 25.0f || sun->altitude > 90.0f) {
    SetInsideSceneLight();
    return;
  }
  GetNode().SetRotation(Engine::Math::EulerToQuat({sun->altitude, yaw, 0.0f}));
}

void SceneLightManager::SetInsideSceneLight() {
  // While this is set, UpdateLightAngleFromSunAngle returns early; only SetOutsideSceneLight
  // clears it.
  _isInside = true;
  if (Engine::Light* light = GetLight()) light->shadowStrength = 0.85f;
  GetNode().SetLocalRotation(Engine::Math::EulerToQuat({insideAngle, 0.0f, 0.0f}));
}

// Leaves the rotation as it is; the next run of UpdateLightAngleFromSunAngle sets it.
void SceneLightManager::SetOutsideSceneLight() {
  if (Engine::Light* light = GetLight()) light->shadowStrength = 1.0f;
  _isInside = false;
}

}  // namespace Mirvel::ARCalibration
