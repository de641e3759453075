// SceneAccess: what the content components of AR scenes ask of the scene
// manager's world, each answer valid for the current call: the AR camera of
// the running session (none while AR is off or without a rig), whether AR is
// on, whether the current scene is shown with AR on, and edit mode. Without
// a scene manager there is no camera, no visible scene and no edit mode.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene::SceneAccess {

Engine::Camera* ARCamera();
bool IsAREnabled();
// The current scene is shown and AR is on.
bool IsSceneVisibleWithAR();
bool IsEditMode();
// The current station is placed by the visitor (home mode) / the station counts as calibrated.
bool CurrentStationUsesFreePlacement();
bool IsCalibrated();
// The current scene's root, inactive ones included; none without one.
Engine::Node* CurrentSceneRoot();

}  // namespace Mirvel::ARScene::SceneAccess
