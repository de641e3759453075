/*
 * Holds helpers around a directions query: status names, cancelling through the handle's shared
 * state, and checks and distances on points whose x is latitude and y longitude, in degrees.
 */
#include "platform/map/Directions.h"

#include <cmath>

#include "engine/InputNesting.h"

namespace Mirvel::Platform::Map {

namespace {
constexpr double kEarthRadiusMeters = 6378137.0;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}  // namespace

const char* ToString(DirectionsStatus status) {
  switch (status) {
    case DirectionsStatus::Ok: return "Ok";
    case DirectionsStatus::NoRoute: return "NoRoute";
    case DirectionsStatus::InvalidQuery: return "InvalidQuery";
    case DirectionsStatus::Failed: return "Failed";
    case DirectionsStatus::InvalidAnswer: return "InvalidAnswer";
    case DirectionsStatus::Cancelled: return "Cancelled";
  }
  return "?";
}

void DirectionsRequestHandle::Cancel() {
  // Copies of a handle share this state, so a second Cancel through another copy also stops here.
  if (!state_ || state_->completed || state_->cancelled) return;
  state_->cancelled = true;
  state_->http.Cancel();
}

bool IsValidLatLon(const Vector2d& latLon) {
  return std::isfinite(latLon.x) && std::isfinite(latLon.y) && latLon.x >= -90.0 && latLon.x <= 90.0 &&
         latLon.y >= -180.0 && latLon.y <= 180.0;
}

double GreatCircleMeters(const Vector2d& a, const Vector2d& b) {
  const double dLat = (b.x - a.x) * kDegToRad;
  const double dLon = (b.y - a.y) * kDegToRad;
  const double s = std::sin(dLat / 2.0);
  const double t = std::sin(dLon / 2.0);
  const double h = s * s + std::cos(a.x * kDegToRad) * std::cos(b.x * kDegToRad) * t * t;
  // Rounding can lift h just above 1, where asin gives NaN, hence the cap. One degree of latitude
  // alone comes to about 111319 m.
  return 2.0 * kEarthRadiusMeters * std::asin(std::sqrt(std::fmin(1.0, h)));
}

bool JsonNestingWithin(std::string_view text, int limit) { return Engine::JsonNestingWithin(text, limit); }

}  // namespace Mirvel::Platform::Map
