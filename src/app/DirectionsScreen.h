// DirectionsScreen: the map's walking directions in the main scene: the
// directions controller beside the map controller, the route line and the
// per-tour route template under the map's root, the walking-time label at
// the current station, the user's marker (UserLocationMarkerController, as
// the directions need it on the map), and the embedded directions service
// over the project's walkway graph (resources/walkways.geojson).
// Its transcript: "directions: querying from A to B", "directions: route
// along the walkway graph, N points, M m" (or "... straight line, the
// walkway graph does not reach"), "directions: route drawn, N points",
// "directions: walking time 3 min at station 002" and "directions: station
// more than 10 km away, no route".
// Thread rules: main thread only.
#pragma once

#include <filesystem>

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::Location {
class DirectionsController;
class MapController;
}  // namespace Mirvel::Location

namespace Mirvel::App {

inline constexpr const char* kWalkwayGraphFileName = "walkways.geojson";

Location::DirectionsController* BuildWalkingDirections(Engine::World& world, Location::MapController& map,
                                                       const std::filesystem::path& resourcesDir);

}  // namespace Mirvel::App
