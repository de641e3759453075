/*
 * Simulates geospatial localisation that sharpens as the camera looks around. Awake picks fixed
 * error directions, Update adds up how far the camera has turned, and Progress maps that to 0 to
 * 1, from which the position error, yaw error and reported accuracies are derived.
 * CameraGeospatialPose adds the error to the true pose, and PlaceAnchor takes it off again when
 * going from geographic to session coordinates. Terrain requests wait in requests_ until Update
 * finds them due while the earth is tracking.
 */
#include "platform/ar/AREarthManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/SimulatedLocation.h"

namespace Mirvel::Platform::AR {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;

glm::quat Yaw(double degrees) { return glm::angleAxis(static_cast<float>(degrees * kRad), glm::vec3(0, 1, 0)); }

// fmod keeps the sign of its input, so negative results are shifted up: -90 gives 270, and 450
// gives 90.
double Wrap360(double degrees) {
  const double wrapped = std::fmod(degrees, 360.0);
  return wrapped < 0 ? wrapped + 360.0 : wrapped;
}
}  // namespace

EarthSimulation& EarthSimulation::Of(Engine::World& world) { return world.Service<EarthSimulation>(); }

EarthSimulation& AREarthManager::Sim() const { return EarthSimulation::Of(GetWorld()); }

void AREarthManager::Awake() {
  // One error direction per session: the localisation is off the same way
  // until it improves, as a real fix drifts slowly rather than jumping.
  std::mt19937 random(Sim().seed);
  // The draws come from one seeded generator in a fixed order: angle, vertical sign, yaw sign.
  // Reordering them would change the errors a given seed produces.
  std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
  const double a = angle(random);
  errorDirection_ = glm::vec2(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
  verticalSign_ = (random() & 1u) ? 1.0 : -1.0;
  yawSign_ = (random() & 1u) ? 1.0 : -1.0;
}

void AREarthManager::Update() {
  ARSimulation& ar = ARSimulation::Of(GetWorld());
  if (ar.IsTracking()) {
    const glm::vec3 forward = ar.CameraPose().Forward();
    if (hasLastForward_) {
      // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
      // and a NaN would stay in the running sum for good.
      const float cosine = std::clamp(glm::dot(glm::normalize(forward), glm::normalize(lastForward_)), -1.0f, 1.0f);
      // Turning adds up whichever way it goes: 30 degrees left and 30 back count as 60. The last
      // direction is kept while tracking is lost, so a turn made meanwhile is counted as the angle
      // between the views before and after.
      lookedAround_ += std::acos(static_cast<double>(cosine)) / kRad;
    }
    lastForward_ = forward;
    hasLastForward_ = true;
  }
  const double now = GetWorld().GetClock().UnscaledTime();
  const bool tracking = EarthTrackingState() == TrackingState::Tracking;
  // A request that is due still waits while the earth is not tracking. Finished ones are erased
  // after the loop, which keeps the iteration valid.
  for (TerrainRequest& request : requests_)
    if (request.promise->State() == PromiseState::Pending && tracking && now >= request.due) FinishTerrain(request);
  std::erase_if(requests_, [](const TerrainRequest& r) { return r.promise->State() != PromiseState::Pending; });
}

FeatureSupported AREarthManager::IsGeospatialModeSupported(GeospatialMode mode) const {
  if (mode == GeospatialMode::Disabled) return FeatureSupported::Supported;
  return Sim().geospatialSupport;
}

EarthState AREarthManager::GetEarthState() const {
  if (geospatialMode == GeospatialMode::Disabled) return EarthState::ErrorInternal;
  return Sim().state;
}

// Needs the mode, the earth state and the AR session together; if one is missing the answer is
// None, never Limited.
TrackingState AREarthManager::EarthTrackingState() const {
  if (geospatialMode != GeospatialMode::Enabled || Sim().state != EarthState::Enabled) return TrackingState::None;
  return ARSimulation::Of(GetWorld()).IsTracking() ? TrackingState::Tracking : TrackingState::None;
}

double AREarthManager::Progress() const {
  const double needed = Sim().lookAroundDegrees;
  // With 180 degrees needed, 45 turned gives 0.25. A need of zero or less means full accuracy at
  // once and avoids the division.
  return needed <= 0.0 ? 1.0 : std::min(1.0, lookedAround_ / needed);
}

// The error in metres along east, up and north. Each size runs linearly from start to best
// accuracy: from 10 to 2 at progress 0.5 it is 6, times the noise factor. errorDirection_ has
// length 1, so it spreads the horizontal size over east and north without changing it.
glm::vec3 AREarthManager::PositionError() const {
  const EarthSimulation& sim = Sim();
  const double p = Progress();
  const double horizontal = sim.noise * (sim.startHorizontalAccuracy + (sim.bestHorizontalAccuracy - sim.startHorizontalAccuracy) * p);
  const double vertical = sim.noise * (sim.startVerticalAccuracy + (sim.bestVerticalAccuracy - sim.startVerticalAccuracy) * p);
  return glm::vec3(static_cast<float>(errorDirection_.x * horizontal), static_cast<float>(verticalSign_ * vertical),
                   static_cast<float>(errorDirection_.y * horizontal));
}

double AREarthManager::YawError() const {
  const EarthSimulation& sim = Sim();
  return yawSign_ * sim.noise * (sim.startYawAccuracy + (sim.bestYawAccuracy - sim.startYawAccuracy) * Progress());
}

GeospatialPose AREarthManager::CameraGeospatialPose() const {
  GeospatialPose pose;
  if (EarthTrackingState() != TrackingState::Tracking) return pose;
  const EarthSimulation& sim = Sim();
  ARSimulation& ar = ARSimulation::Of(GetWorld());
  const Pose camera = ar.CameraPose();
  // The identity rotation taken from east-up-north to session space is the turn between the two
  // frames, which brings the error into session axes before it is added.
  const glm::vec3 believed = camera.position + ar.EunToSession(glm::quat(1, 0, 0, 0)) * PositionError();
  const ARSimulation::GeoPoint geo = ar.SessionToGeo(believed);
  const double p = Progress();
  pose.latitude = geo.latitude;
  pose.longitude = geo.longitude;
  pose.altitude = geo.altitude;
  pose.eunRotation = glm::normalize(Yaw(YawError()) * ar.SessionToEun(camera.rotation));
  const glm::vec3 f = pose.eunRotation * glm::vec3(0, 0, 1);
  // The angle from north towards east: facing east (1, 0, 0) gives 90, and facing west gives -90,
  // wrapped to 270.
  pose.heading = Wrap360(std::atan2(static_cast<double>(f.x), static_cast<double>(f.z)) / kRad);
  // The accuracies leave out the noise factor, so with noise at 0 the pose has no error but still
  // reports these figures.
  pose.horizontalAccuracy = sim.startHorizontalAccuracy + (sim.bestHorizontalAccuracy - sim.startHorizontalAccuracy) * p;
  pose.verticalAccuracy = sim.startVerticalAccuracy + (sim.bestVerticalAccuracy - sim.startVerticalAccuracy) * p;
  pose.orientationYawAccuracy = sim.startYawAccuracy + (sim.bestYawAccuracy - sim.startYawAccuracy) * p;
  pose.headingAccuracy = pose.orientationYawAccuracy;
  return pose;
}

std::shared_ptr<ARPromise<TerrainAnchorResult>> AREarthManager::ResolveAnchorOnTerrainAsync(
    double latitude, double longitude, double altitudeAboveTerrain, const glm::quat& eunRotation) {
  auto promise = std::make_shared<ARPromise<TerrainAnchorResult>>();
  // Queued whatever the tracking state; the last field is the earliest time at which Update may
  // finish the request.
  requests_.push_back({promise, latitude, longitude, altitudeAboveTerrain, eunRotation,
                       GetWorld().GetClock().UnscaledTime() + Sim().terrainResolveSeconds});
  return promise;
}

void AREarthManager::FinishTerrain(TerrainRequest& request) {
  // A scripted result other than Success is passed on as it is, and no anchor is made.
  const TerrainAnchorState scripted = Sim().terrainResult;
  if (scripted != TerrainAnchorState::Success) {
    request.promise->Finish({scripted, {}});
    return;
  }
  // The ground height is the simulated device location's altitude, whatever the requested
  // coordinates: ground at 30 and a request for 2 above it place the anchor at 32.
  const double ground = Device::SimulatedLocation::Of(GetWorld()).altitude;
  ARAnchor* anchor = PlaceAnchor(request.latitude, request.longitude, ground + request.altitude, request.rotation);
  if (!anchor) {
    request.promise->Finish({TerrainAnchorState::ErrorInternal, {}});
    return;
  }
  request.promise->Finish({TerrainAnchorState::Success, anchor->Weak<ARAnchor>()});
}

ARAnchor* AREarthManager::AddGeospatialAnchor(double latitude, double longitude, double altitude,
                                              const glm::quat& eunRotation) {
  if (EarthTrackingState() != TrackingState::Tracking) return nullptr;
  return PlaceAnchor(latitude, longitude, altitude, eunRotation);
}

// Takes off the same error that CameraGeospatialPose adds, so an anchor placed at the reported
// camera position lands at the camera's true one while the error is unchanged. The error is read
// once, at placement, so an anchor made after more looking around lies closer to the true place.
// Gives null without an anchor manager or its origin.
ARAnchor* AREarthManager::PlaceAnchor(double latitude, double longitude, double altitude, const glm::quat& eunRotation) {
  ARAnchorManager* anchors = GetNode().GetComponent<ARAnchorManager>();
  ARSessionOrigin* origin = anchors ? anchors->Origin() : nullptr;
  if (!anchors || !origin) return nullptr;
  ARSimulation& ar = ARSimulation::Of(GetWorld());
  Pose session;
  session.position = ar.GeoToSession({latitude, longitude, altitude}) - ar.EunToSession(glm::quat(1, 0, 0, 0)) * PositionError();
  session.rotation = glm::normalize(Yaw(-YawError()) * ar.EunToSession(eunRotation));
  return anchors->AddAnchor(origin->SessionToWorld(session));
}

}  // namespace Mirvel::Platform::AR
