// DirectionsController: the walking route from the user to the current
// station on the map. It asks the map kit's walking-directions service
// (Platform::Map::DirectionsServices of its world, taken when it wakes) for
// a route, skips targets more than 10 km away, and turns the answer into the
// route line (DirectionsLineRendererManager): the line starts exactly at the
// user's map position and ends exactly at the station whatever the service
// returned at the ends. It re-draws the line from the last answer at most
// once a second while the user moves; new queries come only from the map's
// trigger (MapController::DirectToCurrentStation, the 20 m rule).
//
// Guarantees: at most one user-to-station query is pending (a new one
// cancels the one before, whose Cancelled answer is ignored); answers are
// not drawn while AR is on or location is denied; a route's walking time
// goes to the duration label at the station when the scene has one.
//
// Per-tour routes: one line through the stations of each active tour, on
// request (MapController::CalculateWalkingRouteBetweenStations). A tour
// keeps one route: a new answer replaces the tour's old line and a new
// request cancels the tour's pending one; switching walking directions off
// removes them all (ClearWalkingRoutes).
//
// The scene builder sets mapController, walkingDirectionsLine (carrying the
// line manager), walkingRoutePrefab and, optionally, the distance text and
// the duration label.
// Thread rules: main thread only; answers arrive on the main thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "platform/map/Directions.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Data {
class TourRecord;
}
namespace Mirvel::Engine {
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Location {

class DirectionsLineRendererManager;
class DurationLabelManager;
class MapController;

class DirectionsController : public Engine::Component {
 public:
  using Vector2d = Platform::Map::Vector2d;

  static constexpr double kMaxQueryMeters = 10000.0;
  static constexpr double kRedrawIntervalSeconds = 1.0;
  static constexpr double kWalkingMetresPerSecond = 1.4;

  Engine::WeakPtr<MapController> mapController;
  Engine::WeakPtr<Engine::Node> walkingDirectionsLine;
  // One per-tour route line: its node or a child carries a line manager.
  Engine::Template walkingRoutePrefab;
  Engine::WeakPtr<Engine::Text> distanceToClosestVareVedodoText;
  Engine::WeakPtr<DurationLabelManager> durationLabel;
  // Taken from walkingDirectionsLine when it wakes, unless set.
  Engine::WeakPtr<DirectionsLineRendererManager> directionsLineRendererManager;

  bool isWaitingForDirectionsQuery = false;

  // Raised after a route was drawn.
  Engine::Event<> OnDirectionsQueryFinished;
  // For the app's log: a query is sent (first and last waypoint); a target
  // was too far to ask for.
  Engine::Event<const Vector2d&, const Vector2d&> OnDirectionsQueried;
  Engine::Event<double> OnDirectionsSkippedTooFar;
  // A new answer was drawn (not a redraw of the last one).
  Engine::Event<const Platform::Map::DirectionsRoute&> OnNewRouteDrawn;

  // Only with walking directions on, the first fix in, AR off and the
  // database loaded: the route from the map's user location to its current station.
  void QueryUserToClosestStationDirections();
  void QueryDirections(const std::vector<Vector2d>& waypoints);
  void OnDirectionsResponse(Platform::Map::DirectionsResponse response);
  void HandleDirectionsResponse();
  void CancelCurrentDirectionsQuery();

  void CreateWalkingRouteForSpecificTour(const Data::TourRecord& tour);
  void QueryStationsWalkingRoute(const std::string& tourID, std::vector<Vector2d> waypoints);
  void HandleStationsRouteDirectionsResponse(const std::string& tourID, Platform::Map::DirectionsResponse response);
  // Removes every per-tour route and cancels their pending queries.
  void ClearWalkingRoutes();
  // Removes the routes of tours not in the list.
  void KeepWalkingRoutesOf(const std::vector<std::string>& tourIDs);
  std::size_t WalkingRouteCount() const;
  Engine::Node* WalkingRouteOf(const std::string& tourID) const;

  const std::optional<Platform::Map::DirectionsResponse>& LastDirectionsResponse() const {
    return _lastDirectionsResponse;
  }
  bool HasPendingQuery() const { return !_queryRequest.IsCompleted(); }
  // Replaces the service taken at wake-up (tests).
  void SetDirectionsService(std::shared_ptr<Platform::Map::IDirectionsService> service) {
    _directions = std::move(service);
  }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct TourRoute {
    Engine::WeakPtr<Engine::Node> node;
    Platform::Map::DirectionsRequestHandle pending;
  };

  DirectionsLineRendererManager* LineManager();
  // A3; true when it drew.
  bool Draw();
  void HideRouteLabels();

  std::shared_ptr<Platform::Map::IDirectionsService> _directions;
  Platform::Map::DirectionsRequestHandle _queryRequest;
  std::optional<Platform::Map::DirectionsResponse> _lastDirectionsResponse;
  double _lastUpdateTime = 0.0;
  Vector2d _lastUserLocation{0.0, 0.0};
  std::map<std::string, TourRoute> walkingRoutes_;
};

}  // namespace Mirvel::Location
