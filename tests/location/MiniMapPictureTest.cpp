// The mini map's picture: what the map camera sees, drawn by the software
// renderer. A loaded tile shows its picture where the tile lies; without a
// picture for it (or outside it) the ground shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/Texture2D.h"
#include "location/MiniMapPicture.h"
#include "platform/map/MapFixture.h"
#include "platform/map/WebMercator.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Location {
namespace {

using Platform::Map::TileId;

const TileId kTile{15, 17601, 10746};

bool Same(Engine::Color32 a, Engine::Color32 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(MiniMapPicture, ALoadedTileShowsItsPictureWhereItLiesAndTheGroundAroundIt) {
  Testing::MapFixture f;
  Platform::Net::NetServices::Of(f.world).SetHttp(std::make_shared<Platform::Net::FakeHttpClient>(f.world.MainQueue()));
  f.map->tileRadiusWithoutCamera = 0;
  f.map->Initialize(Platform::Map::WebMercator::TileCenter(kTile), 15);
  f.map->SetImagerySource("https://tiles.example.org/{z}/{x}/{y}.png");
  const std::filesystem::path file = f.map->TileCacheFile(kTile);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "CACHED";
  f.world.StepFrames(2);
  ASSERT_EQ(f.map->FindTile(kTile)->state, Platform::Map::TileState::Loaded);

  // The tile is 100 units wide; the view 120 high around its centre.
  Engine::Camera* camera = f.AddCamera(true, 60.0f);
  const Engine::Texture2D red(2, 2, std::vector<Engine::Color32>(4, Engine::Color32{200, 0, 0, 255}));
  Engine::Texture2D target(64, 64);
  MiniMapPictureParts parts;
  parts.map = f.map;
  parts.tilePicture = [&red](const TileId& id) { return id == kTile ? &red : nullptr; };
  const MiniMapPictureCounts counts = DrawMiniMapPicture(parts, *camera, 60.0f, target);
  EXPECT_EQ(counts.tiles, 1);
  EXPECT_TRUE(Same(target.GetPixel(32, 32), {200, 0, 0, 255}));
  EXPECT_TRUE(Same(target.GetPixel(1, 1), kMiniMapGround)) << "outside the tile";

  // No picture for the tile (not decoded yet): the ground only.
  parts.tilePicture = [](const TileId&) -> const Engine::Texture2D* { return nullptr; };
  EXPECT_EQ(DrawMiniMapPicture(parts, *camera, 60.0f, target).tiles, 0);
  EXPECT_TRUE(Same(target.GetPixel(32, 32), kMiniMapGround));
}

}  // namespace
}  // namespace Mirvel::Location
