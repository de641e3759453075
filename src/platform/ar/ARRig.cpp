/*
 * Builds the AR node tree in one pass and offers the same build as a reusable template. The
 * managers share the origin's node, everything that concerns the view sits on the camera node
 * below it, and the origin is given its camera and trackables node last, once both exist. The
 * pointers collected on the way go to the customizer, which therefore works on a finished tree.
 */
#include "platform/ar/ARRig.h"

#include <utility>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARCameraBackgroundFixed.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARCloudAnchorManager.h"
#include "platform/ar/AREarthManager.h"
#include "platform/ar/AROcclusionManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARSession.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/ARTrackedImageManager.h"

namespace Mirvel::Platform::AR {

ARRigParts BuildARRig(Engine::World& world, Engine::Node& root) {
  ARRigParts parts;
  parts.root = &root;
  Engine::Node* sessionNode = world.CreateNode("AR Session", &root);
  parts.session = sessionNode->AddComponent<ARSession>();

  Engine::Node* originNode = world.CreateNode("AR Session Origin", &root);
  parts.origin = originNode->AddComponent<ARSessionOrigin>();
  parts.planes = originNode->AddComponent<ARPlaneManager>();
  // Off until something enables it; a customizer can do that through parts.planes.
  parts.planes->SetEnabled(false);
  parts.raycasts = originNode->AddComponent<ARRaycastManager>();
  parts.anchors = originNode->AddComponent<ARAnchorManager>();
  parts.trackedImages = originNode->AddComponent<ARTrackedImageManager>();
  parts.trackedImages->SetEnabled(false);
  parts.earth = originNode->AddComponent<AREarthManager>();
  parts.cloudAnchors = originNode->AddComponent<ARCloudAnchorManager>();

  parts.cameraNode = world.CreateNode("AR Camera", originNode);
  parts.cameraNode->SetTag("MainCamera");
  parts.camera = parts.cameraNode->AddComponent<Engine::Camera>();
  Engine::Screen& screen = Engine::Screen::Of(world);
  // Screen size, dpi and field of view are copied once, so a different simulated field of view
  // must be set before the rig is built to reach this camera.
  parts.camera->pixelWidth = screen.Width();
  parts.camera->pixelHeight = screen.Height();
  parts.camera->dpi = screen.Dpi();
  parts.camera->fieldOfView = ARSimulation::Of(world).cameraVerticalFieldOfView;
  parts.camera->nearClipPlane = 0.1f;
  parts.cameraManager = parts.cameraNode->AddComponent<ARCameraManager>();
  parts.occlusion = parts.cameraNode->AddComponent<AROcclusionManager>();
  parts.cameraBackground = parts.cameraNode->AddComponent<ARCameraBackgroundFixed>();

  parts.trackables = world.CreateNode("Trackables", originNode);
  // Until these handles are set the origin drives no camera and parents trackables to itself; it
  // falls back the same way if a handle no longer resolves.
  parts.origin->camera = parts.cameraNode->Weak();
  parts.origin->trackablesParent = parts.trackables->Weak();
  return parts;
}

Engine::Template ARRigTemplate(std::string name, ARRigCustomizer customize) {
  Engine::Template templ;
  templ.name = std::move(name);
  // The build function owns the customizer, but anything it captured by reference must stay valid
  // for as long as the template can build.
  templ.build = [customize = std::move(customize)](Engine::World& world, Engine::Node& root) {
    const ARRigParts parts = BuildARRig(world, root);
    // Calling an empty std::function throws, so the default is skipped.
    if (customize) customize(world, parts);
  };
  return templ;
}

}  // namespace Mirvel::Platform::AR
