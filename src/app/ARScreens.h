// ARScreens: the main scene's AR: the calibration manager with the QR
// reader, the image-marker method, the coaching overlay and the marker
// tutorial, the loading screen and the camera view, what the marker parts
// read of the manager and its rig (ARLink), the scene manager and the
// guiding line. The sample project's
// marker library is registered here. AR on and off, AR state changes, the
// coaching, the tutorial, the calibration, the scenes and the guiding line
// go to the transcript.
// Thread rules: main thread only (scene building; the link's relay runs on
// the main thread).
#pragma once

#include "ar/calibration/MarkerCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

// The marker parts' view of the manager and of whichever rig is up now.
class ARLink : public Engine::Component,
               public ARCalibration::IMarkerCalibrationState,
               public ARCalibration::IMarkerARRig {
 public:
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> manager;

  bool IsARPlaneDetected() const override;
  bool IsARTrackingStable() const override;
  bool IsCalibrated() const override;
  Engine::Event<>& OnTrackingStabilized() override { return trackingStabilized_; }
  Engine::Event<const Platform::AR::ARPlanesChangedEventArgs&>& PlanesChangedRelay() override { return planes_; }
  Platform::AR::ARTrackedImageManager* TrackedImageManager() const override;
  Platform::AR::ARSessionOrigin* SessionOrigin() const override;
  Engine::Camera* ARCamera() const override;

 protected:
  void Start() override;

 private:
  void FollowRig();
  Engine::Event<> trackingStabilized_;
  Engine::Event<const Platform::AR::ARPlanesChangedEventArgs&> planes_;
  Engine::EventToken rigToken_;
};

// The name of the sample project's marker library and of its one picture.
inline constexpr const char* kSampleMarkerLibrary = "CityTourMarkers";
inline constexpr const char* kSampleMarkerImage = "station-marker";

ARCalibration::ARCalibrationManager* BuildAR(Engine::World& world, Engine::Node& managers, Engine::Node& canvas);

// The station's AR scenes and the guiding line that leads to them, joined to
// the calibration manager `ar`; the scene steps go to the transcript.
ARScene::ARSceneManager* BuildARScenes(Engine::World& world, Engine::Node& managers,
                                       ARCalibration::ARCalibrationManager& ar);

}  // namespace Mirvel::App
