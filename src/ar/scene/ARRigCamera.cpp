/*
 * Looks up the AR camera and the AR state through the calibration manager, and answers null or
 * false when the manager does not exist.
 */
#include "ar/scene/ARRigCamera.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"

namespace Mirvel::ARScene {

Engine::Camera* ARRigCamera(const std::function<Engine::Camera*()>& provider) {
  // A provider's answer is final: if it returns null, the rig's camera is not tried instead.
  if (provider) return provider();
  auto* ar = ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                                    : nullptr;
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  return rig ? rig->arCamera.Get() : nullptr;
}

bool IsAROn() {
  auto* ar = ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                                    : nullptr;
  return ar && ar->IsAREnabled();
}

}  // namespace Mirvel::ARScene
