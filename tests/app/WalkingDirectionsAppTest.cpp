// The assembled app with walking directions: the real graph service over
// the sample's walkway graph behind the map's directions, the route line
// on the map, and the line hidden while the device is offline.
#include <gtest/gtest.h>

#include <string>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "host/ScenarioRunner.h"
#include "engine/LineRenderer.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/DirectionsController.h"
#include "location/DirectionsLineRendererManager.h"
#include "location/MapController.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/map/DirectionsServices.h"
#include "platform/map/WalkwayGraph.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
// Starts the app in the fixture, lets the map settle for four seconds and keeps pointers to the
// directions controller and the map. One test then checks the route's points against the walkway
// graph and the renderer. The other changes the network with scripted steps and looks at the same
// line after each change.
constexpr double kFrame = 1.0 / 60;

struct AppWithDirections : ::testing::Test {
  AppWithDirections() : d([](General::ProjectConfiguration& s) { s.useMapDirections = true; }) {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    // The position has to be set before start-up, because the route test expects its first point
    // to be exactly this one.
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2071, 16.3709);
    // A constructor cannot use ASSERT, so a failed start is recorded here and the test body still
    // runs.
    EXPECT_TRUE(StartUpToTheMap(d, kFrame));
    d.world.RunFor(4.0, kFrame);
    directions = d.world.FindComponent<Location::DirectionsController>(true);
    map = d.world.FindComponent<Location::MapController>(true);
  }
  void Walk(const char* steps) { ASSERT_EQ(runner.Run(ParseSteps(steps)).Message(), ""); }

  Device d;
  // Declared after `d` because members are built in declaration order and the runner needs the
  // device's world.
  ScenarioRunner runner{d.world, {kFrame, {}}};
  Location::DirectionsController* directions = nullptr;
  Location::MapController* map = nullptr;
};

TEST_F(AppWithDirections, TheRouteToTheCurrentStationRunsAlongTheSamplesWalkwayGraph) {
  ASSERT_NE(directions, nullptr);
  auto* line = directions->directionsLineRendererManager.Get();
  ASSERT_NE(line, nullptr);
  const auto& points = line->waypointsGeoLocations;
  // Also guarantees that the loop below has at least one inner point to check.
  ASSERT_GT(points.size(), 2u) << "more than the straight line";
  EXPECT_EQ(points.front(), (Platform::Map::Vector2d{48.2071, 16.3709}));
  EXPECT_EQ(points.back(), map->currentStationVector2d);
  const auto graph =
      Platform::Map::WalkwayGraph::FromFile(Platform::Map::DirectionsServices::Of(d.world).WalkwayGraphFile()).graph;
  ASSERT_TRUE(graph) << "the sample ships its walkway graph";
  // Skips the first and last point: they are the visitor and the station, which need not lie on a
  // crossing. With 5 points it checks 1, 2 and 3.
  for (std::size_t i = 1; i + 1 < points.size(); ++i)
    EXPECT_LT(graph->NearestNode(points[i])->second, 0.01) << "point " << i << " is a crossing of the sample's paths";
  auto* renderer = line->lineRenderer.Get();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->PositionCount(), static_cast<int>(points.size()));
  EXPECT_TRUE(renderer->Enabled());
}

TEST_F(AppWithDirections, OfflineTheLineIsHiddenAndOnlineItComesBack) {
  auto* line = directions->directionsLineRendererManager.Get();
  ASSERT_NE(line, nullptr);
  auto* renderer = line->lineRenderer.Get();
  Walk(R"([{"network": "offline"}, {"expect": {"internet": false}, "within": 7}, {"wait": 0.5}])");
  EXPECT_FALSE(renderer->Enabled());
  EXPECT_TRUE(line->waypointsGeoLocations.empty());
  // The 0.00005 degrees of latitude are a walk of roughly 5.6 m north, so the position also
  // changes once the network is back.
  Walk(R"([{"network": "online"}, {"expect": {"internet": true}, "within": 7},
           {"walk": [{"lat": 48.20715, "lon": 16.3709}], "speed": 1.4}, {"wait": 1.5}])");
  EXPECT_TRUE(renderer->Enabled());
  EXPECT_GT(line->waypointsGeoLocations.size(), 2u) << "drawn again from the last answer";
}

}  // namespace
}  // namespace Mirvel::App
