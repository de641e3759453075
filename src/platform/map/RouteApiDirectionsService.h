// RouteApiDirectionsService: walking directions from a routing server that
// speaks the route API of open routing engines:
//   GET <base>/route/v1/<profile>/<lon>,<lat>;<lon>,<lat>...
//       ?overview=full&geometries=geojson&steps=true|false
// answered with {"code": "Ok", "routes": [{"geometry": {"type": "LineString",
// "coordinates": [[lon, lat], ...]}, "distance": metres, ...}], ...}.
// It keeps the contract of IDirectionsService; requests go through the
// world's IHttpClient (NetServices), so the simulated network applies.
//
// The answer is outside input: a body over kMaxAnswerBytes, a text that is
// not JSON or nests too deeply, a code other than "Ok", or any route whose
// geometry is not a LineString of 2..kMaxRoutePoints valid positions or whose
// distance is not a finite number in 0..kMaxRouteMeters makes the answer
// InvalidAnswer (codes "NoRoute" and "NoSegment" give NoRoute); nothing of a
// broken answer is drawn.
//
// Owner: DirectionsServices of its world (or a test). Answers that arrive
// after the service is gone are dropped.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/WeakPtr.h"
#include "platform/map/Directions.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Map {

class RouteApiDirectionsService : public IDirectionsService {
 public:
  static constexpr std::size_t kMaxAnswerBytes = 8u * 1024u * 1024u;
  static constexpr std::size_t kMaxRoutePoints = 100'000;
  static constexpr std::size_t kMaxRoutes = 16;
  static constexpr double kMaxRouteMeters = 40'075'017.0;
  static constexpr double kTimeoutSeconds = 15.0;
  static constexpr const char* kWalkingProfile = "foot";

  // `baseUrl`: the server's address up to (not including) "/route/v1".
  RouteApiDirectionsService(Engine::World& world, std::string baseUrl);
  ~RouteApiDirectionsService() override;
  RouteApiDirectionsService(const RouteApiDirectionsService&) = delete;
  RouteApiDirectionsService& operator=(const RouteApiDirectionsService&) = delete;

  // The path segment of the walking profile.
  std::string walkingProfile = kWalkingProfile;

  DirectionsRequestHandle Query(DirectionsQuery query, DirectionsCallback done) override;

  // The request address of a query (exposed for tests and logs).
  std::string RouteUrl(const DirectionsQuery& query) const;
  // Reads an answer body; an HTTP failure status is the caller's to map.
  static DirectionsResponse ParseAnswer(const std::string& body);

 private:
  Engine::World& world_;
  std::string baseUrl_;
  std::shared_ptr<Engine::WeakFlag> alive_ = std::make_shared<Engine::WeakFlag>();
};

}  // namespace Mirvel::Platform::Map
