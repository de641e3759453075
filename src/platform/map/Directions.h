// Directions: the map kit's walking-directions service as the app calls it.
// A query is a list of at least two waypoints (latitude/longitude) with the
// walking profile and, optionally, turn-by-turn steps; the answer carries
// routes, each with its geometry (latitude/longitude points in order, the
// first at the first waypoint's end of the route) and its length in metres.
//
// Two services keep this contract: GraphDirectionsService (our embedded
// default, routing on the walkway graph the project ships) and
// RouteApiDirectionsService (an HTTP client of the route API that open
// routing engines serve). DirectionsServices gives each world the one it uses.
//
// Contract of IDirectionsService::Query:
// - `done` runs exactly once, on the main thread, in a later frame (never
//   inside Query): with the routes, a failure status, or Cancelled.
// - Cancelling a pending query makes its answer Cancelled (no routes), even
//   when the route had been found but not yet delivered.
// - Every route delivered holds at least two points, each a finite latitude
//   in -90..90 and longitude in -180..180, and a finite, non-negative distance.
// - A service that goes away with its world calls nothing more.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/map/Vector2d.h"
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Platform::Map {

enum class DirectionsProfile { Walking };

struct DirectionsQuery {
  std::vector<Vector2d> waypoints;
  DirectionsProfile profile = DirectionsProfile::Walking;
  bool steps = false;
};

struct DirectionsRoute {
  std::vector<Vector2d> geometry;
  double distance = 0.0;  // metres
};

enum class DirectionsStatus {
  Ok,              // at least one route
  NoRoute,         // the service found none
  InvalidQuery,    // fewer than two waypoints, or one out of range; nothing asked
  Failed,          // the service could not be reached or answered an error
  InvalidAnswer,   // the answer broke the format or its bounds
  Cancelled,
};

const char* ToString(DirectionsStatus status);

struct DirectionsResponse {
  DirectionsStatus status = DirectionsStatus::Failed;
  std::vector<DirectionsRoute> routes;

  bool HasRoute() const { return status == DirectionsStatus::Ok && !routes.empty(); }
};

using DirectionsCallback = std::function<void(DirectionsResponse)>;

namespace internal {
// What a handle and the service's delivery share (main thread only).
struct DirectionsRequestState {
  bool completed = false;
  bool cancelled = false;
  Net::HttpRequestHandle http;
};
}  // namespace internal

// The caller's hold on a pending query. Copies name the same query.
class [[nodiscard]] DirectionsRequestHandle {
 public:
  DirectionsRequestHandle() = default;
  explicit DirectionsRequestHandle(std::shared_ptr<internal::DirectionsRequestState> state)
      : state_(std::move(state)) {}

  // The answer ran (an empty handle counts as completed).
  bool IsCompleted() const { return !state_ || state_->completed; }
  // Makes a pending query's answer Cancelled; does nothing once completed.
  void Cancel();
  bool IsSet() const { return state_ != nullptr; }

 private:
  std::shared_ptr<internal::DirectionsRequestState> state_;
};

class IDirectionsService {
 public:
  virtual ~IDirectionsService() = default;
  virtual DirectionsRequestHandle Query(DirectionsQuery query, DirectionsCallback done) = 0;
};

// A waypoint the services accept: finite, latitude -90..90, longitude -180..180.
bool IsValidLatLon(const Vector2d& latLon);
// Great-circle distance in metres (haversine, earth radius 6378137 m).
double GreatCircleMeters(const Vector2d& a, const Vector2d& b);
// Whether JSON text nests arrays and objects at most `limit` deep (checked
// before parsing outside input, so a hostile text cannot exhaust the stack).
bool JsonNestingWithin(std::string_view text, int limit);

}  // namespace Mirvel::Platform::Map
