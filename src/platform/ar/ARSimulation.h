// ARSimulation: the simulated AR device and what its camera sees. One per
// world (ARSimulation::Of(world)); the AR session and its managers read it
// every frame, and tests and the host script it: "a floor appears 1.2 m below
// the camera", "marker X is in view at this pose", "the camera frame shows
// these pixels", "tracking is lost", "the camera is pitched down".
//
// Everything here is in session space. The simulation keeps one session
// space for the world's life: it is anchored where the device stood, and the
// way it faced, when a session first started, so a session reset forgets the
// trackables but not where the surfaces and markers are.
//
// The camera follows the simulated device (SimulatedLocation): walking moves
// it over the ground, turning turns its yaw; cameraOffset adds the hand's
// height and tilt on top. SetCameraPose takes over instead.
//
// Scenario changes take effect at the managers' next update, so a step of one
// frame reports them. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

namespace internal {
struct CpuImageLedger;
}

// A surface of the simulated environment, as a plane the framework may detect.
struct SimulatedPlane {
  Pose pose;  // its centre; +Y is its normal, the boundary lies in its X-Z plane
  // Boundary polygon in plane space: a point (x, y) is (x, 0, y) in the plane's frame.
  std::vector<glm::vec2> boundary;
  PlaneClassification classification = PlaneClassification::None;
  // World time (unscaled) from which the plane manager can report it.
  double detectableFrom = 0.0;
};

// A printed picture lying somewhere in the environment.
struct SimulatedMarker {
  std::string referenceName;  // the reference image it shows
  Pose pose;                  // +Y is the picture's face normal
  bool inView = true;
  // Frames the framework reports it as pending, without a pose, before tracking it.
  int pendingFrames = 0;
};

class ARSimulation {
 public:
  ARSimulation();
  ~ARSimulation();
  ARSimulation(const ARSimulation&) = delete;
  ARSimulation& operator=(const ARSimulation&) = delete;

  static ARSimulation& Of(Engine::World& world);

  // The device. Read when a session starts checking (availability) or starts
  // running (the rest).
  bool supported = true;
  bool needsInstall = false;
  double availabilityCheckSeconds = 0.0;
  double installSeconds = 1.0;
  // From running to tracking, once the camera may be used.
  double initializingSeconds = 0.5;
  // Without the camera permission a session runs but stays initializing.
  bool requireCameraPermission = true;
  bool environmentDepthSupported = true;
  bool humanSegmentationSupported = false;
  LightEstimation supportedLightEstimation = LightEstimation::Everything;
  // CPU images that may be held at once; acquiring another fails.
  int maxAcquiredCpuImages = 8;
  float cameraVerticalFieldOfView = 60.0f;  // degrees

  // The session, as the session component drives it.
  ARSessionState SessionState() const { return state_; }
  NotTrackingReason GetNotTrackingReason() const { return notTrackingReason_; }
  bool IsTracking() const { return state_ == ARSessionState::SessionTracking; }
  // Running: the camera delivers frames (initializing or tracking).
  bool IsRunning() const {
    return state_ == ARSessionState::SessionInitializing || state_ == ARSessionState::SessionTracking;
  }
  Engine::Event<ARSessionState> OnSessionStateChanged;
  // Grows with every session reset; managers drop their trackables when it changes.
  std::uint64_t SessionEpoch() const { return epoch_; }

  // Tracking, scripted: a running session drops to initializing with the
  // reason until RegainTracking.
  void LoseTracking(NotTrackingReason reason = NotTrackingReason::InsufficientFeatures);
  void RegainTracking();
  bool IsTrackingLost() const { return trackingLost_; }
  NotTrackingReason LostTrackingReason() const { return lostReason_; }

  // The camera.
  bool followDevice = true;
  // The camera relative to the walking device: height and tilt of the hand.
  Pose cameraOffset;
  // Puts the camera at a session pose and stops following the device.
  void SetCameraPose(const Pose& sessionPose);
  Pose CameraPose() const;
  // A pose `metres` in front of the camera, its +Y facing the camera (a
  // picture held up to the camera, or a wall).
  Pose InFrontOfCamera(float metres) const;

  // Planes. Ids are trackable ids: the plane manager reports a surface under
  // the id it was added with.
  TrackableId AddPlane(SimulatedPlane plane);
  // A horizontal floor `metresBelow` under the camera, `size` wide (x) and deep (z).
  TrackableId AddFloorBelowCamera(float metresBelow, glm::vec2 size = {4.0f, 4.0f}, double afterSeconds = 0.0);
  // A wall `metres` in front of the camera, facing it.
  TrackableId AddWallInFront(float metres, glm::vec2 size = {3.0f, 2.5f}, double afterSeconds = 0.0);
  // False for an unknown id.
  bool UpdatePlane(TrackableId id, SimulatedPlane plane);
  // With `subsumedBy`, the plane was merged into that one.
  bool RemovePlane(TrackableId id, TrackableId subsumedBy = kInvalidTrackableId);
  const SimulatedPlane* FindPlane(TrackableId id) const;
  struct PlaneEntry {
    SimulatedPlane plane;
    std::uint64_t version = 0;
  };
  const std::map<TrackableId, PlaneEntry>& Planes() const { return planes_; }
  // Planes removed, with what subsumed them, until the plane manager reported them.
  const std::map<TrackableId, TrackableId>& RemovedPlanes() const { return removedPlanes_; }
  void ForgetRemovedPlane(TrackableId id) { removedPlanes_.erase(id); }
  // A centred rectangle, counter-clockwise seen from the plane's front.
  static std::vector<glm::vec2> RectangleBoundary(glm::vec2 size);

  // Markers, by reference image name (one picture per name).
  void ShowMarker(const std::string& referenceName, const Pose& sessionPose, int pendingFrames = 0);
  // The marker leaves the view: tracked images go limited and keep their pose.
  void HideMarker(const std::string& referenceName);
  // The picture is gone: its tracked image is removed.
  void RemoveMarker(const std::string& referenceName);
  const std::map<std::string, SimulatedMarker>& Markers() const { return markers_; }
  // Markers removed until the tracked-image manager reported them.
  std::vector<std::string>& RemovedMarkers() { return removedMarkers_; }

  // The camera image: RGBA bytes, top row first, as the camera sees it.
  // A wrong length is refused (false) and the image stays.
  bool ShowCameraImage(int width, int height, std::vector<std::uint8_t> rgba);
  int CameraImageWidth() const { return imageWidth_; }
  int CameraImageHeight() const { return imageHeight_; }
  const std::shared_ptr<const std::vector<std::uint8_t>>& CameraImagePixels() const { return imagePixels_; }
  std::uint64_t CameraImageVersion() const { return imageVersion_; }
  // The next n conversions report Failed.
  int failNextConversions = 0;
  int AcquiredCpuImageCount() const;

  // Light in the environment; the camera manager passes on what was asked for.
  LightEstimate environmentLight;

  // The real world's frame: session space against the globe. East-up-north
  // (EUN) is x east, y up, z north; a session pose is that EUN pose turned by
  // the heading session space began with. Ground (terrain) lies at session
  // height 0 and at the device's altitude. Before a session first started
  // nothing is anchored and every conversion is about the device as it stands.
  struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
  };
  GeoPoint SessionToGeo(const glm::vec3& sessionPosition) const;
  glm::vec3 GeoToSession(const GeoPoint& geo) const;
  // EUN rotation <-> session rotation.
  glm::quat SessionToEun(const glm::quat& sessionRotation) const;
  glm::quat EunToSession(const glm::quat& eunRotation) const;

  // Called by the session component only.
  void SetSessionState(ARSessionState state, NotTrackingReason reason);
  void BeginSessionSpace();
  void AdvanceEpoch() { ++epoch_; }
  const std::shared_ptr<internal::CpuImageLedger>& Ledger() const { return ledger_; }
  double Now() const;
  TrackableId NewTrackableId() { return nextId_++; }

 private:
  Pose DevicePose() const;
  // Where session space began (or the device now, before it did), its heading and the ground's altitude.
  void GeoOrigin(double& latitude, double& longitude, double& heading, double& altitude) const;

  Engine::World* world_ = nullptr;
  ARSessionState state_ = ARSessionState::None;
  NotTrackingReason notTrackingReason_ = NotTrackingReason::None;
  std::uint64_t epoch_ = 0;
  bool trackingLost_ = false;
  NotTrackingReason lostReason_ = NotTrackingReason::None;

  bool anchored_ = false;
  double anchorLatitude_ = 0.0;
  double anchorLongitude_ = 0.0;
  float anchorHeading_ = 0.0f;
  Pose manualCameraPose_;

  TrackableId nextId_ = 1;
  std::map<TrackableId, PlaneEntry> planes_;
  std::map<TrackableId, TrackableId> removedPlanes_;
  std::map<std::string, SimulatedMarker> markers_;
  std::vector<std::string> removedMarkers_;

  int imageWidth_ = 0;
  int imageHeight_ = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> imagePixels_;
  std::uint64_t imageVersion_ = 0;
  std::shared_ptr<internal::CpuImageLedger> ledger_;
};

}  // namespace Mirvel::Platform::AR
