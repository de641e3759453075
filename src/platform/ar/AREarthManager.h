// AREarthManager: the AR cloud extensions' global localisation, simulated.
// It sits on the rig's session origin beside the anchor manager. With the
// geospatial mode enabled and the session tracking, the earth reports the
// camera's geographic pose derived from the simulated device's true pose,
// off by an error of noise times the accuracy it reports. Those accuracies
// start poor and improve as the camera looks around (turning and tilting
// count, in degrees of view direction swept); standing still, they stay.
// Terrain anchors are resolved at a geographic pose through that same
// localisation, so they land within its accuracy of the true place, and two
// devices at one place put them at the same real spot.
//
// EarthSimulation (one per world, EarthSimulation::Of) is what tests and the
// host script: support, earth state, accuracies, noise, resolve time.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPromise.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

enum class FeatureSupported { Supported, Unknown, Unsupported };
enum class GeospatialMode { Disabled, Enabled };
enum class EarthState {
  Enabled,
  ErrorInternal,
  ErrorNotAuthorized,
  ErrorResourceExhausted,
  ErrorPackageNotFound,
  ErrorUnsupportedConfiguration,
};
enum class TerrainAnchorState { None, Success, ErrorInternal, ErrorNotAuthorized, ErrorUnsupportedLocation };

struct GeospatialPose {
  double latitude = 0.0;
  double longitude = 0.0;
  double altitude = 0.0;
  double heading = 0.0;             // degrees clockwise from north
  double headingAccuracy = 0.0;     // degrees
  double horizontalAccuracy = 0.0;  // metres
  double verticalAccuracy = 0.0;    // metres
  glm::quat eunRotation{1.0f, 0.0f, 0.0f, 0.0f};
  double orientationYawAccuracy = 0.0;  // degrees
};

struct TerrainAnchorResult {
  TerrainAnchorState state = TerrainAnchorState::None;
  Engine::WeakPtr<ARAnchor> anchor;
};

struct EarthSimulation {
  static EarthSimulation& Of(Engine::World& world);

  FeatureSupported geospatialSupport = FeatureSupported::Supported;
  // Reported while the geospatial mode is enabled and the session runs.
  EarthState state = EarthState::Enabled;
  // Accuracy estimates at the session's start and once the camera has swept
  // `lookAroundDegrees` of view directions; linear in between.
  double startHorizontalAccuracy = 8.0;
  double bestHorizontalAccuracy = 0.6;
  double startVerticalAccuracy = 6.0;
  double bestVerticalAccuracy = 1.5;
  double startYawAccuracy = 12.0;
  double bestYawAccuracy = 1.2;
  double lookAroundDegrees = 360.0;
  // The error of the reported pose, as a fraction of the accuracy reported
  // (0: exact; 1: off by the whole estimate). Its direction is drawn once
  // per session from `seed`.
  double noise = 0.5;
  std::uint32_t seed = 1;
  double terrainResolveSeconds = 0.5;
  TerrainAnchorState terrainResult = TerrainAnchorState::Success;
};

class AREarthManager : public Engine::Component {
 public:
  GeospatialMode geospatialMode = GeospatialMode::Disabled;

  FeatureSupported IsGeospatialModeSupported(GeospatialMode mode) const;
  // Enabled with the mode on and the session running; otherwise the
  // scripted error, or internal error while the mode is off.
  EarthState GetEarthState() const;
  TrackingState EarthTrackingState() const;
  GeospatialPose CameraGeospatialPose() const;
  // Degrees of view direction the camera has swept since the rig started.
  double LookedAroundDegrees() const { return lookedAround_; }

  // A terrain anchor `altitudeAboveTerrain` metres above the ground at the
  // place, turned by `eunRotation`. Done after the resolve time while the
  // earth tracks; pending while it does not.
  std::shared_ptr<ARPromise<TerrainAnchorResult>> ResolveAnchorOnTerrainAsync(double latitude, double longitude,
                                                                             double altitudeAboveTerrain,
                                                                             const glm::quat& eunRotation);

  // A geospatial anchor at once: at the place and `altitude` (metres above
  // the reference the camera pose reports), turned by `eunRotation`. None
  // unless the earth tracks.
  ARAnchor* AddGeospatialAnchor(double latitude, double longitude, double altitude, const glm::quat& eunRotation);

 protected:
  void Awake() override;
  void Update() override;

 private:
  struct TerrainRequest {
    std::shared_ptr<ARPromise<TerrainAnchorResult>> promise;
    double latitude, longitude, altitude;
    glm::quat rotation;
    double due;
  };
  EarthSimulation& Sim() const;
  double Progress() const;
  // The camera's session pose as the earth believes it: off by the noise.
  glm::vec3 PositionError() const;
  double YawError() const;
  void FinishTerrain(TerrainRequest& request);
  // Placed through the device's own localisation, so off by its error.
  ARAnchor* PlaceAnchor(double latitude, double longitude, double altitude, const glm::quat& eunRotation);

  double lookedAround_ = 0.0;
  bool hasLastForward_ = false;
  glm::vec3 lastForward_{0.0f, 0.0f, 1.0f};
  glm::vec2 errorDirection_{1.0f, 0.0f};
  double verticalSign_ = 1.0;
  double yawSign_ = 1.0;
  std::vector<TerrainRequest> requests_;
};

}  // namespace Mirvel::Platform::AR
