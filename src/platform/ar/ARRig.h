// ARRig: the AR rig as the app instantiates it from a template: the session,
// and the session origin with its managers and the AR camera below it.
//
//   <root>
//     "AR Session"         ARSession
//     "AR Session Origin"  ARSessionOrigin, ARPlaneManager (disabled),
//                          ARRaycastManager, ARAnchorManager,
//                          ARTrackedImageManager (disabled: it needs a library),
//                          AREarthManager, ARCloudAnchorManager (cloud extensions)
//       "AR Camera"        Engine::Camera (tag "MainCamera"), ARCameraManager,
//                          ARCameraBackgroundFixed, AROcclusionManager
//       "Trackables"       planes, pictures and anchors appear here
//
// BuildARRig fills a root node and returns the parts; ARRigTemplate wraps it
// in an Engine::Template, with a hook where the app adds its own components
// and sets their references before anything awakes.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/World.h"

namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::AR {

class ARSession;
class ARSessionOrigin;
class ARPlaneManager;
class ARRaycastManager;
class ARAnchorManager;
class ARTrackedImageManager;
class AREarthManager;
class ARCloudAnchorManager;
class ARCameraManager;
class ARCameraBackground;
class AROcclusionManager;

// Raw pointers valid while the rig is being built; keep Weak() handles after.
struct ARRigParts {
  Engine::Node* root = nullptr;
  ARSession* session = nullptr;
  ARSessionOrigin* origin = nullptr;
  ARPlaneManager* planes = nullptr;
  ARRaycastManager* raycasts = nullptr;
  ARAnchorManager* anchors = nullptr;
  ARTrackedImageManager* trackedImages = nullptr;
  AREarthManager* earth = nullptr;
  ARCloudAnchorManager* cloudAnchors = nullptr;
  Engine::Node* cameraNode = nullptr;
  Engine::Camera* camera = nullptr;
  ARCameraManager* cameraManager = nullptr;
  ARCameraBackground* cameraBackground = nullptr;
  AROcclusionManager* occlusion = nullptr;
  Engine::Node* trackables = nullptr;
};

ARRigParts BuildARRig(Engine::World& world, Engine::Node& root);

using ARRigCustomizer = std::function<void(Engine::World&, const ARRigParts&)>;
Engine::Template ARRigTemplate(std::string name, ARRigCustomizer customize = {});

}  // namespace Mirvel::Platform::AR
