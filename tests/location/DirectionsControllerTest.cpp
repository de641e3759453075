// The walking directions on the map: the map's 20 m trigger, the
// directions controller against a scripted directions service, the route
// line and the duration label. The real graph service drives the pair in
// tests/app (the sample's walkway graph).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MapScreenRig.h"
#include "data/DataRoot.h"
#include "data/DatabaseManager.h"
#include "data/TourRecord.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/Text.h"
#include "frame/AppStatus.h"
#include "frame/InternetChecker.h"
#include "location/DirectionsController.h"
#include "location/DirectionsLineRendererManager.h"
#include "location/DurationLabelManager.h"
#include "location/GeoLocationText.h"
#include "platform/map/DirectionsServices.h"

namespace Mirvel::Location::Testing {
namespace {

using Platform::Map::DirectionsCallback;
using Platform::Map::DirectionsQuery;
using Platform::Map::DirectionsRequestHandle;
using Platform::Map::DirectionsResponse;
using Platform::Map::DirectionsRoute;
using Platform::Map::DirectionsStatus;
using Platform::Map::Vector2d;

// Answers only when the test says so, like a slow server; a cancelled
// query's answer is Cancelled, as the services' contract says.
class ScriptedDirections : public Platform::Map::IDirectionsService {
 public:
  // The state is shared with the handle returned to the caller, so a cancel made through that
  // handle can be seen here.
  struct Pending {
    DirectionsQuery query;
    DirectionsCallback done;
    std::shared_ptr<Platform::Map::internal::DirectionsRequestState> state;
  };
  DirectionsRequestHandle Query(DirectionsQuery query, DirectionsCallback done) override {
    auto state = std::make_shared<Platform::Map::internal::DirectionsRequestState>();
    // Entries stay in the list after they are answered, so an index means the n-th query sent
    // during the whole test.
    queries.push_back({std::move(query), std::move(done), state});
    return DirectionsRequestHandle(state);
  }
  // Answers query i with a route through `points` (the ends included).
  void Answer(std::size_t i, std::vector<Vector2d> points, double meters) {
    Pending& p = queries.at(i);
    // Marked before the callback runs, so that code inside it already sees the request as
    // finished.
    p.state->completed = true;
    DirectionsResponse r;
    r.status = p.state->cancelled ? DirectionsStatus::Cancelled : DirectionsStatus::Ok;
    if (!p.state->cancelled) r.routes.push_back({std::move(points), meters});
    // The callback is moved into a local before it is called. It may send another query, which can
    // grow the list and move its entries, so the entry must not be used from here on.
    if (auto done = std::move(p.done)) done(std::move(r));
  }
  // Uses the query's own waypoints as the route, which gives a line of two points when only start
  // and target were asked for.
  void AnswerStraight(std::size_t i, double meters = 100.0) {
    Answer(i, queries.at(i).query.waypoints, meters);
  }
  bool Cancelled(std::size_t i) const { return queries.at(i).state->cancelled; }
  std::vector<Pending> queries;
};

// Adds tours, a route line, a duration label and the directions controller to the map screen. When
// the constructor returns, the screen has settled and the user stands at the start point with GPS
// marked as initialised.
struct DirectionsRig : MapScreenRig {
  std::shared_ptr<ScriptedDirections> service = std::make_shared<ScriptedDirections>();
  // As a member of the derived rig it is destroyed before the world in the base, with which it was
  // built.
  std::unique_ptr<Data::DatabaseManager> db;
  DirectionsController* directions = nullptr;
  DirectionsLineRendererManager* line = nullptr;
  Engine::LineRenderer* renderer = nullptr;
  DurationLabelManager* label = nullptr;
  Engine::Text* labelText = nullptr;
  // The walker's position, moved on by WalkNorth, so the distances of successive calls add up.
  Data::GeoLocation here{kStartLat, kStartLon};

  explicit DirectionsRig(const std::function<void(General::ProjectConfiguration&)>& configure = {})
      : MapScreenRig([&](General::ProjectConfiguration& s) {
          s.useMapDirections = true;
          s.useCustomTours = true;
          // Runs last so that a test can override the settings above. The check is needed because
          // calling an empty std::function throws.
          if (configure) configure(s);
        }) {
    auto root = std::make_shared<Data::DataRoot>();
    station = MakeStation(kStartLat + 0.004, kStartLon + 0.002);
    root->stations.push_back(station);
    // Two tours with two stations each: tour0 runs from 48.20, 16.37 to 48.21, 16.38, and tour1
    // lies 0.01 degrees further north. Their stations also join the general list, which then holds
    // five with the current one.
    for (int i = 0; i < 2; ++i) {
      auto tour = std::make_shared<Data::TourRecord>();
      tour->tourID = "tour" + std::to_string(i);
      tour->active = true;
      tour->stations = {MakeStation(48.20 + i * 0.01, 16.37, "01" + std::to_string(i)),
                        MakeStation(48.21 + i * 0.01, 16.38, "02" + std::to_string(i))};
      for (const auto& s : tour->stations) root->stations.push_back(s);
      root->tours.push_back(tour);
    }
    db = std::make_unique<Data::DatabaseManager>(world);
    db->LoadFromParsedJSON(root);
    controller->databaseManager = [raw = db.get()] { return raw; };
    controller->mapParent = view->GetNode().Weak();
    controller->locationManager = manager->Weak<CurrentLocationManager>();

    Engine::Node* lineNode = world.CreateNode("WalkingDirectionsLine");
    renderer = lineNode->AddComponent<Engine::LineRenderer>();
    renderer->SetSharedMaterial(std::make_shared<Engine::Material>("Route"));
    line = lineNode->AddComponent<DirectionsLineRendererManager>();
    line->map = view->Weak<Platform::Map::MapView>();
    line->width = 2.0f;
    Engine::Node* labelNode = world.CreateNode("WalkingTime");
    labelText = labelNode->AddComponent<Engine::Text>();
    label = labelNode->AddComponent<DurationLabelManager>();
    label->durationText = labelText->Weak<Engine::Text>();
    label->map = view->Weak<Platform::Map::MapView>();

    // Registered before the controller's node is switched on, so that the scripted service is
    // already in place when the controller starts.
    Platform::Map::DirectionsServices::Of(world).Set(service);
    Engine::Node* node = world.CreateNode("Directions");
    // Kept inactive while its references are filled in and activated only after the last one, so
    // that start-up code does not run on a half-wired controller.
    node->SetActive(false);
    directions = node->AddComponent<DirectionsController>();
    directions->mapController = controller->Weak<MapController>();
    directions->walkingDirectionsLine = lineNode->Weak();
    directions->durationLabel = label->Weak<DurationLabelManager>();
    directions->walkingRoutePrefab = {"WalkingRoute", [](Engine::World&, Engine::Node& root) {
                                        root.AddComponent<Engine::LineRenderer>();
                                        root.AddComponent<DirectionsLineRendererManager>();
                                      }};
    node->SetActive(true);
    controller->directionsController = directions->Weak<DirectionsController>();
    ShowAndSettle();
    // Set by hand because no device fix is awaited here; the position then comes from PlaceUser.
    manager->isGPSInitialized = true;
    PlaceUser(here.latitude, here.longitude);
  }

  void WalkNorth(double metres) {
    AddMeters(here, metres, 0.0);
    PlaceUser(here.latitude, here.longitude);
    // Unforced, so whether a query follows is left to the 20 m rule.
    controller->DirectToCurrentStation(false);
  }
  glm::vec3 MapPoint(const Vector2d& p) const { return view->GeoToWorldPosition(p, false); }
};

TEST(DirectionsControllerTest, ANewRouteIsAskedForOnlyAfterTheUserWalkedMoreThan20Metres) {
  DirectionsRig rig;
  rig.controller->DirectToCurrentStation(false);
  ASSERT_EQ(rig.service->queries.size(), 1u) << "the first call, at the place of the last ordering";
  const DirectionsQuery& first = rig.service->queries[0].query;
  // The order matters: the user comes first and the station last, and the drawn line relies on the
  // same order for its ends.
  EXPECT_EQ(first.waypoints, (std::vector<Vector2d>{{kStartLat, kStartLon}, {rig.station->latitude, rig.station->longitude}}));
  EXPECT_EQ(first.profile, Platform::Map::DirectionsProfile::Walking);
  EXPECT_TRUE(first.steps);
  // Answered so that the walking steps below start with no query pending and a line already drawn.
  rig.service->AnswerStraight(0);
  rig.world.Step(MapScreenRig::kFrame);

  struct Step {
    double metres;
    std::size_t queriesAfter;
  };
  // 15 m: none, though the line's start follows; 10 m more (25 m): a query;
  // 5 m after that: none again.
  for (const Step s : {Step{15, 1}, Step{10, 2}, Step{5, 2}}) {
    rig.WalkNorth(s.metres);
    EXPECT_EQ(rig.service->queries.size(), s.queriesAfter) << "after " << s.metres << " m more";
    // Checked after each step, even where no query was sent: the line's start must stay at the
    // user between two routes.
    EXPECT_EQ(rig.line->waypointsGeoLocations.front(), (Vector2d{rig.here.latitude, rig.here.longitude}));
  }
  // Forcing skips the 20 m rule, as the user is only 5 m from where the last query was sent.
  rig.controller->DirectToCurrentStation(true);
  EXPECT_EQ(rig.service->queries.size(), 3u) << "forced";
}

TEST(DirectionsControllerTest, TheFirstFixAndTheStartUpInOneFrameSendOneQuery) {
  DirectionsRig rig;
  // The location change and the start-up both react to the first fix.
  rig.controller->DirectToCurrentStation(false);
  // The forced call comes second on purpose: even force must not repeat a query already sent in
  // this frame, which would only cancel the first.
  rig.controller->DirectToCurrentStation(true);
  EXPECT_EQ(rig.service->queries.size(), 1u) << "one route asked for, not one cancelled by the next";
  EXPECT_FALSE(rig.service->Cancelled(0));
  rig.world.Step(MapScreenRig::kFrame);
  rig.controller->DirectToCurrentStation(true);
  EXPECT_EQ(rig.service->queries.size(), 2u) << "forced in a later frame: asked again";
}

TEST(DirectionsControllerTest, TargetsBeyond10KilometresAreNotAskedForAndTheLineGoes) {
  DirectionsRig rig;
  // About 5.6 km, under the limit. It puts a line and a label on the map first, so that their
  // removal can be seen.
  rig.directions->QueryDirections({{48.0, 16.0}, {48.05, 16.0}});
  rig.service->AnswerStraight(0);
  ASSERT_TRUE(rig.directions->walkingDirectionsLine.Get()->ActiveSelf());
  ASSERT_TRUE(rig.label->GetNode().ActiveSelf());

  const Vector2d from{48.0, 16.0};
  Data::GeoLocation far{48.0, 16.0}, near{48.0, 16.0};
  // One metre to either side of the limit: 10001 m is skipped and reported through the event, 9999
  // m is asked for.
  AddMeters(far, 10001.0, 0.0);
  AddMeters(near, 9999.0, 0.0);
  std::vector<double> skipped;
  auto token1 = rig.directions->OnDirectionsSkippedTooFar.Subscribe([&](double m) { skipped.push_back(m); });
  rig.directions->QueryDirections({from, {far.latitude, far.longitude}});
  EXPECT_EQ(rig.service->queries.size(), 1u);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_GT(skipped[0], 10000.0);
  EXPECT_FALSE(rig.directions->walkingDirectionsLine.Get()->ActiveSelf());
  // Hiding the object is not enough; the points must go too, or the old route could return when
  // the line is shown again.
  EXPECT_TRUE(rig.line->waypointsGeoLocations.empty());
  EXPECT_FALSE(rig.label->GetNode().ActiveSelf());
  rig.directions->QueryDirections({from, {near.latitude, near.longitude}});
  EXPECT_EQ(rig.service->queries.size(), 2u);
}

TEST(DirectionsControllerTest, TheLineStartsAtTheUserAndEndsAtTheStationWithTheServicesPointsBetween) {
  DirectionsRig rig;
  rig.controller->DirectToCurrentStation(true);
  std::vector<Vector2d> points;
  // The first point is 0.00001 degrees off the user and the last one does not match the station
  // either, so the test can tell replaced ends from untouched ones.
  for (int i = 0; i < 12; ++i) points.push_back({kStartLat + 0.0003 * i + 0.00001, kStartLon + 0.0002 * i});
  int finished = 0;
  auto token2 = rig.directions->OnDirectionsQueryFinished.Subscribe([&] { ++finished; });
  rig.service->Answer(0, points, 700.0);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(rig.directions->isWaitingForDirectionsQuery);
  rig.world.Step(MapScreenRig::kFrame);
  const auto& geo = rig.line->waypointsGeoLocations;
  // Still 12 points: the service's first and last are replaced by user and station, not framed by
  // two more. The inner ten have to stay as they came.
  ASSERT_EQ(geo.size(), 12u);
  ASSERT_EQ(rig.renderer->PositionCount(), 12);
  EXPECT_EQ(geo.front(), rig.controller->userLocation);
  EXPECT_EQ(geo.back(), rig.controller->currentStationVector2d);
  for (int i = 1; i < 11; ++i) EXPECT_EQ(geo[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i)]);
  const glm::vec3 start = rig.MapPoint(rig.controller->userLocation);
  // x and z come from the map's projection, while y is a fixed height.
  EXPECT_NEAR(rig.renderer->GetPosition(0).x, start.x, 1e-3);
  EXPECT_NEAR(rig.renderer->GetPosition(0).z, start.z, 1e-3);
  EXPECT_FLOAT_EQ(rig.renderer->GetPosition(0).y, DirectionsLineRendererManager::kLineHeight);
  // One less than the 12 points, so it is not the number of points on the line.
  EXPECT_EQ(rig.line->positionsCount, 11);
  // 700 m at 1.4 m/s: 500 s, 8 minutes.
  EXPECT_EQ(rig.labelText->GetText(), "8 min");
  EXPECT_EQ(rig.label->durationLabelAnchorGeoLocation, rig.controller->currentStationVector2d);
  const glm::vec4 scale = rig.renderer->OwnMaterial()->GetVector(DirectionsLineRendererManager::kMainTextureScaleOffset);
  // The texture repeats by the straight distance between the line's ends divided by its width,
  // which the rig sets to 2, and not by the length along the route.
  EXPECT_NEAR(scale.x, glm::distance(rig.renderer->Positions().front(), rig.renderer->Positions().back()) / 2.0f, 1e-3);
}

TEST(DirectionsControllerTest, ANewQueryCancelsThePendingOneWhoseAnswerIsIgnored) {
  DirectionsRig rig;
  rig.directions->QueryDirections({{48.0, 16.0}, {48.001, 16.0}});
  rig.directions->QueryDirections({{48.0, 16.0}, {48.002, 16.0}});
  ASSERT_EQ(rig.service->queries.size(), 2u);
  EXPECT_TRUE(rig.service->Cancelled(0));
  EXPECT_FALSE(rig.service->Cancelled(1));
  // The late answer arrives as Cancelled. It must neither be stored as the last response nor end
  // the waiting that now belongs to the second query.
  rig.service->AnswerStraight(0);
  EXPECT_FALSE(rig.directions->LastDirectionsResponse());
  EXPECT_TRUE(rig.directions->isWaitingForDirectionsQuery) << "the second is still pending";
  rig.service->AnswerStraight(1);
  ASSERT_TRUE(rig.directions->LastDirectionsResponse());
  EXPECT_FALSE(rig.directions->isWaitingForDirectionsQuery);
}

TEST(DirectionsControllerTest, AnswersAreNotDrawnWhileAROnOrWithoutARoute) {
  struct Case {
    const char* name;
    bool arOn;
    bool route;
  };
  for (const Case c : {Case{"AR on", true, true}, Case{"no route", false, false}}) {
    DirectionsRig rig;
    rig.directions->QueryDirections({{48.0, 16.0}, {48.001, 16.0}});
    // AR is switched on after the query has gone out, so the decision not to draw has to be made
    // when the answer arrives.
    rig.ar->enabled = c.arOn;
    if (c.route) {
      rig.service->AnswerStraight(0);
    } else {
      // Answered by hand, because Answer adds a route to any query that was not cancelled.
      rig.service->queries[0].state->completed = true;
      DirectionsResponse none;
      none.status = DirectionsStatus::NoRoute;
      rig.service->queries[0].done(std::move(none));
    }
    EXPECT_TRUE(rig.line->waypointsGeoLocations.empty()) << c.name;
    // The waiting flag has to clear although nothing is drawn, otherwise the controller would look
    // busy for good.
    EXPECT_FALSE(rig.directions->isWaitingForDirectionsQuery) << c.name;
  }
}

TEST(DirectionsControllerTest, TheLineIsRedrawnFromTheLastAnswerAtMostOnceASecondAsTheUserMoves) {
  DirectionsRig rig;
  rig.controller->DirectToCurrentStation(true);
  rig.service->AnswerStraight(0);
  int draws = 0;
  auto token3 = rig.directions->OnDirectionsQueryFinished.Subscribe([&] { ++draws; });
  // Lets a redraw still due from the answer pass while the user stands still, so that the count
  // taken next is a clean baseline.
  rig.world.RunFor(1.2, MapScreenRig::kFrame);
  const int still = draws;
  // 40 steps of 0.05 s make 2 s, with a move in every step. Redrawing per move would give 40 draws
  // instead of at most two.
  for (int i = 0; i < 40; ++i) {
    rig.controller->userLocation.x += 0.00001;
    rig.world.Step(0.05);
  }
  // 2 s of moving: two redraws, whatever the frame rate.
  EXPECT_GE(draws - still, 1);
  EXPECT_LE(draws - still, 2);
  EXPECT_EQ(rig.service->queries.size(), 1u) << "redraws ask for nothing";
  // Gives the once-a-second limit time to run out, so the last move is drawn too and not lost.
  rig.world.RunFor(1.1, MapScreenRig::kFrame);
  EXPECT_EQ(rig.line->waypointsGeoLocations.front(), rig.controller->userLocation) << "within a second of the last move";
}

TEST(DirectionsControllerTest, TheLineHidesWithoutInternetAndComesBackWithTheNextRedraw) {
  DirectionsRig rig;
  General::InternetChecker* checker = General::InternetChecker::Instance();
  ASSERT_NE(checker, nullptr);
  rig.controller->DirectToCurrentStation(true);
  rig.service->AnswerStraight(0);
  // The flag is changed before the event is raised, so that handlers reading it see the new state.
  General::AppStatus::Instance()->internetAvailable = false;
  checker->OnNoInternetAvailable.Raise();
  EXPECT_FALSE(rig.renderer->Enabled());
  // The points are dropped along with the renderer, so when the internet returns the line is
  // enabled but stays empty until a redraw.
  EXPECT_TRUE(rig.line->waypointsGeoLocations.empty());
  General::AppStatus::Instance()->internetAvailable = true;
  checker->OnInternetAvailable.Raise();
  EXPECT_TRUE(rig.renderer->Enabled());
  // The user has to move for a redraw to happen; it then brings back the two points of the
  // straight answer.
  rig.controller->userLocation.x += 0.0001;
  rig.world.RunFor(1.1, MapScreenRig::kFrame);
  EXPECT_EQ(rig.line->waypointsGeoLocations.size(), 2u);
}

TEST(DirectionsControllerTest, WithTheDirectionLineSwitchedOffNothingIsDrawn) {
  DirectionsRig rig([](General::ProjectConfiguration& s) { s.useDirectionLine = false; });
  rig.controller->DirectToCurrentStation(true);
  rig.service->AnswerStraight(0);
  rig.world.Step(MapScreenRig::kFrame);
  EXPECT_FALSE(rig.renderer->Enabled());
  // A second round in a later frame, because a fresh answer is another moment at which the line
  // could be switched on by mistake.
  rig.controller->DirectToCurrentStation(true);
  rig.service->AnswerStraight(1);
  rig.world.RunFor(1.5, MapScreenRig::kFrame);
  EXPECT_FALSE(rig.renderer->Enabled()) << "answered, still not drawn";
}

TEST(DirectionsControllerTest, EachActiveTourKeepsOneRouteAndSwitchingDirectionsOffRemovesThem) {
  DirectionsRig rig;
  rig.controller->CalculateWalkingRouteBetweenStations();
  ASSERT_EQ(rig.service->queries.size(), 2u);
  EXPECT_EQ(rig.service->queries[0].query.waypoints, (std::vector<Vector2d>{{48.20, 16.37}, {48.21, 16.38}}));
  // Asked again before the first answers: the first per tour gives way.
  rig.controller->CalculateWalkingRouteBetweenStations();
  // Two queries per round make four. The second round cancels the first one tour by tour, so
  // queries 0 and 1 are the ones given up.
  ASSERT_EQ(rig.service->queries.size(), 4u);
  EXPECT_TRUE(rig.service->Cancelled(0));
  EXPECT_TRUE(rig.service->Cancelled(1));
  // The cancelled queries are answered as well; if their answers were used, the count below would
  // not stay at one route per tour.
  for (std::size_t i = 0; i < 4; ++i) rig.service->AnswerStraight(i);
  rig.world.Step(MapScreenRig::kFrame);
  EXPECT_EQ(rig.directions->WalkingRouteCount(), 2u);
  Engine::Node* before = rig.directions->WalkingRouteOf("tour0");
  ASSERT_NE(before, nullptr);
  auto* routeLine = before->GetComponentInChildren<DirectionsLineRendererManager>(true);
  ASSERT_NE(routeLine, nullptr);
  EXPECT_EQ(routeLine->waypointsGeoLocations.size(), 2u);

  rig.controller->CalculateWalkingRouteBetweenStations();
  rig.service->AnswerStraight(4);
  rig.service->AnswerStraight(5);
  rig.world.Step(MapScreenRig::kFrame);
  EXPECT_EQ(rig.directions->WalkingRouteCount(), 2u) << "replaced, not added";
  // Only the addresses are compared, since the old node may be gone by now and must not be
  // accessed.
  EXPECT_NE(rig.directions->WalkingRouteOf("tour0"), before);

  // Changed while routes exist, so the next calculation has to remove the old ones and not merely
  // refrain from asking.
  rig.settings->useMapDirections = false;
  rig.controller->CalculateWalkingRouteBetweenStations();
  rig.world.Step(MapScreenRig::kFrame);
  EXPECT_EQ(rig.directions->WalkingRouteCount(), 0u);
}

TEST(DurationLabelManagerTest, MinutesRoundToTheNearestWithHalvesToEven) {
  Engine::World world;
  Engine::World::Scope scope(world);
  struct Case {
    float seconds;
    const char* text;
  };
  // 150 s are 2.5 minutes and 90 s are 1.5, and both become 2; rounding halves up would turn 150 s
  // into 3. 200 s are 3.33 and give 3, and 29 s stay below one half and give 0.
  for (const Case c : {Case{150, "2 min"}, Case{90, "2 min"}, Case{200, "3 min"}, Case{29, "0 min"}, Case{3600, "60 min"}})
    EXPECT_EQ(DurationLabelManager::DurationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace Mirvel::Location::Testing
