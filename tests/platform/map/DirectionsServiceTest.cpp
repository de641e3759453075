/*
 * Exercises two ways to answer a walking route query: GraphDirectionsService works on a local
 * walkway graph, and RouteApiDirectionsService asks a server over HTTP. Both share one contract:
 * Query returns a handle at once, and the callback runs in a later frame, exactly once, even after
 * a cancel. Problems arrive as a status in the response. The graph tests step a fixed number of
 * frames, while the HTTP tests pump the world until the answer is there or a time limit passes.
 * DirectionsServices picks which of the two a world uses.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/map/DirectionsServices.h"
#include "platform/map/GraphDirectionsService.h"
#include "platform/map/RouteApiDirectionsService.h"
#include "platform/map/WalkwayGraph.h"
#include "platform/net/LoopbackServer.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Map {
namespace {

using Testing::kRealWaitSeconds;

// The graph tests depend on this option: they step two frames and then expect the answer, without
// waiting on real time.
Engine::WorldOptions Settling() {
  Engine::WorldOptions options;
  options.settleWorkersEachFrame = true;
  return options;
}

// Counts the calls as well as keeping the last response, so a second answer can't go unnoticed.
// The callback captures this, so an Answer must stay at its address until its query has been
// answered.
struct Answer {
  int calls = 0;
  DirectionsResponse response;
  DirectionsCallback Callback() {
    return [this](DirectionsResponse r) {
      ++calls;
      response = std::move(r);
    };
  }
};

// Two streets at right angles meeting at a corner, in GeoJSON.
constexpr const char* kCorner = R"({"type":"FeatureCollection","features":[
  {"type":"Feature","geometry":{"type":"LineString","coordinates":[[16.3700,48.2080],[16.3700,48.2090],[16.3710,48.2090]]}}]})";

class GraphDirectionsServiceTest : public ::testing::Test {
 protected:
  // The declaration order matters: scope and folder are initialised from world, and destruction
  // runs in reverse, so the scope ends before its world does.
  Engine::World world{Settling()};
  Engine::World::Scope scope{world};
  std::filesystem::path folder = world.DataFolder();
};

TEST_F(GraphDirectionsServiceTest, AnswersOnceInALaterFrameWithTheRouteAlongTheGraphFile) {
  const auto file = folder / "walkways.geojson";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the service can read it.
  std::ofstream(file) << kCorner;
  GraphDirectionsService service(world, file);
  std::vector<bool> routedOnGraph;
  auto token1 = service.OnRouted.Subscribe([&](const DirectionsRoute&, bool onGraph) { routedOnGraph.push_back(onGraph); });
  Answer answer;
  // Latitude comes first here, longitude first in GeoJSON: the file's [16.3700,48.2080] is the
  // point {48.2080, 16.3700}.
  const Vector2d from{48.2080, 16.3700}, to{48.2090, 16.3710};
  const auto handle = service.Query({{from, to}, DirectionsProfile::Walking, true}, answer.Callback());
  EXPECT_EQ(answer.calls, 0) << "never inside Query";
  EXPECT_FALSE(handle.IsCompleted());
  world.StepFrames(2);
  ASSERT_EQ(answer.calls, 1);
  EXPECT_TRUE(handle.IsCompleted());
  ASSERT_TRUE(answer.response.HasRoute());
  const DirectionsRoute& route = answer.response.routes.front();
  EXPECT_EQ(route.geometry, (std::vector<Vector2d>{from, {48.2090, 16.3700}, to}));
  // The expected length is the sum of both streets by way of the corner, not the shorter diagonal
  // between the end points.
  EXPECT_NEAR(route.distance, GreatCircleMeters(from, {48.2090, 16.3700}) + GreatCircleMeters({48.2090, 16.3700}, to), 1e-6);
  EXPECT_EQ(routedOnGraph, std::vector<bool>{true});
  EXPECT_EQ(service.GraphLoadStatus(), WalkwayGraph::LoadStatus::Ok);
  // The extra frames give a repeated answer the chance to show itself.
  world.StepFrames(3);
  EXPECT_EQ(answer.calls, 1);
}

TEST_F(GraphDirectionsServiceTest, CancellingAPendingQueryAnswersCancelledWithoutARoute) {
  GraphDirectionsService service(world, WalkwayGraph::FromGeoJson(kCorner).graph);
  Answer first, second;
  auto handle = service.Query({{{48.2080, 16.3700}, {48.2090, 16.3710}}}, first.Callback());
  handle.Cancel();
  // Asked right after the cancel with the same waypoints, to show that cancelling one query leaves
  // the next one alone.
  const auto next = service.Query({{{48.2080, 16.3700}, {48.2090, 16.3710}}}, second.Callback());
  world.StepFrames(2);
  ASSERT_EQ(first.calls, 1);
  EXPECT_EQ(first.response.status, DirectionsStatus::Cancelled);
  EXPECT_TRUE(first.response.routes.empty());
  ASSERT_EQ(second.calls, 1);
  EXPECT_TRUE(second.response.HasRoute());
  handle.Cancel();  // completed: nothing
  EXPECT_EQ(first.calls, 1);
}

TEST_F(GraphDirectionsServiceTest, InvalidQueriesAndAMissingGraphAreAnsweredAsValues) {
  GraphDirectionsService service(world, folder / "no-such-file.geojson");
  struct Case {
    const char* name;
    std::vector<Vector2d> waypoints;
    DirectionsStatus status;
  };
  // A query needs at least two waypoints, with latitudes no further than 90 degrees, so 95.0 is
  // refused. The last case is valid: without a usable graph the route is simply the waypoints
  // themselves, with their great-circle distance.
  const std::vector<Case> cases = {
      {"one waypoint", {{48.2, 16.3}}, DirectionsStatus::InvalidQuery},
      {"a latitude beyond the pole", {{48.2, 16.3}, {95.0, 16.3}}, DirectionsStatus::InvalidQuery},
      {"without a graph: the straight line", {{48.2, 16.3}, {48.21, 16.3}}, DirectionsStatus::Ok},
  };
  for (const Case& c : cases) {
    Answer answer;
    (void)service.Query({c.waypoints}, answer.Callback());
    // The handle was discarded, and the answer is still expected: dropping a handle doesn't cancel
    // its query.
    world.StepFrames(2);
    ASSERT_EQ(answer.calls, 1) << c.name;
    EXPECT_EQ(answer.response.status, c.status) << c.name;
    if (c.status == DirectionsStatus::Ok) {
      EXPECT_EQ(answer.response.routes.front().geometry, c.waypoints) << c.name;
      EXPECT_NEAR(answer.response.routes.front().distance, GreatCircleMeters(c.waypoints[0], c.waypoints[1]), 1e-6);
    }
  }
  // A straight-line answer has the status Ok, so only the load status and the log reveal that the
  // graph file wasn't used.
  EXPECT_EQ(service.GraphLoadStatus(), WalkwayGraph::LoadStatus::Unreadable);
  EXPECT_TRUE(world.GetLog().Contains("Walkway graph not used (Unreadable)"));
}

TEST_F(GraphDirectionsServiceTest, TheWorldsDefaultIsTheGraphOfItsFile) {
  const auto file = folder / "walkways.geojson";
  std::ofstream(file) << kCorner;
  DirectionsServices& services = DirectionsServices::Of(world);
  services.SetWalkwayGraphFile(file);
  auto service = services.Service();
  EXPECT_NE(dynamic_cast<GraphDirectionsService*>(service.get()), nullptr);
  // Repeated calls return the same instance until the settings change; naming a route server then
  // replaces it with the other kind.
  EXPECT_EQ(services.Service(), service);
  services.UseRouteServer("http://127.0.0.1:1");
  EXPECT_NE(dynamic_cast<RouteApiDirectionsService*>(services.Service().get()), nullptr);
}

// The route API over real HTTP: a loopback server answers as a routing
// engine does.
class RouteApiDirectionsServiceTest : public ::testing::Test {
 protected:
  // This world keeps the default options. Answers come over a real connection, so these tests wait
  // with PumpUntil rather than for a fixed number of frames.
  Engine::World world;
  Engine::World::Scope scope{world};
  Testing::LoopbackServer server;
  const Vector2d from{48.2085, 16.3728};
  const Vector2d to{48.2101, 16.3697};
  // Spells out from and to as longitude,latitude with seven decimals. The loopback server answers
  // on this exact path, so a change to either point has to be repeated here.
  static constexpr const char* kPath = "/route/v1/foot/16.3728000,48.2085000;16.3697000,48.2101000";

  // Serves one body and status, sends one query and returns its response. The service and the
  // Answer are local, so the pump has to see the answer before the function returns.
  DirectionsResponse Ask(const std::string& body, int status = 200) {
    server.SetRoute(kPath, status, body, {{"Content-Type", "application/json"}});
    RouteApiDirectionsService service(world, server.Url("/"));
    Answer answer;
    (void)service.Query({{from, to}, DirectionsProfile::Walking, true}, answer.Callback());
    // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
    // value. After a timeout the default response is returned, and the call count below fails too.
    EXPECT_TRUE(world.PumpUntil([&] { return answer.calls > 0; }, kRealWaitSeconds));
    EXPECT_EQ(answer.calls, 1);
    return answer.response;
  }
};

TEST_F(RouteApiDirectionsServiceTest, TheQueryNamesTheWaypointsTheWalkingProfileGeoJsonAndSteps) {
  RouteApiDirectionsService service(world, "http://router.example/");
  // RouteUrl only builds the text, so no server is needed. The base ends in a slash, and the
  // result must not contain a double one.
  EXPECT_EQ(service.RouteUrl({{from, to}, DirectionsProfile::Walking, true}),
            "http://router.example/route/v1/foot/16.3728000,48.2085000;16.3697000,48.2101000"
            "?overview=full&geometries=geojson&steps=true");
  service.walkingProfile = "walking";
  EXPECT_EQ(service.RouteUrl({{from, to, from}, DirectionsProfile::Walking, false}),
            "http://router.example/route/v1/walking/16.3728000,48.2085000;16.3697000,48.2101000;"
            "16.3728000,48.2085000?overview=full&geometries=geojson&steps=false");
}

TEST_F(RouteApiDirectionsServiceTest, AnAnswerBecomesRoutesWithLatitudeFirstGeometryAndDistance) {
  // The middle point carries a third number, an altitude, which is ignored. The distance is taken
  // from the answer, not computed from the geometry.
  const auto response = Ask(R"({"code":"Ok","routes":[{"geometry":{"type":"LineString","coordinates":
      [[16.3728,48.2085],[16.3712,48.2094,0],[16.3697,48.2101]]},"distance":231.5,"duration":166.1,"legs":[]}],
      "waypoints":[]})");
  EXPECT_EQ(server.HitCount(), 1);
  ASSERT_TRUE(response.HasRoute());
  EXPECT_EQ(response.routes.front().geometry, (std::vector<Vector2d>{from, {48.2094, 16.3712}, to}));
  EXPECT_DOUBLE_EQ(response.routes.front().distance, 231.5);
}

TEST_F(RouteApiDirectionsServiceTest, BrokenOrOutOfRangeAnswersAreNeverDrawn) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    DirectionsStatus expected;
  };
  // A valid geometry shared by the distance cases, so that the distance is the only thing wrong
  // with them.
  const std::string line = R"("geometry":{"type":"LineString","coordinates":[[16.3728,48.2085],[16.3697,48.2101]]})";
  // NoRoute is recognised even with HTTP status 400, so the body counts there and not just the
  // status. Failed stands for a server that reports a problem, InvalidAnswer for a body that can't
  // be used. The limit on distance is about plausibility: 9e7 metres is 90,000 km, more than twice
  // the earth's circumference of about 40,000 km.
  const std::vector<Case> cases = {
      {"no route", R"({"code":"NoRoute","message":"Impossible route"})", 400, DirectionsStatus::NoRoute},
      {"a server error", "oops", 500, DirectionsStatus::Failed},
      {"another code", R"({"code":"TooBig"})", 200, DirectionsStatus::Failed},
      {"not JSON", "<html>", 200, DirectionsStatus::InvalidAnswer},
      {"no code", R"({"routes":[]})", 200, DirectionsStatus::InvalidAnswer},
      {"an empty route list", R"({"code":"Ok","routes":[]})", 200, DirectionsStatus::NoRoute},
      {"a negative distance", R"({"code":"Ok","routes":[{)" + line + R"(,"distance":-1}]})", 200,
       DirectionsStatus::InvalidAnswer},
      {"a distance of text", R"({"code":"Ok","routes":[{)" + line + R"(,"distance":"12"}]})", 200,
       DirectionsStatus::InvalidAnswer},
      {"a distance round the earth twice", R"({"code":"Ok","routes":[{)" + line + R"(,"distance":9e7}]})", 200,
       DirectionsStatus::InvalidAnswer},
      {"a polyline string geometry", R"({"code":"Ok","routes":[{"geometry":"_p~iF~ps|U","distance":5}]})", 200,
       DirectionsStatus::InvalidAnswer},
      {"a point off the globe",
       R"({"code":"Ok","routes":[{"geometry":{"type":"LineString","coordinates":[[16.3,48.2],[16.3,95]]},"distance":5}]})",
       200, DirectionsStatus::InvalidAnswer},
      {"a geometry of one point",
       R"({"code":"Ok","routes":[{"geometry":{"type":"LineString","coordinates":[[16.3,48.2]]},"distance":5}]})", 200,
       DirectionsStatus::InvalidAnswer},
      {"nesting far too deep", std::string(3000, '[') + std::string(3000, ']'), 200, DirectionsStatus::InvalidAnswer},
  };
  for (const Case& c : cases) {
    const auto response = Ask(c.body, c.status);
    EXPECT_EQ(response.status, c.expected) << c.name;
    // One bad point spoils the whole route: in the off-the-globe case the first point is fine, and
    // still nothing is returned.
    EXPECT_TRUE(response.routes.empty()) << c.name;
  }
}

TEST_F(RouteApiDirectionsServiceTest, CancelStopsAStalledQueryAndAnswersCancelledOnce) {
  server.SetMode(Testing::LoopbackServer::Mode::Stall);
  RouteApiDirectionsService service(world, server.Url("/"));
  Answer answer;
  auto handle = service.Query({{from, to}}, answer.Callback());
  // Waits until the request has reached the server, so that the cancel hits a query in flight and
  // not one that was never sent.
  ASSERT_TRUE(server.WaitForHits(1));
  handle.Cancel();
  ASSERT_TRUE(world.PumpUntil([&] { return answer.calls > 0; }, kRealWaitSeconds));
  EXPECT_EQ(answer.response.status, DirectionsStatus::Cancelled);
  world.StepFrames(3);
  EXPECT_EQ(answer.calls, 1);
}

TEST_F(RouteApiDirectionsServiceTest, NoServerMeansFailed) {
  // Nothing listens on this port, so the connection itself fails. That gives Failed, as opposed to
  // InvalidAnswer, which needs a body to judge.
  RouteApiDirectionsService service(world, "http://127.0.0.1:" + std::to_string(Testing::ClosedLoopbackPort()));
  Answer answer;
  (void)service.Query({{from, to}}, answer.Callback());
  ASSERT_TRUE(world.PumpUntil([&] { return answer.calls > 0; }, kRealWaitSeconds));
  EXPECT_EQ(answer.response.status, DirectionsStatus::Failed);
}

}  // namespace
}  // namespace Mirvel::Platform::Map
