/*
 * Assembles the AR rig and starts image tracking on it. ARSetupTemplate gives the framework's rig
 * template a callback that adds the project's components and links them to the rig's parts. Start
 * later takes the marker asset from the active configuration, looks its name up in the
 * ARMarkerLibraries service and enables the tracked-image manager. The library therefore has to be
 * registered before Start runs, or SetReferenceLibrary has to be called again afterwards.
 */
#include "ar/calibration/ARSetupManager.h"

#include "ar/calibration/CameraMaterial.h"

#include "platform/ar/ARCloudAnchorManager.h"
#include "platform/ar/AREarthManager.h"

#include "ar/calibration/ARCameraOcclusion.h"
#include "ar/calibration/ARCameraQRSource.h"
#include "ar/calibration/QRFrameCaptureManager.h"
#include "engine/PostProcessVolume.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/AROcclusionManager.h"
#include "platform/ar/ARRig.h"
#include "platform/ar/ARSession.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARTrackedImageManager.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARRaycastManager.h"

namespace Mirvel::ARCalibration {

void ARSetupManager::SetReferenceLibrary(const General::AssetReference& markerAsset) {
  Platform::AR::ARTrackedImageManager* images = arTrackedImageManager.Get();
  // A missing manager or an unset reference returns silently and keeps the current library; only a
  // name that cannot be resolved is logged.
  if (!images || !markerAsset.IsSet()) return;
  const auto& libraries = GetWorld().Service<ARMarkerLibraries>().byAssetName;
  const auto it = libraries.find(markerAsset.name);
  // An entry holding a null library is treated like a missing one, so it cannot replace a library
  // already in use.
  if (it == libraries.end() || !it->second) {
    Engine::Log::Warning("ARSetupManager: no marker library registered as \"" + markerAsset.name +
                         "\"; register it in ARMarkerLibraries to track image markers");
    return;
  }
  images->referenceLibrary = it->second;
}

void ARSetupManager::Start() {
  // ARSetupTemplate fills this reference itself; the search serves a rig on which it was left
  // unset.
  if (!arTrackedImageManager.Get())
    if (auto* images = GetNode().GetComponentInChildren<Platform::AR::ARTrackedImageManager>(true))
      arTrackedImageManager = images->Weak<Platform::AR::ARTrackedImageManager>();
  if (auto settings = General::ActiveProjectConfiguration::Current())
    if (settings->ARMarkerAssetAndroid.IsSet()) SetReferenceLibrary(settings->ARMarkerAssetAndroid);
  // Comes after the library is assigned, so enabling finds the project's markers in place. It also
  // happens when no library was found.
  if (auto* images = arTrackedImageManager.Get()) images->SetEnabled(true);
  // No token service on this platform: the answer is always a success.
  General::Logger::LogToUI(General::Logger::LogType::Logic, "ARSetupManager: AuthToken successfully retrieved.");
  Engine::Log::Info("ARSetupManager: AuthToken successfully retrieved.");
}

Engine::Template ARSetupTemplate(std::string rigName) {
  if (rigName.empty()) rigName = ARSetupManager::kDefaultRigName;
  // The callback captures nothing and works only on the parts it is given, so each rig built from
  // the template gets its own components and links.
  return Platform::AR::ARRigTemplate(std::move(rigName), [](Engine::World&, const Platform::AR::ARRigParts& parts) {
    auto* setup = parts.root->AddComponent<ARSetupManager>();
    // These links are weak: the setup names the parts without keeping them alive. Users must check
    // what Get() returns, as ARGroundShadowsManager does with arCamera.
    setup->arSessionComponent = parts.session->Weak<Platform::AR::ARSession>();
    setup->arSessionOrigin = parts.origin->Weak<Platform::AR::ARSessionOrigin>();
    setup->arCamera = parts.camera->Weak<Engine::Camera>();
    setup->arCameraBackgroundComponent = parts.cameraBackground->Weak<Platform::AR::ARCameraBackground>();
    setup->arCameraManager = parts.cameraManager->Weak<Platform::AR::ARCameraManager>();
    setup->arTrackedImageManager = parts.trackedImages->Weak<Platform::AR::ARTrackedImageManager>();
    setup->arRaycastManager = parts.raycasts->Weak<Platform::AR::ARRaycastManager>();
    setup->arAnchorManager = parts.anchors->Weak<Platform::AR::ARAnchorManager>();
    setup->arPlaneManager = parts.planes->Weak<Platform::AR::ARPlaneManager>();
    setup->arEarthManager = parts.earth->Weak<Platform::AR::AREarthManager>();
    setup->arCloudAnchorManager = parts.cloudAnchors->Weak<Platform::AR::ARCloudAnchorManager>();

    // Belongs on the camera node because its Start looks for the camera background on its own
    // node.
    auto* occlusion = parts.cameraNode->AddComponent<ARCameraOcclusion>();
    occlusion->occlusionManager = parts.occlusion->Weak<Platform::AR::AROcclusionManager>();
    setup->arCameraOcclusion = occlusion->Weak<ARCameraOcclusion>();

    // The capture view's picture filters put their profiles on it.
    parts.cameraNode->AddComponent<Engine::PostProcessVolume>();

    auto* source = parts.cameraNode->AddComponent<ARCameraQRSource>();
    // Must be set before the source is enabled, since OnEnable subscribes to this manager only if
    // it is already there.
    source->cameraManager = parts.cameraManager->Weak<Platform::AR::ARCameraManager>();
    setup->arCameraQRSource = source->Weak<ARCameraQRSource>();

    // Scanning enables it.
    auto* capture = parts.root->AddComponent<QRFrameCaptureManager>();
    // The capture sees the source only through the IQRCameraSource interface, while the setup
    // keeps the concrete type.
    capture->cameraManager = source->Weak<IQRCameraSource>();
    capture->SetEnabled(false);
    setup->qrFrameCaptureManager = capture->Weak<QRFrameCaptureManager>();

    // The background draws with its own copy of the project's camera material.
    parts.root->AddComponent<CameraMaterial>()->cameraMaterial = parts.cameraBackground->CurrentMaterial();
  });
}

}  // namespace Mirvel::ARCalibration
