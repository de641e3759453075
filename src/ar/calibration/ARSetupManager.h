// ARSetupManager: the component on the AR rig that names the rig's parts for
// everyone else (session, origin, camera, managers, occlusion, QR capture)
// and relays plane changes to those that must not subscribe to the framework
// themselves (arPlaneManagerPlanesChangedActions). When the rig starts it
// points image tracking at the project's marker library and enables it.
//
// ARSetupTemplate builds the default rig: the AR framework's rig with this
// component, ARCameraOcclusion, the QR camera source and QRFrameCaptureManager
// on it, all references set before anything wakes. The rig root is named
// after the configured ARSetupPrefab so the project manager finds it.
// Owner: the rig (made when AR goes on, destroyed when it goes off).
// Thread rules: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "frame/ITrackedImageLibraryTarget.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/XRReferenceImageLibrary.h"

namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::AR {
class ARSession;
class ARSessionOrigin;
class ARCameraManager;
class ARCameraBackground;
class ARTrackedImageManager;
class ARRaycastManager;
class ARAnchorManager;
class AREarthManager;
class ARCloudAnchorManager;
}  // namespace Mirvel::Platform::AR

namespace Mirvel::ARCalibration {

class ARCameraOcclusion;
class ARCameraQRSource;
class QRFrameCaptureManager;

// The project's image-marker libraries by asset name (one per world), filled
// by whoever loads the project's assets.
struct ARMarkerLibraries {
  std::map<std::string, std::shared_ptr<const Platform::AR::XRReferenceImageLibrary>> byAssetName;
};

class ARSetupManager : public Engine::Component, public General::ITrackedImageLibraryTarget {
 public:
  static constexpr const char* kDefaultRigName = "AR Setup";

  Engine::WeakPtr<Platform::AR::ARSession> arSessionComponent;
  Engine::WeakPtr<Platform::AR::ARSessionOrigin> arSessionOrigin;
  Engine::WeakPtr<Engine::Camera> arCamera;
  Engine::WeakPtr<Platform::AR::ARCameraBackground> arCameraBackgroundComponent;
  Engine::WeakPtr<Platform::AR::ARCameraManager> arCameraManager;
  Engine::WeakPtr<ARCameraOcclusion> arCameraOcclusion;
  Engine::WeakPtr<QRFrameCaptureManager> qrFrameCaptureManager;
  Engine::WeakPtr<ARCameraQRSource> arCameraQRSource;
  Engine::WeakPtr<Platform::AR::ARTrackedImageManager> arTrackedImageManager;
  Engine::WeakPtr<Platform::AR::ARRaycastManager> arRaycastManager;
  Engine::WeakPtr<Platform::AR::ARAnchorManager> arAnchorManager;
  // The AR cloud extensions: global localisation and cloud anchors.
  Engine::WeakPtr<Platform::AR::AREarthManager> arEarthManager;
  Engine::WeakPtr<Platform::AR::ARCloudAnchorManager> arCloudAnchorManager;
  Engine::WeakPtr<Engine::Node> arSimulationParent;
  Engine::WeakPtr<Platform::AR::ARPlaneManager> arPlaneManager;
  // Plane changes for the coaching overlay, home mode and the guided tours.
  Engine::Event<const Platform::AR::ARPlanesChangedEventArgs&> arPlaneManagerPlanesChangedActions;

  // ITrackedImageLibraryTarget: the library registered under the asset's
  // name in ARMarkerLibraries; an unknown name changes nothing.
  void SetReferenceLibrary(const General::AssetReference& markerAsset) override;

 protected:
  void Start() override;
};

// The default rig, named `rigName` (empty: kDefaultRigName).
Engine::Template ARSetupTemplate(std::string rigName);

}  // namespace Mirvel::ARCalibration
