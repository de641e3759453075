#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/map/WalkwayGraph.h"

namespace Mirvel::Platform::Map {
namespace {

// Three sides of a block 0.001 degrees square (west, south, east; the north
// side is no path) and a dead end east of its north-east corner; the east
// side comes twice and is one edge. Positions are GeoJSON's [lon, lat].
//   NW (0.001,0)      NE (0.001,0.001) --- E (0.001,0.002)
//    |                 |
//   SW (0,0) -------- SE (0,0.001)
constexpr const char* kBlock = R"({"type":"FeatureCollection","features":[
  {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[0.001,0],[0.001,0.001]]}},
  {"type":"Feature","properties":{},"geometry":{"type":"MultiLineString","coordinates":[
      [[0,0],[0.0,0.001]],[[0.001,0.0],[0.001,0.001]]]}},
  {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0.001,0.001,12.5],[0.002,0.001]]}},
  {"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[5,5]}}
]})";

std::shared_ptr<const WalkwayGraph> Block() {
  auto loaded = WalkwayGraph::FromGeoJson(kBlock);
  EXPECT_EQ(loaded.status, WalkwayGraph::LoadStatus::Ok) << loaded.error;
  return loaded.graph;
}

TEST(WalkwayGraphTest, LinesBecomeNodesJoinedWhereTheirPositionsAgree) {
  auto graph = Block();
  ASSERT_TRUE(graph);
  // SW, SE, NE, NW, E; the point is no path.
  EXPECT_EQ(graph->NodeCount(), 5u);
  // SW-SE, SE-NE (twice in the file), SW-NW, NE-E.
  EXPECT_EQ(graph->EdgeCount(), 4u);
}

TEST(WalkwayGraphTest, ShortestPathFollowsTheEdgesAndSumsTheirLengths) {
  auto graph = Block();
  ASSERT_TRUE(graph);
  // Latitude first: GeoJSON's [lon, lat] read back swapped.
  const Vector2d sw{0, 0}, nw{0.001, 0}, ne{0.001, 0.001}, se{0, 0.001}, e{0.001, 0.002};
  auto node = [&](const Vector2d& p) { return graph->NearestNode(p)->first; };
  const auto path = graph->ShortestPath(node(nw), node(e));
  ASSERT_TRUE(path);
  // The north side is no path: west side, south side, east side, dead end.
  const std::vector<Vector2d> expected = {nw, sw, se, ne, e};
  EXPECT_EQ(path->points, expected);
  double sum = 0;
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) sum += GreatCircleMeters(expected[i], expected[i + 1]);
  EXPECT_NEAR(path->distance, sum, 1e-6);
}

TEST(WalkwayGraphTest, AStarFindsTheShorterOfTwoWaysRoundABlock) {
  // A rectangle 1 km by 100 m: from one short side's middle... simply two
  // routes between opposite corners, one shorter by a detour node.
  WalkwayGraph graph;
  const int a = graph.AddNode({48.0, 16.0});
  const int b = graph.AddNode({48.0, 16.01});     // east, about 745 m
  const int c = graph.AddNode({48.001, 16.01});   // north of b
  const int d = graph.AddNode({48.02, 16.0});     // far north of a
  const int e = graph.AddNode({48.02, 16.01});
  graph.AddEdge(a, b);
  graph.AddEdge(b, c);
  graph.AddEdge(a, d);
  graph.AddEdge(d, e);
  graph.AddEdge(e, c);
  const auto path = graph.ShortestPath(a, c);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->points.size(), 3u);
  EXPECT_EQ(path->points[1], graph.NodePosition(b));
  EXPECT_NEAR(path->distance,
              GreatCircleMeters(graph.NodePosition(a), graph.NodePosition(b)) +
                  GreatCircleMeters(graph.NodePosition(b), graph.NodePosition(c)),
              1e-6);
}

TEST(WalkwayGraphTest, RouteJoinsTheGraphAtTheNearestNodesOrFallsBackToTheStraightLine) {
  auto graph = Block();
  ASSERT_TRUE(graph);
  // 11 m south of SW to 11 m north of E: on the graph, ends kept exactly.
  const Vector2d from{-0.0001, 0.0}, to{0.0011, 0.002};
  const auto routed = graph->Route({from, to});
  EXPECT_TRUE(routed.followsGraph);
  ASSERT_GE(routed.route.geometry.size(), 4u);
  EXPECT_EQ(routed.route.geometry.front(), from);
  EXPECT_EQ(routed.route.geometry.back(), to);
  double sum = 0;
  for (std::size_t i = 0; i + 1 < routed.route.geometry.size(); ++i)
    sum += GreatCircleMeters(routed.route.geometry[i], routed.route.geometry[i + 1]);
  EXPECT_NEAR(routed.route.distance, sum, 1e-6);

  struct Case {
    const char* name;
    Vector2d from, to;
    double snap;
  };
  const std::vector<Case> straight = {
      {"the start is far from every path", {0.01, 0.01}, {0.0, 0.0}, 100.0},
      {"the end is far from every path", {0.0, 0.0}, {-0.01, 0.0}, 100.0},
      {"the snap distance is tighter than the gap", from, to, 5.0},
  };
  for (const Case& c : straight) {
    const auto r = graph->Route({c.from, c.to}, c.snap);
    EXPECT_FALSE(r.followsGraph) << c.name;
    ASSERT_EQ(r.route.geometry.size(), 2u) << c.name;
    EXPECT_NEAR(r.route.distance, GreatCircleMeters(c.from, c.to), 1e-6) << c.name;
  }
}

TEST(WalkwayGraphTest, ANodeOffEveryPathIsNotReachedAndTheLegGoesStraight) {
  WalkwayGraph graph;
  const int a = graph.AddNode({0, 0});
  const int b = graph.AddNode({0, 0.001});
  graph.AddEdge(a, b);
  const int island = graph.AddNode({0.0005, 0.0005});
  EXPECT_FALSE(graph.ShortestPath(a, island));
  const auto r = graph.Route({{0, 0}, {0.0005, 0.0005}});
  EXPECT_FALSE(r.followsGraph);
  EXPECT_EQ(r.route.geometry.size(), 2u);
}

TEST(WalkwayGraphTest, RouteThroughSeveralWaypointsChainsItsLegs) {
  auto graph = Block();
  ASSERT_TRUE(graph);
  const auto r = graph->Route({{0, 0}, {0.001, 0.001}, {0.001, 0.002}});
  EXPECT_TRUE(r.followsGraph);
  EXPECT_EQ(r.route.geometry.front(), (Vector2d{0, 0}));
  EXPECT_EQ(r.route.geometry.back(), (Vector2d{0.001, 0.002}));
  for (std::size_t i = 0; i + 1 < r.route.geometry.size(); ++i)
    EXPECT_FALSE(r.route.geometry[i] == r.route.geometry[i + 1]) << "no repeated point at " << i;
}

TEST(WalkwayGraphTest, BrokenOrHostileFilesAreRefusedWhole) {
  struct Case {
    const char* name;
    std::string text;
    WalkwayGraph::LoadStatus status;
  };
  const std::string line = R"({"type":"LineString","coordinates":[[16.37,48.2],[16.38,48.21]]})";
  const std::vector<Case> cases = {
      {"not JSON", "{", WalkwayGraph::LoadStatus::NotJson},
      {"not an object", "[1,2]", WalkwayGraph::LoadStatus::NotGeoJson},
      {"no type", R"({"features":[]})", WalkwayGraph::LoadStatus::NotGeoJson},
      {"features not a list", R"({"type":"FeatureCollection","features":{}})", WalkwayGraph::LoadStatus::NotGeoJson},
      {"no paths at all", R"({"type":"FeatureCollection","features":[]})", WalkwayGraph::LoadStatus::NoPaths},
      {"a line of one position", R"({"type":"LineString","coordinates":[[16.37,48.2]]})",
       WalkwayGraph::LoadStatus::NotGeoJson},
      {"latitude beyond the pole", R"({"type":"LineString","coordinates":[[16.37,48.2],[16.38,91]]})",
       WalkwayGraph::LoadStatus::BadPosition},
      {"longitude beyond the date line", R"({"type":"LineString","coordinates":[[180.5,48.2],[16.38,48]]})",
       WalkwayGraph::LoadStatus::BadPosition},
      {"a position of text", R"({"type":"LineString","coordinates":[["16.37","48.2"],[16.38,48]]})",
       WalkwayGraph::LoadStatus::BadPosition},
      {"a position of four numbers", R"({"type":"LineString","coordinates":[[16.37,48.2,1,2],[16.38,48]]})",
       WalkwayGraph::LoadStatus::BadPosition},
      {"nesting far too deep", std::string(5000, '[') + std::string(5000, ']'), WalkwayGraph::LoadStatus::NotGeoJson},
      {"a bare line is fine", line, WalkwayGraph::LoadStatus::Ok},
  };
  for (const Case& c : cases) {
    const auto loaded = WalkwayGraph::FromGeoJson(c.text);
    EXPECT_EQ(loaded.status, c.status) << c.name << ": " << loaded.error;
    EXPECT_EQ(loaded.graph != nullptr, c.status == WalkwayGraph::LoadStatus::Ok) << c.name;
  }
  EXPECT_EQ(WalkwayGraph::FromFile("/nonexistent/walkways.geojson").status, WalkwayGraph::LoadStatus::Unreadable);
}

// A street (west-east, one edge), a cross street that crosses it without a
// shared position, a dead end north of its east end and a side street that
// ends on it. Positions are GeoJSON's [lon, lat].
//             Bn (0.001,0.001)     Cn (0.0005,0.002)
//              |                   |
//   W (0,0) --- X ------- De ----- E (0,0.002)
//              |          |
//             Bs           Ds (-0.0005,0.0015)
constexpr const char* kStreets = R"({"type":"FeatureCollection","features":[
  {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0,0],[0.002,0]]}},
  {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0.001,-0.001],[0.001,0.001]]}},
  {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0.002,0],[0.002,0.0005]]}},
  {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0.0015,-0.0005],[0.0015,0]]}}
]})";

double Along(const std::vector<Vector2d>& points) {
  double sum = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) sum += GreatCircleMeters(points[i], points[i + 1]);
  return sum;
}

TEST(WalkwayGraphTest, CrossingLinesWithoutASharedPositionAreJoinedWhereTheyMeet) {
  auto loaded = WalkwayGraph::FromGeoJson(kStreets);
  ASSERT_TRUE(loaded.graph) << loaded.error;
  // W, E, Bs, Bn, Cn, Ds, De and the crossing X.
  EXPECT_EQ(loaded.graph->NodeCount(), 8u);
  // The street in three (W-X, X-De, De-E), the cross street in two, the
  // dead end, the side street.
  EXPECT_EQ(loaded.graph->EdgeCount(), 7u);
  const auto path = loaded.graph->Route({{0.001, 0.001}, {-0.0005, 0.0015}});
  EXPECT_TRUE(path.followsGraph);
  const std::vector<Vector2d> expected = {{0.001, 0.001}, {0, 0.001}, {0, 0.0015}, {-0.0005, 0.0015}};
  ASSERT_EQ(path.route.geometry.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(path.route.geometry[i].x, expected[i].x, 1e-12) << i;
    EXPECT_NEAR(path.route.geometry[i].y, expected[i].y, 1e-12) << i;
  }
  EXPECT_NEAR(path.route.distance, Along(expected), 1e-6);
}

TEST(WalkwayGraphTest, AWaypointBetweenNodesJoinsTheNearestEdgeWhereItStands) {
  auto loaded = WalkwayGraph::FromGeoJson(kStreets);
  ASSERT_TRUE(loaded.graph) << loaded.error;
  struct Case {
    const char* name;
    Vector2d from, to;
    std::vector<Vector2d> via;  // the walk between the two ends
  };
  const std::vector<Case> cases = {
      {"both in the middle of one edge: along it, no detour to a node", {0.00005, 0.0002}, {-0.00005, 0.0008},
       {{0, 0.0002}, {0, 0.0008}}},
      {"beside the cross street near the crossing, to the street", {0.0003, 0.00102}, {0.00002, 0.0018},
       {{0.0003, 0.001}, {0, 0.001}, {0, 0.0015}, {0, 0.0018}}},
      {"beside the dead end, back to the street", {0.0004, 0.00205}, {-0.00003, 0.0017},
       {{0.0004, 0.002}, {0, 0.002}, {0, 0.0017}}},
      {"on the street itself: no snap at all", {0, 0.0003}, {0, 0.0012}, {{0, 0.0003}, {0, 0.001}, {0, 0.0012}}},
  };
  for (const Case& c : cases) {
    const auto r = loaded.graph->Route({c.from, c.to});
    EXPECT_TRUE(r.followsGraph) << c.name;
    std::vector<Vector2d> expected{c.from};
    for (const Vector2d& p : c.via)
      if (!(p == expected.back())) expected.push_back(p);
    if (!(c.to == expected.back())) expected.push_back(c.to);
    ASSERT_EQ(r.route.geometry.size(), expected.size()) << c.name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(r.route.geometry[i].x, expected[i].x, 1e-9) << c.name << " point " << i;
      EXPECT_NEAR(r.route.geometry[i].y, expected[i].y, 1e-9) << c.name << " point " << i;
    }
    EXPECT_NEAR(r.route.distance, Along(expected), 1e-3) << c.name;
  }
  const auto off = loaded.graph->Route({{0.01, 0.01}, {0, 0.0005}});
  EXPECT_FALSE(off.followsGraph) << "off the graph: straight";
  EXPECT_NEAR(off.route.distance, GreatCircleMeters({0.01, 0.01}, {0, 0.0005}), 1e-6);
}

TEST(WalkwayGraphTest, AStraightWalkwayOfOneEdgeGivesTheWalkBetweenTheTwoPlaces) {
  // 140 m east along one edge; the visitor stands 40 m in, the station is
  // 100 m in, each 5 m beside it: a walk of about 70 m, not 220 m through
  // both ends.
  WalkwayGraph graph;
  const double perMetre = 1.0 / (111319.49 * std::cos(48.2 * 3.14159265358979 / 180.0));
  const int w = graph.AddNode({48.2, 16.37});
  const int e = graph.AddNode({48.2, 16.37 + 140 * perMetre});
  graph.AddEdge(w, e);
  const double fiveMetres = 5.0 / 111132.0;
  const auto r = graph.Route({{48.2 + fiveMetres, 16.37 + 40 * perMetre}, {48.2 - fiveMetres, 16.37 + 100 * perMetre}});
  EXPECT_TRUE(r.followsGraph);
  EXPECT_EQ(r.route.geometry.size(), 4u);
  EXPECT_NEAR(r.route.distance, 70.0, 0.5);
}

TEST(WalkwayGraphTest, HandBuiltGraphsRefuseInvalidPositionsAndSelfEdges) {
  WalkwayGraph graph;
  EXPECT_EQ(graph.AddNode({95.0, 0.0}), -1);
  EXPECT_EQ(graph.AddNode({0.0, std::nan("")}), -1);
  const int a = graph.AddNode({1.0, 1.0});
  EXPECT_EQ(graph.AddNode({1.0, 1.0}), a);
  graph.AddEdge(a, a);
  graph.AddEdge(a, 7);
  EXPECT_EQ(graph.EdgeCount(), 0u);
  EXPECT_FALSE(WalkwayGraph().NearestNode({0, 0}));
}

}  // namespace
}  // namespace Mirvel::Platform::Map
