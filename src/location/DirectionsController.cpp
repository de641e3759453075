/*
 * Gets walking routes from the directions service and lays them on the map, in two separate flows.
 * For the user's route, the answer to a query from the user to the current station is stored, and
 * Draw builds the line, distance text and duration label from it; Update calls Draw again on that
 * stored answer as the user moves. For tours, routes are kept per tour ID, each entry holding its
 * pending request and the node built from a prefab. Answers arrive through weak handles, so one
 * that comes after this component is gone is dropped. Awake fetches the service, so it has to run
 * before queries can be sent.
 */
#include "location/DirectionsController.h"

#include <algorithm>

#include "data/DatabaseManager.h"
#include "data/TourRecord.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IARSwitch.h"
#include "frame/Logger.h"
#include "location/CurrentLocationManager.h"
#include "location/DirectionsLineRendererManager.h"
#include "location/DurationLabelManager.h"
#include "location/MapController.h"
#include "platform/map/DirectionsServices.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

using Platform::Map::DirectionsQuery;
using Platform::Map::DirectionsResponse;
using Platform::Map::DirectionsStatus;

namespace {

bool UseMapDirections() {
  auto settings = General::ActiveProjectConfiguration::Current();
  return settings && settings->useMapDirections;
}

// With no switch registered, AR counts as off and the map route is still queried and drawn.
bool IsAROn() {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

CurrentLocationManager* LocationManager() {
  return CurrentLocationManager::isInstantiated() ? CurrentLocationManager::Instance() : nullptr;
}

IStationMarker* ActiveMarker() {
  CurrentLocationManager* location = LocationManager();
  return location ? location->activeStationMarker.Get() : nullptr;
}

}  // namespace

void DirectionsController::Awake() {
  if (!directionsLineRendererManager.Get())
    if (Engine::Node* line = walkingDirectionsLine.Get())
      if (auto* manager = line->GetComponentInChildren<DirectionsLineRendererManager>(true))
        directionsLineRendererManager = manager->Weak<DirectionsLineRendererManager>();
  if (!_directions) _directions = Platform::Map::DirectionsServices::Of(GetWorld()).Service();
}

void DirectionsController::OnDestroy() {
  _queryRequest.Cancel();
  for (auto& [id, route] : walkingRoutes_) route.pending.Cancel();
}

DirectionsLineRendererManager* DirectionsController::LineManager() { return directionsLineRendererManager.Get(); }

// When a condition fails, this returns without touching the route already drawn or the waiting
// flag.
void DirectionsController::QueryUserToClosestStationDirections() {
  if (!UseMapDirections()) return;
  CurrentLocationManager* location = LocationManager();
  if (!location || !location->isGPSInitialized || IsAROn()) return;
  MapController* map = mapController.Get();
  Data::DatabaseManager* database = map && map->databaseManager ? map->databaseManager() : nullptr;
  if (!map || !database || !database->isLoaded()) return;
  QueryDirections({map->userLocation, map->currentStationVector2d});
}

void DirectionsController::HideRouteLabels() {
  if (IStationMarker* marker = ActiveMarker()) marker->ShowMarkerDuration(false);
  if (DurationLabelManager* label = durationLabel.Get()) label->GetNode().SetActive(false);
}

void DirectionsController::QueryDirections(const std::vector<Vector2d>& waypoints) {
  if (waypoints.size() < 2) return;
  // In each waypoint x is the latitude and y the longitude. The distance is the straight line
  // between the first and last points, so points in between don't count towards the limit.
  const double d = CurrentLocationManager::GeoDistance(waypoints.front().x, waypoints.front().y, waypoints.back().x,
                                                       waypoints.back().y);
  // A distance exactly at the limit is still queried. Beyond it no request is sent, and listeners
  // get the measured metres instead.
  if (d > kMaxQueryMeters) {
    HideRouteLabels();
    if (DirectionsLineRendererManager* line = LineManager()) line->ClearWaypointsAndLines();
    if (Engine::Node* node = walkingDirectionsLine.Get()) node->SetActive(false);
    OnDirectionsSkippedTooFar.Raise(d);
    return;
  }
  if (IStationMarker* marker = ActiveMarker()) marker->ShowMarkerDuration(true);
  General::Logger::LogToUI(General::Logger::LogType::Logic, "Querying walking directions (from " +
                                                                waypoints[0].ToString() + " to " +
                                                                waypoints[1].ToString() + ") ...");
  isWaitingForDirectionsQuery = true;
  DirectionsQuery query;
  query.waypoints = waypoints;
  query.profile = Platform::Map::DirectionsProfile::Walking;
  query.steps = true;
  // At most one user-to-station query: the one still pending gives way.
  if (!_queryRequest.IsCompleted()) _queryRequest.Cancel();
  // Raised before the service is checked, so listeners hear of the query even when there is no
  // service; the waiting flag then drops again at once.
  OnDirectionsQueried.Raise(waypoints.front(), waypoints.back());
  if (!_directions) {
    isWaitingForDirectionsQuery = false;
    return;
  }
  _queryRequest = _directions->Query(std::move(query), [self = Weak<DirectionsController>()](DirectionsResponse r) {
    if (DirectionsController* c = self.Get()) c->OnDirectionsResponse(std::move(r));
  });
}

void DirectionsController::OnDirectionsResponse(DirectionsResponse response) {
  // A replaced query: its successor is pending and decides.
  if (response.status == DirectionsStatus::Cancelled) return;
  // An answer without a route also replaces the stored one. Draw then refuses it, and later
  // updates have nothing to redraw until a query succeeds.
  _lastDirectionsResponse = std::move(response);
  // True from Draw means that the answer had a route and that this component outlived the
  // handlers, so members may be used here.
  if (Draw()) OnNewRouteDrawn.Raise(_lastDirectionsResponse->routes.front());
}

// Ignoring the result keeps OnNewRouteDrawn for fresh answers; OnDirectionsQueryFinished is raised
// inside Draw, so a redraw raises it too.
void DirectionsController::HandleDirectionsResponse() { Draw(); }

bool DirectionsController::Draw() {
  CurrentLocationManager* location = LocationManager();
  MapController* map = mapController.Get();
  // A refusal clears the waiting flag but leaves whatever is already on the map.
  if (IsAROn() || (location && location->IsLocationPermissionDenied()) || !_lastDirectionsResponse ||
      !_lastDirectionsResponse->HasRoute() || !map) {
    isWaitingForDirectionsQuery = false;
    return false;
  }
  if (Engine::Node* node = walkingDirectionsLine.Get()) node->SetActive(true);
  DirectionsLineRendererManager* line = LineManager();
  const Platform::Map::DirectionsRoute& route = _lastDirectionsResponse->routes.front();
  const Platform::Map::MapView* view = map->map.Get();
  if (line) {
    line->waypointsGeoLocations.clear();
    line->convertedGeoLocations.clear();
    const std::size_t n = route.geometry.size();
    line->SetLineRendererPositionCount(static_cast<int>(n));
    // With five points, index 0 takes the user's position, 4 the station's, and 1 to 3 keep the
    // service's geometry. With a single point the user's position wins, as i == 0 is tested first.
    // Both lists grow once per pass, so index i means the same point in them and in the renderer.
    for (std::size_t i = 0; i < n; ++i) {
      // The line starts at the user and ends at the station, exactly.
      const Vector2d point = i == 0 ? map->userLocation : (i == n - 1 ? map->currentStationVector2d : route.geometry[i]);
      if (view) line->SetLineRendererPositionSingular(static_cast<int>(i), view->GeoToWorldPosition(point, true));
      line->waypointsGeoLocations.push_back(point);
      line->convertedGeoLocations.emplace_back(0.0f);
    }
    line->ForceRedraw();
  }
  // This is the length from the stored answer, so it stays the same while redraws move the start
  // of the line.
  if (Engine::Text* text = distanceToClosestVareVedodoText.Get())
    text->SetText(CurrentLocationManager::FormatDistance(route.distance));
  if (DurationLabelManager* label = durationLabel.Get()) {
    label->durationLabelAnchorGeoLocation = map->currentStationVector2d;
    // Metres divided by metres per second give seconds: 600 m at 1.5 m/s would be 400 s.
    label->SetDurationText(static_cast<float>(route.distance / kWalkingMetresPerSecond));
    label->GetNode().SetActive(true);
  }
  // Cleared before the event, because a handler may start a new query that sets the flag again;
  // clearing it afterwards would wipe that out.
  isWaitingForDirectionsQuery = false;
  // A handler may destroy us: nothing after it.
  auto self = Weak<DirectionsController>();
  OnDirectionsQueryFinished.Raise();
  // False when a handler destroyed this component, which keeps the caller from reading its
  // members.
  return self.Get() != nullptr;
}

// A cancelled answer returns before Draw, so the flag has to be cleared here. The stored route
// stays and still follows the user.
void DirectionsController::CancelCurrentDirectionsQuery() {
  _queryRequest.Cancel();
  isWaitingForDirectionsQuery = false;
}

void DirectionsController::Update() {
  MapController* map = mapController.Get();
  if (!map) return;
  if (IsAROn() && map->isMiniMapVisible && !map->isMiniMapVisible()) return;
  const double now = GetWorld().GetClock().Time();
  // A redraw needs both a changed position and more than the interval since the last one. A move
  // within the interval isn't lost: _lastUserLocation keeps its old value, so the first update
  // after the interval still sees the difference.
  if (now - _lastUpdateTime <= kRedrawIntervalSeconds || map->userLocation == _lastUserLocation) return;
  _lastUpdateTime = now;
  _lastUserLocation = map->userLocation;
  // The line follows the user without a new query.
  if (_lastDirectionsResponse) HandleDirectionsResponse();
}

// ---- per-tour routes ----

void DirectionsController::CreateWalkingRouteForSpecificTour(const Data::TourRecord& tour) {
  CurrentLocationManager* location = LocationManager();
  if (location && location->IsLocationPermissionDenied()) return;
  std::vector<Vector2d> waypoints;
  // Null stations are skipped and the others keep the tour's order. If fewer than two remain, no
  // request is sent.
  for (const auto& station : tour.stations)
    if (station) waypoints.emplace_back(station->latitude, station->longitude);
  QueryStationsWalkingRoute(tour.tourID.Text(), std::move(waypoints));
}

void DirectionsController::QueryStationsWalkingRoute(const std::string& tourID, std::vector<Vector2d> waypoints) {
  if (!UseMapDirections() || !_directions || waypoints.size() < 2) return;
  // This creates the entry before any answer exists, so an entry alone doesn't mean that the tour
  // has a route node.
  TourRoute& route = walkingRoutes_[tourID];
  // One route per tour: a newer request replaces the pending one.
  route.pending.Cancel();
  DirectionsQuery query;
  query.waypoints = std::move(waypoints);
  query.steps = true;
  route.pending = _directions->Query(std::move(query), [self = Weak<DirectionsController>(), tourID](DirectionsResponse r) {
    if (DirectionsController* c = self.Get()) c->HandleStationsRouteDirectionsResponse(tourID, std::move(r));
  });
}

void DirectionsController::HandleStationsRouteDirectionsResponse(const std::string& tourID, DirectionsResponse response) {
  // The earlier node is replaced only once a route, a parent and a prefab are all there; until
  // then it stays on the map.
  if (!response.HasRoute()) return;
  MapController* map = mapController.Get();
  Engine::Node* parent = map ? map->mapParent.Get() : nullptr;
  if (!parent || !walkingRoutePrefab.build) return;
  TourRoute& entry = walkingRoutes_[tourID];
  if (Engine::Node* old = entry.node.Get()) GetWorld().Destroy(old);
  Engine::Node* copy = GetWorld().Instantiate(walkingRoutePrefab, parent);
  copy->SetActive(true);
  entry.node = copy->Weak();
  const Platform::Map::DirectionsRoute& route = response.routes.front();
  Engine::Log::Info("<color=purple>Number of waypoints: " + std::to_string(route.geometry.size()) + "</color>");
  auto* line = copy->GetComponentInChildren<DirectionsLineRendererManager>(true);
  const Platform::Map::MapView* view = map->map.Get();
  if (line) {
    line->SetLineRendererPositionCount(static_cast<int>(route.geometry.size()));
    // Unlike the user's route, the end points stay as the service returned them.
    for (std::size_t i = 0; i < route.geometry.size(); ++i) {
      if (view) line->SetLineRendererPositionSingular(static_cast<int>(i), view->GeoToWorldPosition(route.geometry[i], true));
      line->waypointsGeoLocations.push_back(route.geometry[i]);
      line->convertedGeoLocations.emplace_back(0.0f);
    }
  }
  // Re-activated, so that its line manager starts drawing.
  copy->SetActive(false);
  copy->SetActive(true);
}

// An empty list matches no tour ID, so each route is removed.
void DirectionsController::ClearWalkingRoutes() { KeepWalkingRoutesOf({}); }

// With routes A, B and C and only B in the list, A and C are cancelled, destroyed and erased,
// while B keeps its node and any pending request.
void DirectionsController::KeepWalkingRoutesOf(const std::vector<std::string>& tourIDs) {
  for (auto it = walkingRoutes_.begin(); it != walkingRoutes_.end();) {
    if (std::find(tourIDs.begin(), tourIDs.end(), it->first) != tourIDs.end()) {
      ++it;
      continue;
    }
    // Cancelled before the erase, since an answer handled later would create the entry and its
    // node again.
    it->second.pending.Cancel();
    if (Engine::Node* node = it->second.node.Get()) GetWorld().Destroy(node);
    // Erasing invalidates the iterator, so the loop goes on from the one returned.
    it = walkingRoutes_.erase(it);
  }
}

// Counts nodes, not entries: tours still waiting for an answer and nodes being destroyed are left
// out.
std::size_t DirectionsController::WalkingRouteCount() const {
  std::size_t n = 0;
  for (const auto& [id, route] : walkingRoutes_)
    if (Engine::Node* node = route.node.Get(); node && !node->IsDestroying()) ++n;
  return n;
}

// Null for an unknown tour, for one without a node yet and for a node being destroyed. The lookup
// uses find, so asking doesn't add an entry.
Engine::Node* DirectionsController::WalkingRouteOf(const std::string& tourID) const {
  auto it = walkingRoutes_.find(tourID);
  Engine::Node* node = it == walkingRoutes_.end() ? nullptr : it->second.node.Get();
  return node && !node->IsDestroying() ? node : nullptr;
}

}  // namespace Mirvel::Location
