/*
 * Answers questions about the running AR scene by following optional links from the scene manager
 * and giving null or false where a link is missing. Nothing is cached, so callers can ask every
 * frame and see changes at once. IsAREnabled and IsCalibrated ask separately registered interfaces
 * instead and work without a scene manager.
 */
#include "ar/scene/SceneAccess.h"

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/calibration/MarkerCollaborators.h"
#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "location/ContentManager.h"
#include "frame/IARSwitch.h"

namespace Mirvel::ARScene::SceneAccess {

namespace {

ARSceneManager* Scenes() { return ARSceneManager::isInstantiated() ? ARSceneManager::Instance() : nullptr; }

}  // namespace

Engine::Camera* ARCamera() {
  ARSceneManager* scenes = Scenes();
  // arSetupManager is a callable that may be unset, so it is tested before it is called.
  ARCalibration::ARSetupManager* rig = scenes && scenes->arSetupManager ? scenes->arSetupManager() : nullptr;
  return rig ? rig->arCamera.Get() : nullptr;
}

bool IsAREnabled() {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

bool IsSceneVisibleWithAR() {
  ARSceneManager* scenes = Scenes();
  return scenes && scenes->isCurrentSceneVisible && IsAREnabled();
}

bool IsEditMode() {
  ARSceneManager* scenes = Scenes();
  return scenes && scenes->editor && scenes->editor->IsEditToolbarShown();
}

bool CurrentStationUsesFreePlacement() {
  ARSceneManager* scenes = Scenes();
  Location::ContentManager* content = scenes ? scenes->contentManager.Get() : nullptr;
  // Without a station the answer is false, which also keeps RotateSceneToUser from turning the
  // scene.
  const auto station = content ? content->CurrentStation() : nullptr;
  return station && station->calibrationMode == Data::CalibrationMode::FreePlacement;
}

bool IsCalibrated() {
  const ARCalibration::IMarkerCalibrationState* state = ARCalibration::IMarkerCalibrationState::Registered();
  return state && state->IsCalibrated();
}

Engine::Node* CurrentSceneRoot() {
  ARSceneManager* scenes = Scenes();
  return scenes ? scenes->FindCurrentSceneGO() : nullptr;
}

}  // namespace Mirvel::ARScene::SceneAccess
