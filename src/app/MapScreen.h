// MapScreen: builds the main scene's map: the map kit's map on its own root
// node with the map controller and the gestures, a map camera looking down
// on it, and the map screen view under the given canvas; and writes the
// map's steps to the transcript.
// Thread rules: main thread only (scene building).
#pragma once

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class MapController;
}

namespace Mirvel::App {

Location::MapController* BuildMapScreen(Engine::World& world, Engine::Node& canvas);

}  // namespace Mirvel::App
