// MapScreen: builds the main scene's map: the map kit's map on its own root
// node with the map controller and the gestures, a map camera looking down
// on it, the map screen view under the given canvas, and the station markers
// on it; and writes the map's steps to the transcript.
// Thread rules: main thread only (scene building).
#pragma once

#include <functional>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::Location {
class ContentManager;
class MapController;
class StationMarkerSet;
}  // namespace Mirvel::Location

namespace Mirvel::App {

Location::MapController* BuildMapScreen(Engine::World& world, Engine::Node& canvas);

// The station markers on the map: the marker template (parked inactive), the
// marker set, the cluster pins, the tap selection on the map's marker-touch
// object, and the world's marker links; the markers' states and the closest
// station go to the transcript.
Location::StationMarkerSet* BuildStationMarkers(Engine::World& world, Location::MapController& map,
                                                Location::ContentManager& content,
                                                std::function<Data::DatabaseManager*()> databaseManager);

}  // namespace Mirvel::App
