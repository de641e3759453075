// Which tiles cover the view, and the tile events as the view pans, zooms,
// turns and is cleared. No imagery source here, so nothing is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/map/MapFixture.h"
#include "platform/map/WebMercator.h"

namespace Mirvel::Platform::Map {
namespace {

using Testing::MapFixture;
using Testing::TileEventLog;

// Tiles (z, x0..x1, y0..y1) in TileId order.
std::vector<TileId> Block(int z, int x0, int x1, int y0, int y1) {
  std::vector<TileId> out;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) out.push_back({z, x, y});
  return out;
}

// The Berlin tile at zoom 15 and the map centred on its middle.
const TileId kTile{15, 17601, 10746};

struct CoverFixture : MapFixture {
  explicit CoverFixture(float halfSize, float zoom = 15.0f, bool orthographic = true) {
    map->Initialize(WebMercator::TileCenter(kTile), 15);
    map->UpdateMap(map->CenterLatitudeLongitude(), zoom);
    // Square screen: the orthographic view is 2 * halfSize wide and high.
    camera = AddCamera(orthographic, halfSize, 1000, 1000);
    map->SetTileCamera(camera);
  }
  Engine::Camera* camera = nullptr;
};

TEST(MapTilesTest, BerlinTileIsTheOneExpected) {
  EXPECT_EQ(WebMercator::LatLonToTile({52.5162746, 13.3777041}, 15), kTile);
}

TEST(MapTilesTest, TheCoverIsTheTilesTheCameraSees) {
  struct Case {
    const char* name;
    float halfSize;
    float zoom;
    std::vector<TileId> expected;
  };
  // A tile spans 100 world units at zoom 15, and 2^0.6 times that at 15.6.
  const Case cases[] = {
      {"inside one tile", 49.9f, 15.0f, {kTile}},
      {"just over its edges", 50.1f, 15.0f, Block(15, kTile.x - 1, kTile.x + 1, kTile.y - 1, kTile.y + 1)},
      {"two rings", 150.5f, 15.0f, Block(15, kTile.x - 2, kTile.x + 2, kTile.y - 2, kTile.y + 2)},
      {"fractional zoom: tiles grew", 75.0f, 15.6f, {kTile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoverFixture f(c.halfSize, c.zoom);
    f.world.Step(1.0 / 60.0);
    EXPECT_EQ(f.map->CoveredTiles(), c.expected);
    for (const TileId& id : c.expected) EXPECT_EQ(f.map->FindTile(id)->state, TileState::NotLoaded);
  }
}

TEST(MapTilesTest, WithoutACameraTheRingsAroundTheCentreAreCovered) {
  MapFixture f;
  f.map->tileRadiusWithoutCamera = 1;
  f.map->Initialize(WebMercator::TileCenter(kTile), 15);
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles(), Block(15, kTile.x - 1, kTile.x + 1, kTile.y - 1, kTile.y + 1));

  // At the world's corner the rings stop at its edges.
  f.map->UpdateMap({85.0, -179.99}, 3.0f);
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles(), Block(3, 0, 1, 0, 1));
}

TEST(MapTilesTest, PanningOneTileEastSwapsOneColumn) {
  CoverFixture f(50.1f);
  TileEventLog log(*f.map);
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(log.Take().size(), 9u);

  const double tileDegrees = 360.0 / (1 << 15);
  f.map->UpdateMap(f.map->CenterLatitudeLongitude() + Vector2d{0.0, tileDegrees});
  f.world.Step(1.0 / 60.0);
  const int x = kTile.x, y = kTile.y;
  // Removals first, then additions, each in tile order.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "-15/" + std::to_string(x - 1) + "/" + std::to_string(y - 1),
                            "-15/" + std::to_string(x - 1) + "/" + std::to_string(y),
                            "-15/" + std::to_string(x - 1) + "/" + std::to_string(y + 1),
                            "+15/" + std::to_string(x + 2) + "/" + std::to_string(y - 1),
                            "+15/" + std::to_string(x + 2) + "/" + std::to_string(y),
                            "+15/" + std::to_string(x + 2) + "/" + std::to_string(y + 1),
                        }));
  EXPECT_EQ(f.map->CoveredTiles(), Block(15, x, x + 2, y - 1, y + 1));
}

TEST(MapTilesTest, CrossingAnIntegerZoomReplacesEveryTile) {
  CoverFixture f(49.9f, 15.0f);
  TileEventLog log(*f.map);
  f.world.Step(1.0 / 60.0);
  log.Take();

  // Within the zoom level the view only shrinks in metres: still the one tile.
  f.map->UpdateMap(f.map->CenterLatitudeLongitude(), 15.9f);
  f.world.Step(1.0 / 60.0);
  EXPECT_TRUE(log.Take().empty());

  // At 16 the tile's four children are seen instead (the centre is their shared corner).
  f.map->UpdateMap(f.map->CenterLatitudeLongitude(), 16.0f);
  f.world.Step(1.0 / 60.0);
  const std::vector<TileId> children = Block(16, 2 * kTile.x, 2 * kTile.x + 1, 2 * kTile.y, 2 * kTile.y + 1);
  EXPECT_EQ(f.map->CoveredTiles(), children);
  const std::vector<std::string> events = log.Take();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events.front(), "-" + kTile.ToString());
}

TEST(MapTilesTest, AnIdleMapRaisesNothingAndCameraMovesCount) {
  CoverFixture f(50.1f);
  TileEventLog log(*f.map);
  f.world.Step(1.0 / 60.0);
  log.Take();
  f.world.StepFrames(10);
  EXPECT_TRUE(log.Take().empty());

  // The camera itself moving a tile north shows another row.
  f.camera->GetNode().SetPosition(f.camera->GetNode().Position() + glm::vec3(0.0f, 0.0f, 100.0f));
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles(), Block(15, kTile.x - 1, kTile.x + 1, kTile.y - 2, kTile.y));
  EXPECT_EQ(log.Take().size(), 6u);

  // A wider screen sees more columns.
  f.camera->pixelWidth = 3000;
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles(), Block(15, kTile.x - 2, kTile.x + 2, kTile.y - 2, kTile.y));
}

TEST(MapTilesTest, ATurnedCameraCoversItsTurnedView) {
  CoverFixture f(49.9f);
  f.world.Step(1.0 / 60.0);
  ASSERT_EQ(f.map->CoveredTiles().size(), 1u);
  // Turned by 45 degrees the square's corners reach 70.6 units out: into all eight neighbours' box.
  Engine::Node& node = f.camera->GetNode();
  node.SetRotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)) * node.Rotation());
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles(), Block(15, kTile.x - 1, kTile.x + 1, kTile.y - 1, kTile.y + 1));
}

TEST(MapTilesTest, ClearTilesDropsEverythingNowAndTheCoverComesBackAtTheEndOfTheFrame) {
  CoverFixture f(50.1f);
  TileEventLog log(*f.map);
  f.world.Step(1.0 / 60.0);
  log.Take();

  f.map->ClearTiles();
  EXPECT_TRUE(f.map->CoveredTiles().empty());
  std::vector<std::string> events = log.Take();
  ASSERT_EQ(events.size(), 9u);
  EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](const std::string& e) { return e[0] == '-'; }));

  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles().size(), 9u);
  events = log.Take();
  EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](const std::string& e) { return e[0] == '+'; }));
}

TEST(MapTilesTest, ASwitchedOffCameraOrMapKeepsTheLastCover) {
  CoverFixture f(50.1f);
  TileEventLog log(*f.map);
  f.world.Step(1.0 / 60.0);
  log.Take();

  f.camera->GetNode().SetActive(false);
  f.map->UpdateMap(f.map->CenterLatitudeLongitude(), 17.0f);
  f.world.StepFrames(2);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(f.map->CoveredTiles().front().z, 15);
  f.camera->GetNode().SetActive(true);
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles().front().z, 17);
  log.Take();

  f.map->SetEnabled(false);
  f.map->UpdateMap(f.map->CenterLatitudeLongitude(), 15.0f);
  f.world.StepFrames(2);
  EXPECT_TRUE(log.Take().empty());
  f.map->SetEnabled(true);
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles().front().z, 15);

  // A destroyed camera: back to the rings around the centre.
  f.world.DestroyImmediate(&f.camera->GetNode());
  f.world.Step(1.0 / 60.0);
  EXPECT_EQ(f.map->CoveredTiles(), Block(15, kTile.x - 1, kTile.x + 1, kTile.y - 1, kTile.y + 1));
}

TEST(MapTilesTest, AViewToTheHorizonIsBoundedNearestTheCentreFirst) {
  CoverFixture f(50.0f, 18.0f, false);
  // Tilted to 80 degrees from straight down: the far edge runs out to the far clip distance.
  Engine::Node& node = f.camera->GetNode();
  node.SetRotation(glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0)));
  f.camera->farClipPlane = 100000.0f;
  f.world.Step(1.0 / 60.0);
  const std::vector<TileId> tiles = f.map->CoveredTiles();
  EXPECT_EQ(tiles.size(), MapView::kMaxCoveredTiles);
  // The tile under the view's centre ray is among them.
  const std::optional<Vector2d> centre = MapCamera::ScreenToGeo(*f.camera, *f.map, {500.0f, 500.0f});
  ASSERT_TRUE(centre);
  const TileId middle = WebMercator::LatLonToTile(*centre, 18);
  EXPECT_TRUE(std::binary_search(tiles.begin(), tiles.end(), middle));
}

}  // namespace
}  // namespace Mirvel::Platform::Map
