/*
 * Turns waypoints into a walking-route request and the server's GeoJSON answer into routes. Query
 * turns down bad waypoints itself; otherwise it sends the address built by RouteUrl, and the HTTP
 * callback hands the body to ParseAnswer, which reads the routes one by one through ReadRoute.
 * Both ways end in the caller's callback with a status. The request state shared by handle and
 * callback carries cancellation, and alive_ ties pending work to the service's lifetime.
 */
#include "platform/map/RouteApiDirectionsService.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/World.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Platform::Map {

namespace {

using Json = nlohmann::json;
constexpr int kMaxNesting = 32;

// Seven decimals (about a centimetre), in the invariant format.
std::string Coordinate(double value) {
  // A valid longitude needs at most 12 characters ("-180.0000000"), so the buffer has ample room.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 7);
  return std::string(buffer, end.ptr);
}

// On false, out may be partly filled; ParseAnswer then drops it together with the routes read
// before it.
bool ReadRoute(const Json& r, DirectionsRoute& out) {
  if (!r.is_object()) return false;
  const auto distance = r.find("distance");
  if (distance == r.end() || !distance->is_number()) return false;
  out.distance = distance->get<double>();
  if (!std::isfinite(out.distance) || out.distance < 0.0 || out.distance > RouteApiDirectionsService::kMaxRouteMeters)
    return false;
  const auto geometry = r.find("geometry");
  if (geometry == r.end() || !geometry->is_object()) return false;
  const auto type = geometry->find("type");
  // A type that is not a string also compares unequal, so it needs no check of its own.
  if (type == geometry->end() || *type != "LineString") return false;
  const auto coordinates = geometry->find("coordinates");
  if (coordinates == geometry->end() || !coordinates->is_array() || coordinates->size() < 2 ||
      coordinates->size() > RouteApiDirectionsService::kMaxRoutePoints)
    return false;
  // The size was bounded just above, so an answer cannot force a huge reservation here.
  out.geometry.reserve(coordinates->size());
  for (const Json& p : *coordinates) {
    if (!p.is_array() || p.size() < 2 || p.size() > 3 || !p[0].is_number() || !p[1].is_number()) return false;
    // GeoJSON puts longitude first, Vector2d latitude first: [16.37, 48.21] becomes {48.21,
    // 16.37}. A third number, the altitude, is ignored.
    const Vector2d latLon{p[1].get<double>(), p[0].get<double>()};
    if (!IsValidLatLon(latLon)) return false;
    out.geometry.push_back(latLon);
  }
  return true;
}

}  // namespace

RouteApiDirectionsService::RouteApiDirectionsService(Engine::World& world, std::string baseUrl)
    : world_(world), baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// Clears the flag that posted answers test before they call back.
RouteApiDirectionsService::~RouteApiDirectionsService() { alive_->alive.store(false); }

std::string RouteApiDirectionsService::RouteUrl(const DirectionsQuery& query) const {
  std::string url = baseUrl_ + "/route/v1/" + walkingProfile + "/";
  for (std::size_t i = 0; i < query.waypoints.size(); ++i) {
    if (i > 0) url += ';';
    // Swapped back to the server's order: y is the longitude and goes first.
    url += Coordinate(query.waypoints[i].y) + "," + Coordinate(query.waypoints[i].x);
  }
  url += "?overview=full&geometries=geojson&steps=";
  url += query.steps ? "true" : "false";
  return url;
}

DirectionsResponse RouteApiDirectionsService::ParseAnswer(const std::string& body) {
  DirectionsResponse response;
  // The default for the early returns below; only a recognised code or a fully read list of routes
  // replaces it.
  response.status = DirectionsStatus::InvalidAnswer;
  // Both limits are tested before parsing, so an oversized or deeply nested body never reaches the
  // parser.
  if (body.size() > kMaxAnswerBytes || !JsonNestingWithin(body, kMaxNesting)) return response;
  const Json root = Json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return response;
  const auto code = root.find("code");
  if (code == root.end() || !code->is_string()) return response;
  if (*code == "NoRoute" || *code == "NoSegment") {
    response.status = DirectionsStatus::NoRoute;
    return response;
  }
  if (*code != "Ok") {
    response.status = DirectionsStatus::Failed;
    return response;
  }
  const auto routes = root.find("routes");
  if (routes == root.end() || !routes->is_array() || routes->size() > kMaxRoutes) return response;
  std::vector<DirectionsRoute> read;
  for (const Json& r : *routes) {
    DirectionsRoute route;
    // One bad route rejects the whole answer, even when earlier routes were read well.
    if (!ReadRoute(r, route)) return response;
    read.push_back(std::move(route));
  }
  // "Ok" with an empty list counts as NoRoute, so status Ok means at least one route.
  response.status = read.empty() ? DirectionsStatus::NoRoute : DirectionsStatus::Ok;
  response.routes = std::move(read);
  return response;
}

DirectionsRequestHandle RouteApiDirectionsService::Query(DirectionsQuery query, DirectionsCallback done) {
  auto state = std::make_shared<internal::DirectionsRequestState>();
  bool valid = query.waypoints.size() >= 2;
  for (const Vector2d& p : query.waypoints) valid = valid && IsValidLatLon(p);
  if (!valid) {
    // Answered in a later frame, like every other answer.
    world_.MainQueue().Post([state, done = std::move(done), alive = alive_]() mutable {
      // The service may be destroyed between posting and running; then the callback is not called.
      if (!alive->alive.load()) return;
      state->completed = true;
      DirectionsResponse response;
      response.status = state->cancelled ? DirectionsStatus::Cancelled : DirectionsStatus::InvalidQuery;
      if (done) done(std::move(response));
    });
    return DirectionsRequestHandle(state);
  }
  Net::HttpRequest request;
  request.method = Net::HttpMethod::Get;
  request.url = RouteUrl(query);
  request.headers.emplace_back("Accept", "application/json");
  request.timeoutSeconds = kTimeoutSeconds;
  request.maxResponseBytes = kMaxAnswerBytes;
  // The HTTP callback has no alive test of its own; dropping late answers rests on this owner.
  request.owner = alive_;
  auto http = Net::NetServices::Of(world_).Http();
  state->http = http->Send(std::move(request), [state, done = std::move(done)](Net::HttpResponse answer) mutable {
    state->completed = true;
    DirectionsResponse response;
    // Cancellation is tested first, so a cancelled request reports Cancelled even if a good answer
    // arrived.
    if (state->cancelled || answer.errorKind == Net::HttpErrorKind::Cancelled) {
      response.status = DirectionsStatus::Cancelled;
    } else if (answer.Succeeded() || (answer.errorKind == Net::HttpErrorKind::HttpStatus && answer.statusCode == 400)) {
      // Routing engines answer "no route" with 400 and a code in the body.
      response = ParseAnswer(answer.body);
      // With status 400 only NoRoute is kept. A 400 whose body says "Ok" or cannot be read becomes
      // Failed, without routes.
      if (!answer.Succeeded() && response.status != DirectionsStatus::NoRoute) {
        response.status = DirectionsStatus::Failed;
        response.routes.clear();
      }
    } else {
      response.status = DirectionsStatus::Failed;
    }
    if (done) done(std::move(response));
  });
  return DirectionsRequestHandle(state);
}

}  // namespace Mirvel::Platform::Map
