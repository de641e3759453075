/*
 * Holds the scripted state of the simulated AR device: session state, camera pose, planes, markers
 * and camera image. Scenario calls just store data, and removals are queued, so that readers can
 * pick up the changes at their own update. Of must be the way in, since it binds the world that
 * the clock and the device location come from. Camera poses are measured from the anchor
 * BeginSessionSpace takes, and stay at the default device pose until then.
 */
#include "platform/ar/ARSimulation.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/World.h"
#include "platform/ar/XRCpuImage.h"
#include "platform/device/SimulatedLocation.h"

namespace Mirvel::Platform::AR {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;
constexpr int kDefaultImageWidth = 640;
constexpr int kDefaultImageHeight = 480;

glm::quat Yaw(float degrees) { return glm::angleAxis(static_cast<float>(degrees * kRad), glm::vec3(0, 1, 0)); }
}  // namespace

ARSimulation::ARSimulation() : ledger_(std::make_shared<internal::CpuImageLedger>()) {
  // A mid-grey picture until a test shows something, so frames always have an image.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(kDefaultImageWidth) * kDefaultImageHeight * 4, 128);
  // Every fourth byte is alpha, made opaque here.
  for (std::size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  ShowCameraImage(kDefaultImageWidth, kDefaultImageHeight, std::move(grey));
}

// The ledger is shared and can outlive the simulation, so its world pointer is cleared rather than
// left dangling.
ARSimulation::~ARSimulation() { ledger_->world = nullptr; }

ARSimulation& ARSimulation::Of(Engine::World& world) {
  ARSimulation& sim = world.Service<ARSimulation>();
  // The constructor gets no world, so it is bound on each access; before the first one, Now
  // returns 0 and nothing can be anchored.
  sim.world_ = &world;
  sim.ledger_->world = &world;
  return sim;
}

// Unscaled time, so pausing or slowing the game's time does not stretch install, initializing or
// detection delays.
double ARSimulation::Now() const { return world_ ? world_->GetClock().UnscaledTime() : 0.0; }

void ARSimulation::SetSessionState(ARSessionState state, NotTrackingReason reason) {
  // Stored ahead of the early return, so a new reason in an unchanged state is kept silently, and
  // listeners find the matching reason when the event is raised.
  notTrackingReason_ = state == ARSessionState::SessionTracking ? NotTrackingReason::None : reason;
  if (state == state_) return;
  state_ = state;
  OnSessionStateChanged.Raise(state);
}

void ARSimulation::LoseTracking(NotTrackingReason reason) {
  trackingLost_ = true;
  // A lost session needs a reason to show, so None is replaced. The state itself changes at the
  // session's next step.
  lostReason_ = reason == NotTrackingReason::None ? NotTrackingReason::InsufficientFeatures : reason;
}

void ARSimulation::RegainTracking() {
  trackingLost_ = false;
  lostReason_ = NotTrackingReason::None;
}

void ARSimulation::BeginSessionSpace() {
  // The first anchor stays for good: a restarted session finds planes and markers where they were.
  if (anchored_ || !world_) return;
  Device::SimulatedLocation& location = Device::SimulatedLocation::Of(*world_);
  const Device::PathPoint at = location.Position();
  anchorLatitude_ = at.latitude;
  anchorLongitude_ = at.longitude;
  anchorHeading_ = location.TrueHeading();
  anchored_ = true;
}

Pose ARSimulation::DevicePose() const {
  if (!anchored_ || !world_) return {};
  Device::SimulatedLocation& location = Device::SimulatedLocation::Of(*world_);
  const Device::PathPoint now = location.Position();
  const Device::PathPoint anchor{anchorLatitude_, anchorLongitude_};
  const double metres = Device::SimulatedLocation::DistanceMeters(anchor, now);
  const double bearing = Device::SimulatedLocation::BearingDegrees(anchor, now) * kRad;
  // A bearing runs clockwise from north, hence sine for east and cosine for north.
  const double east = metres * std::sin(bearing);
  const double north = metres * std::cos(bearing);
  // Session +Z is the heading the device had when the session space began.
  const double h0 = anchorHeading_ * kRad;
  Pose pose;
  // Turns the offset into the starting heading's frame. Having started facing east (90 degrees),
  // 10 m east gives (0, 0, 10), straight ahead, and 10 m north gives (-10, 0, 0), to the left.
  // Height is always 0 here; cameraOffset supplies it.
  pose.position = glm::vec3(static_cast<float>(east * std::cos(h0) - north * std::sin(h0)), 0.0f,
                            static_cast<float>(east * std::sin(h0) + north * std::cos(h0)));
  // No wrapping is needed: from 350 to 10 degrees the difference is -340, the same rotation as 20.
  pose.rotation = Yaw(location.TrueHeading() - anchorHeading_);
  return pose;
}

void ARSimulation::SetCameraPose(const Pose& sessionPose) {
  followDevice = false;
  manualCameraPose_ = sessionPose;
}

Pose ARSimulation::CameraPose() const {
  if (!followDevice) return manualCameraPose_;
  // The offset is applied in the device's frame, so it turns with the device. A manual pose
  // ignores it.
  return cameraOffset.In(DevicePose());
}

Pose ARSimulation::InFrontOfCamera(float metres) const {
  const Pose camera = CameraPose();
  Pose pose;
  pose.position = camera.position + camera.Forward() * metres;
  // +Y towards the camera, +Z along the camera's up, so the picture reads upright.
  const glm::vec3 up = -camera.Forward();
  const glm::vec3 forward = camera.Up();
  // This order keeps the axes right-handed, which quat_cast needs to yield a rotation. A camera
  // looking along +Z with +Y up gives right = (1, 0, 0).
  const glm::vec3 right = glm::cross(up, forward);
  pose.rotation = glm::normalize(glm::quat_cast(glm::mat3(right, up, forward)));
  return pose;
}

TrackableId ARSimulation::AddPlane(SimulatedPlane plane) {
  const TrackableId id = NewTrackableId();
  // Versions start at 1 and grow with each update, so a reader that begins at 0 sees a new plane
  // as changed.
  planes_[id] = PlaneEntry{std::move(plane), 1};
  return id;
}

TrackableId ARSimulation::AddFloorBelowCamera(float metresBelow, glm::vec2 size, double afterSeconds) {
  const Pose camera = CameraPose();
  SimulatedPlane floor;
  // Straight down in session space whatever the camera's tilt: a camera at height 1.5 with
  // metresBelow 1.2 puts the floor at 0.3. It stays there when the camera moves on.
  floor.pose.position = camera.position - glm::vec3(0.0f, metresBelow, 0.0f);
  // Level, turned with the camera's heading only.
  const glm::vec3 f = camera.Forward();
  const float yaw = std::atan2(f.x, f.z);
  floor.pose.rotation = glm::angleAxis(yaw, glm::vec3(0, 1, 0));
  floor.boundary = RectangleBoundary(size);
  floor.classification = PlaneClassification::Floor;
  floor.detectableFrom = Now() + afterSeconds;
  return AddPlane(std::move(floor));
}

TrackableId ARSimulation::AddWallInFront(float metres, glm::vec2 size, double afterSeconds) {
  const Pose camera = CameraPose();
  glm::vec3 f = camera.Forward();
  f.y = 0.0f;
  // A camera looking straight up or down has no horizontal direction, and normalizing a zero
  // vector would give NaN, so the wall goes towards +Z.
  if (glm::dot(f, f) < 1e-8f) f = glm::vec3(0, 0, 1);
  f = glm::normalize(f);
  SimulatedPlane wall;
  wall.pose.position = camera.position + f * metres;
  // +Y (the normal) towards the camera, +Z straight up: the boundary's y runs up the wall.
  const glm::vec3 up = -f;
  const glm::vec3 forward(0, 1, 0);
  wall.pose.rotation = glm::normalize(glm::quat_cast(glm::mat3(glm::cross(up, forward), up, forward)));
  wall.boundary = RectangleBoundary(size);
  wall.classification = PlaneClassification::Wall;
  wall.detectableFrom = Now() + afterSeconds;
  return AddPlane(std::move(wall));
}

bool ARSimulation::UpdatePlane(TrackableId id, SimulatedPlane plane) {
  auto it = planes_.find(id);
  if (it == planes_.end()) return false;
  // Replaces the whole plane, detectableFrom included; carry the old value over to keep a delay.
  it->second.plane = std::move(plane);
  ++it->second.version;
  return true;
}

bool ARSimulation::RemovePlane(TrackableId id, TrackableId subsumedBy) {
  // An unknown id records nothing, so removing a plane twice keeps the first subsumedBy.
  if (planes_.erase(id) == 0) return false;
  removedPlanes_[id] = subsumedBy;
  return true;
}

const SimulatedPlane* ARSimulation::FindPlane(TrackableId id) const {
  auto it = planes_.find(id);
  // Points into the map: it stays valid while other planes come and go, sees updates in place, and
  // dangles once this plane is removed.
  return it == planes_.end() ? nullptr : &it->second.plane;
}

std::vector<glm::vec2> ARSimulation::RectangleBoundary(glm::vec2 size) {
  // A size of (4, 2) gives corners at x = -2 or 2 and y = -1 or 1.
  const glm::vec2 h = size * 0.5f;
  // Counter-clockwise seen from +Y looking down: x right, z (boundary y) away.
  return {{-h.x, -h.y}, {-h.x, h.y}, {h.x, h.y}, {h.x, -h.y}};
}

void ARSimulation::ShowMarker(const std::string& referenceName, const Pose& sessionPose, int pendingFrames) {
  SimulatedMarker& marker = markers_[referenceName];
  const bool isNew = marker.referenceName.empty();
  marker.referenceName = referenceName;
  marker.pose = sessionPose;
  marker.inView = true;
  // Moving or re-showing a known marker does not restart its pending phase; one that was removed
  // counts as new.
  if (isNew) marker.pendingFrames = pendingFrames;
  // Cancels a removal that is still queued, or the marker would be reported gone while in view.
  std::erase(removedMarkers_, referenceName);
}

void ARSimulation::HideMarker(const std::string& referenceName) {
  auto it = markers_.find(referenceName);
  if (it != markers_.end()) it->second.inView = false;
}

void ARSimulation::RemoveMarker(const std::string& referenceName) {
  // Queued only if it existed, so unknown names report no removal.
  if (markers_.erase(referenceName) != 0) removedMarkers_.push_back(referenceName);
}

bool ARSimulation::ShowCameraImage(int width, int height, std::vector<std::uint8_t> rgba) {
  // Checked before anything is stored, so a refusal leaves image and version as they were. 640 x
  // 480 needs 1,228,800 bytes.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return false;
  imageWidth_ = width;
  imageHeight_ = height;
  // A fresh buffer each time: whoever still holds the previous pixels keeps them unchanged.
  imagePixels_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba));
  ++imageVersion_;
  return true;
}

int ARSimulation::AcquiredCpuImageCount() const { return ledger_->open; }

}  // namespace Mirvel::Platform::AR
