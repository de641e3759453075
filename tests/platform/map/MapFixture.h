// MapFixture: one world (one device) with a map on its root node, not yet
// initialised, and helpers to give it a camera looking down. Workers settle
// each frame, so tile cache checks end in the frame after they start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/map/MapCamera.h"
#include "platform/map/MapView.h"

namespace Mirvel::Testing {

struct MapFixture {
  static Engine::WorldOptions Options() {
    Engine::WorldOptions options;
    options.settleWorkersEachFrame = true;
    return options;
  }

  Engine::World world{Options()};
  Engine::World::Scope scope{world};
  Engine::Node* root = nullptr;
  Platform::Map::MapView* map = nullptr;

  MapFixture() {
    root = world.CreateNode("Map");
    map = root->AddComponent<Platform::Map::MapView>();
    map->initializeOnStart = false;
  }

  // A camera straight above the map's centre; orthographic with the given
  // half height, or perspective with a 60 degree view.
  Engine::Camera* AddCamera(bool orthographic, float halfHeight = 60.0f, int width = 1000, int height = 1000,
                            float above = 100.0f) {
    Engine::Node* node = world.CreateNode("MapCamera");
    auto* camera = node->AddComponent<Engine::Camera>();
    camera->orthographic = orthographic;
    camera->orthographicSize = halfHeight;
    camera->fieldOfView = 60.0f;
    camera->pixelWidth = width;
    camera->pixelHeight = height;
    camera->farClipPlane = 1000.0f;
    Platform::Map::MapCamera::LookDown(*camera, *map, above);
    return camera;
  }
};

// Records tile events in the order they come.
struct TileEventLog {
  std::vector<std::string> lines;
  std::vector<Engine::EventToken> tokens;

  explicit TileEventLog(Platform::Map::MapView& map) {
    using Platform::Map::TileId;
    tokens.push_back(map.OnTileAdded.Subscribe([this](const TileId& t) { lines.push_back("+" + t.ToString()); }));
    tokens.push_back(map.OnTileRemoved.Subscribe([this](const TileId& t) { lines.push_back("-" + t.ToString()); }));
    tokens.push_back(map.OnTileFinished.Subscribe([this](const TileId& t) { lines.push_back("done " + t.ToString()); }));
    tokens.push_back(map.OnTileError.Subscribe(
        [this](const Platform::Map::TileError& e) { lines.push_back("error " + e.tile.ToString() + " " + e.text); }));
  }
  ~TileEventLog() {
    for (auto& t : tokens) t.Remove();
  }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

}  // namespace Mirvel::Testing
