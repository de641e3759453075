/*
 * Simulates a location service and compass without any ticking: state is brought up to date when
 * somebody reads it. Status settles a pending start-up or a lost permission, and Advance moves the
 * device along its path from the elapsed unscaled time. The fix and compass getters build on these
 * two, so their results depend on when they are called. Of must have supplied the world first,
 * since clock and permission come from it.
 */
#include "platform/device/SimulatedLocation.h"

#include <cmath>
#include <numbers>

#include "engine/World.h"
#include "platform/permissions/IPermissionPlatform.h"

namespace Mirvel::Platform::Device {

namespace {
constexpr double kEarthRadius = 6378137.0;
constexpr double kRad = std::numbers::pi / 180.0;

// fmod keeps the sign of its input, so negative results are lifted by one turn: -370 becomes -10,
// then 350.
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  return d < 0 ? d + 360.0f : d;
}
}  // namespace

SimulatedLocation& SimulatedLocation::Of(Engine::World& world) {
  SimulatedLocation& location = world.Service<SimulatedLocation>();
  location.world_ = &world;
  return location;
}

double SimulatedLocation::Now() const { return world_ ? world_->GetClock().UnscaledTime() : 0.0; }

bool SimulatedLocation::PermissionGranted() const {
  // Without a world nothing can be granted, so a start-up then ends in Failed.
  if (!world_) return false;
  return Permissions::IPermissionPlatform::Granted(*world_, Permissions::kFineLocation);
}

void SimulatedLocation::Start(float desiredAccuracyMeters, float updateDistanceMeters) {
  desiredAccuracy_ = desiredAccuracyMeters;
  updateDistance_ = updateDistanceMeters;
  // Status is asked rather than status_ read, so a start-up that is already due, or a permission
  // just lost, is settled first. A service found Failed here starts afresh.
  const LocationServiceStatus now = Status();
  if (now == LocationServiceStatus::Running || now == LocationServiceStatus::Initializing) return;
  status_ = LocationServiceStatus::Initializing;
  startedAt_ = Now();
  // fix_ keeps its old values, but the first LastFix once running takes a new one however little
  // the device moved.
  hasFix_ = false;
}

void SimulatedLocation::Stop() { status_ = LocationServiceStatus::Stopped; }

LocationServiceStatus SimulatedLocation::Status() {
  // Permission and the location switch are judged at the first read after the delay, not at Start.
  // Started at 5.0 with a delay of 1.0, a read at 5.9 still gives Initializing and one at 6.0
  // decides.
  if (status_ == LocationServiceStatus::Initializing && startUpOutcome != StartUpOutcome::NeverFinish &&
      Now() - startedAt_ >= startUpDelaySeconds) {
    const bool runs = startUpOutcome == StartUpOutcome::Run && locationEnabled && PermissionGranted();
    status_ = runs ? LocationServiceStatus::Running : LocationServiceStatus::Failed;
  } else if (status_ == LocationServiceStatus::Running && (!locationEnabled || !PermissionGranted())) {
    // Failed is kept even if the permission returns; only another Start leads back to Running.
    status_ = LocationServiceStatus::Failed;
  }
  return status_;
}

LocationFix SimulatedLocation::LastFix() {
  // While the service is not running the previous fix is returned unchanged.
  if (Status() != LocationServiceStatus::Running) return fix_;
  const PathPoint here = Position();
  const double moved = hasFix_ ? DistanceMeters({fix_.latitude, fix_.longitude}, here) : 0.0;
  const bool sameReadings = fix_.altitude == altitude && fix_.horizontalAccuracy == horizontalAccuracy &&
                            fix_.verticalAccuracy == verticalAccuracy;
  // Distance is measured from the last fix, not the last read, so small steps add up: with an
  // update distance of 10, 4 m keeps the old fix and 12 m takes a new one. The test against 0
  // stops a device standing still from producing fixes when the update distance is 0. A changed
  // altitude or accuracy forces a new fix.
  if (hasFix_ && sameReadings && (moved <= 0.0 || moved < updateDistance_)) return fix_;
  hasFix_ = true;
  fix_ = {here.latitude, here.longitude, altitude, horizontalAccuracy, verticalAccuracy,
          world_ ? static_cast<double>(world_->GetClock().UnixMillisNow()) / 1000.0 : 0.0};
  return fix_;
}

CompassReading SimulatedLocation::Compass() {
  if (!compassEnabled_) return {};
  const float heading = TrueHeading();
  // A true heading of 5 with a declination of 10 gives -5, wrapped to 355.
  return {Wrap360(heading - magneticDeclination), heading, headingAccuracy,
          world_ ? static_cast<double>(world_->GetClock().UnixMillisNow()) / 1000.0 : 0.0};
}

void SimulatedLocation::SetPosition(double latitude, double longitude) {
  path_.clear();
  legEnds_.clear();
  position_ = {latitude, longitude};
}

// This does not end a path: while one is followed with facePath_ set, the next Advance replaces
// the heading.
void SimulatedLocation::SetHeading(float trueHeadingDegrees) { heading_ = Wrap360(trueHeadingDegrees); }

void SimulatedLocation::FollowPath(std::vector<PathPoint> points, double metresPerSecond, bool faceTravelDirection) {
  path_.clear();
  legEnds_.clear();
  if (points.empty()) return;
  // Written as a negation so that a NaN speed is caught as well.
  if (points.size() < 2 || !(metresPerSecond > 0)) {
    position_ = points.back();
    return;
  }
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Running totals, not leg lengths: legs of 100 m and 50 m store 100 and 150.
    total += DistanceMeters(points[i - 1], points[i]);
    legEnds_.push_back(total);
  }
  path_ = std::move(points);
  position_ = path_.front();
  pathStart_ = Now();
  speed_ = metresPerSecond;
  facePath_ = faceTravelDirection;
  // Turns the heading to the first leg at once, and ends a path whose points all coincide.
  Advance();
}

bool SimulatedLocation::IsFollowingPath() {
  Advance();
  return !path_.empty();
}

PathPoint SimulatedLocation::Position() {
  Advance();
  return position_;
}

float SimulatedLocation::TrueHeading() {
  Advance();
  return heading_;
}

void SimulatedLocation::Advance() {
  if (path_.empty()) return;
  const double walked = (Now() - pathStart_) * speed_;
  std::size_t leg = 0;
  while (leg < legEnds_.size() && legEnds_[leg] <= walked) ++leg;
  if (leg == legEnds_.size()) {
    // Arrived: stay at the end, facing the way the last leg went.
    if (facePath_) heading_ = static_cast<float>(BearingDegrees(path_[path_.size() - 2], path_.back()));
    position_ = path_.back();
    path_.clear();
    legEnds_.clear();
    return;
  }
  const PathPoint& from = path_[leg];
  const PathPoint& to = path_[leg + 1];
  // With leg ends 100 and 150 and 120 m walked, leg is 1, legStart 100 and f 20 / 50 = 0.4.
  const double legStart = leg == 0 ? 0.0 : legEnds_[leg - 1];
  const double length = legEnds_[leg] - legStart;
  const double f = length > 0 ? (walked - legStart) / length : 1.0;
  // Legs are a few hundred metres at most: straight in degrees is close enough.
  position_ = {from.latitude + (to.latitude - from.latitude) * f, from.longitude + (to.longitude - from.longitude) * f};
  if (facePath_ && length > 0) heading_ = static_cast<float>(BearingDegrees(from, to));
}

double SimulatedLocation::DistanceMeters(const PathPoint& a, const PathPoint& b) {
  const double dLat = (b.latitude - a.latitude) * kRad;
  const double dLon = (b.longitude - a.longitude) * kRad;
  // Haversine formula, which stays accurate for the short distances between fixes; one degree of
  // latitude comes to about 111319 m.
  const double s = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * std::atan2(std::sqrt(s), std::sqrt(1 - s)) * kEarthRadius;
}

double SimulatedLocation::BearingDegrees(const PathPoint& a, const PathPoint& b) {
  const double lat1 = a.latitude * kRad;
  const double lat2 = b.latitude * kRad;
  const double dLon = (b.longitude - a.longitude) * kRad;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  const double degrees = std::atan2(y, x) / kRad;
  // atan2 yields -180..180, so due west arrives as -90 and leaves as 270.
  return degrees < 0 ? degrees + 360.0 : degrees;
}

}  // namespace Mirvel::Platform::Device
