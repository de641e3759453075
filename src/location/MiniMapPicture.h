// MiniMapPicture: the map as the mini map shows it, drawn by the software
// renderer into a square picture from the map camera's pose at a given
// orthographic size: the ground, the loaded tiles the caller has pictures
// for, the walking route (line renderers under the map's root), the active
// station markers and the user's marker with its accuracy circle.
//
// Pure over the objects given; main thread (they are engine objects).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Texture2D.h"

namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::Map {
class MapView;
struct TileId;
}  // namespace Mirvel::Platform::Map

namespace Mirvel::Location {

class IStationMarkers;
class UserLocationMarkerController;

struct MiniMapPictureParts {
  const Platform::Map::MapView* map = nullptr;
  const Engine::Node* mapRoot = nullptr;  // its line renderers are the route
  const IStationMarkers* markers = nullptr;
  const UserLocationMarkerController* userMarker = nullptr;
  // The picture of a loaded tile, or nullptr (the tile is left out).
  std::function<const Engine::Texture2D*(const Platform::Map::TileId&)> tilePicture;
};

struct MiniMapPictureCounts {
  int tiles = 0;
  int stationMarkers = 0;
  bool userMarker = false;
  std::int64_t pixels = 0;  // pixels drawn over the ground
};

inline constexpr Engine::Color32 kMiniMapGround{236, 233, 226, 255};

// Draws into `target` (readable, square or not) and applies it.
MiniMapPictureCounts DrawMiniMapPicture(const MiniMapPictureParts& parts, const Engine::Camera& camera,
                                        float orthographicSize, Engine::Texture2D& target);

}  // namespace Mirvel::Location
