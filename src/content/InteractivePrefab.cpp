/*
 * Answers the kit's questions about the app by asking the AR scene layer and the app status afresh
 * at each call, with false for a missing status and null for a missing manager, editor or camera,
 * so callers test the pointers.
 */
#include "content/InteractivePrefab.h"

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "ar/scene/SceneCollaborators.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "frame/AppStatus.h"

namespace Mirvel::Content::Kit {

bool IsAREnabled() { return ARScene::SceneAccess::IsAREnabled(); }
bool IsCalibrated() { return ARScene::SceneAccess::IsCalibrated(); }

bool IsSceneVisible() {
  General::AppStatus* status = General::AppStatus::Instance();
  return status && status->arState() == General::AppStatus::ARState::sceneVisible;
}

bool IsEditMode() { return ARScene::SceneAccess::IsEditMode(); }

Engine::Event<>* EditToolbarShown() {
  // Tested first, so Instance() is not reached while there is no manager.
  if (!ARScene::ARSceneManager::isInstantiated()) return nullptr;
  ARScene::ISceneEditor* editor = ARScene::ARSceneManager::Instance()->editor.Get();
  return editor ? &editor->OnShowToolbar() : nullptr;
}

Engine::Event<>* EditToolbarHidden() {
  if (!ARScene::ARSceneManager::isInstantiated()) return nullptr;
  ARScene::ISceneEditor* editor = ARScene::ARSceneManager::Instance()->editor.Get();
  return editor ? &editor->OnHideToolbar() : nullptr;
}

Engine::Node* ARCameraNode() {
  Engine::Camera* camera = ARScene::SceneAccess::ARCamera();
  return camera ? &camera->GetNode() : nullptr;
}

Engine::Node* CurrentSceneRoot() { return ARScene::SceneAccess::CurrentSceneRoot(); }

// Both conditions are read again after each frame, so switching AR off ends the wait too; if
// either already holds, no frame is waited.
Engine::Routine WaitForCalibration() {
  while (IsAREnabled() && !IsCalibrated()) co_await Engine::Wait::NextFrame();
}

}  // namespace Mirvel::Content::Kit
