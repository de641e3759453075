/*
 * Forwards calls to the calibration manager through a weak pointer that is looked up anew on each
 * call, so the manager may disappear between two calls.
 */
#include "multiuser/ARCalibrationGuideAR.h"

#include "ar/calibration/ARCalibrationManager.h"

namespace Mirvel::Multiuser {

bool ARCalibrationGuideAR::IsAREnabled() const {
  const auto* ar = manager.Get();
  return ar && ar->IsAREnabled();
}

Engine::Event<bool>& ARCalibrationGuideAR::OnARChanged() {
  auto* ar = manager.Get();
  // Whoever subscribes while there is no manager is attached to the member event and stays there,
  // even if a manager is set later.
  return ar ? ar->OnARChanged() : noManager_;
}

bool ARCalibrationGuideAR::IsCalibrated() const {
  const auto* ar = manager.Get();
  return ar && ar->IsCalibrated();
}

Engine::Event<>& ARCalibrationGuideAR::OnCalibrationSuccess() {
  auto* ar = manager.Get();
  return ar ? ar->OnCalibrationSuccessEvent : noCalibration_;
}

void ARCalibrationGuideAR::StartAR() {
  if (auto* ar = manager.Get()) ar->StartAR();
}

void ARCalibrationGuideAR::ResetARCalibration(bool focusLost, bool deleteScenes, bool hideScene) {
  if (auto* ar = manager.Get()) ar->ResetARCalibration(focusLost, deleteScenes, hideScene);
}

}  // namespace Mirvel::Multiuser
