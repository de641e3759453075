// ARSimulation's frame against the globe: the inverse pair of the walking
// maths DevicePose uses (great-circle distance and bearing from the point
// session space began at), so a place converted either way comes back to
// the millimetre within a city.
#include <cmath>
#include <numbers>

#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/SimulatedLocation.h"

namespace Mirvel::Platform::AR {

namespace {
// Both directions need the same radius as SimulatedLocation::DistanceMeters; a different one here
// would scale every round trip.
constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kEarthRadius = 6378137.0;

// A positive angle turns +Z towards +X, the sense of a compass heading in an east-up-north frame:
// Yaw(90) takes (0, 0, 1) to (1, 0, 0), which is east.
glm::quat Yaw(double degrees) { return glm::angleAxis(static_cast<float>(degrees * kRad), glm::vec3(0, 1, 0)); }
}  // namespace

// Without a world the stored anchor is returned with altitude 0. With one, altitude is read live
// even after anchoring, while latitude, longitude and heading stay at the anchor; before anchoring
// they follow the device's current position.
void ARSimulation::GeoOrigin(double& latitude, double& longitude, double& heading, double& altitude) const {
  latitude = anchorLatitude_;
  longitude = anchorLongitude_;
  heading = anchorHeading_;
  altitude = 0.0;
  if (!world_) return;
  Device::SimulatedLocation& location = Device::SimulatedLocation::Of(*world_);
  altitude = location.altitude;
  if (anchored_) return;
  latitude = location.Position().latitude;
  longitude = location.Position().longitude;
  heading = location.TrueHeading();
}

ARSimulation::GeoPoint ARSimulation::SessionToGeo(const glm::vec3& p) const {
  double lat0 = 0, lon0 = 0, h0 = 0, alt0 = 0;
  GeoOrigin(lat0, lon0, h0, alt0);
  // Session to EUN: turn by the heading session space began with.
  const glm::vec3 eun = Yaw(h0) * p;
  const double distance = std::hypot(static_cast<double>(eun.x), static_cast<double>(eun.z));
  // East comes first and north second, so the angle runs clockwise from north. A point at the
  // origin gives 0, which is harmless because the distance is 0 too.
  const double bearing = std::atan2(static_cast<double>(eun.x), static_cast<double>(eun.z));
  const double lat1 = lat0 * kRad;
  const double lon1 = lon0 * kRad;
  const double d = distance / kEarthRadius;
  // Destination point on a sphere, with d the angle travelled. From latitude 0, longitude 0 with
  // heading 90, p = (0, 0, 100) gives d of about 0.0000157 rad, so the result is about 0.0009
  // degrees east.
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
  const double lon2 =
      lon1 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
  return {lat2 / kRad, lon2 / kRad, alt0 + p.y};
}

// The offset is worked out in double and narrowed to float only once it is a small local vector;
// degrees held in a float would lose metres.
glm::vec3 ARSimulation::GeoToSession(const GeoPoint& geo) const {
  double lat0 = 0, lon0 = 0, h0 = 0, alt0 = 0;
  GeoOrigin(lat0, lon0, h0, alt0);
  const Device::PathPoint from{lat0, lon0};
  const Device::PathPoint to{geo.latitude, geo.longitude};
  const double metres = Device::SimulatedLocation::DistanceMeters(from, to);
  const double bearing = Device::SimulatedLocation::BearingDegrees(from, to) * kRad;
  const glm::vec3 eun(static_cast<float>(metres * std::sin(bearing)), static_cast<float>(geo.altitude - alt0),
                      static_cast<float>(metres * std::cos(bearing)));
  return Yaw(-h0) * eun;
}

glm::quat ARSimulation::SessionToEun(const glm::quat& r) const {
  double lat0 = 0, lon0 = 0, h0 = 0, alt0 = 0;
  GeoOrigin(lat0, lon0, h0, alt0);
  // The yaw multiplies from the left because it changes the reference frame, not the object's own
  // axes. Normalizing keeps rounding from building up over repeated conversions.
  return glm::normalize(Yaw(h0) * r);
}

glm::quat ARSimulation::EunToSession(const glm::quat& r) const {
  double lat0 = 0, lon0 = 0, h0 = 0, alt0 = 0;
  GeoOrigin(lat0, lon0, h0, alt0);
  return glm::normalize(Yaw(-h0) * r);
}

}  // namespace Mirvel::Platform::AR
