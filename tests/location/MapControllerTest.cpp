/*
 * The tests build the map screen in a simulated world and move time forward in fixed frames, so an
 * animation or a delayed event advances only while a test runs the clock. The zoom and offset
 * calculations are static and checked without a screen; the fixture's tests start with the map
 * already shown and settled. A test that needs other settings, or a map not yet shown, builds its
 * own rig. Most tests change the user's or station's place, call the controller or the screen,
 * then check its state just before and just after the moment it should change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MapScreenRig.h"
#include "MarkerTestSupport.h"
#include "engine/AudioListener.h"
#include "frame/AppStatus.h"
#include "data/SceneRecord.h"
#include "engine/RawImage.h"
#include "engine/Texture2D.h"

namespace Mirvel::Location::Testing {
namespace {

using General::CenterMapType;
using Platform::Map::Vector2d;

// Degrees of latitude for `meters` along a meridian on the distance sphere.
double NorthDegrees(double meters) { return meters / (CurrentLocationManager::kEarthRadius * M_PI / 180.0); }

TEST(MapZoom, ZoomByDistanceFollowsTheLogCurveInsideTheConfiguredRange) {
  struct Case {
    double meters;
    float minZoom, maxZoom;
    float zoom;
  };
  // On the curve each doubling of the distance costs about 0.972 zoom levels: 500 m gives 14.947
  // and 1000 m gives 13.975. At 50 m the curve gives 18.176, which shows only when the maximum is
  // 30 and is cut to 17.75 otherwise. Zero has no logarithm and gets 17.5, still limited by the
  // maximum, as the 17.0 row shows. The huge distance ends at the minimum, 2.
  const Case cases[] = {
      {50, 2, 17.75f, 17.75f},  {50, 2, 30, 18.176f},    {100, 2, 17.75f, 17.204f}, {500, 2, 17.75f, 14.947f},
      {1000, 2, 17.75f, 13.975f}, {5000, 2, 17.75f, 11.718f}, {10000, 2, 17.75f, 10.746f},
      {0, 2, 17.75f, 17.5f},    {0, 2, 17.0f, 17.0f},     {1e9, 2, 17.75f, 2.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(MapController::ZoomForDistance(c.meters, c.minZoom, c.maxZoom), c.zoom, 1e-3) << c.meters;
}

TEST(MapZoom, UpperCentreOffsetMovesTheTargetSouthOnlyAndShrinksWithZoom) {
  // The offset shrinks by the same factor as the zoom curve, about 3.86 for two levels: 0.0170398
  // / 0.0044130 and 0.0044130 / 0.0011429 both give it. Here, x is latitude and y is longitude, so
  // a negative x is a move to the south.
  const std::pair<double, double> cases[] = {{12, -0.0170398}, {14, -0.0044130}, {16, -0.0011429}};
  for (auto [zoom, latitude] : cases) {
    const Vector2d offset = MapController::CalcOffsetForUpperCenterInLatLon(zoom);
    EXPECT_NEAR(offset.x, latitude, 1e-7) << zoom;
    EXPECT_EQ(offset.y, 0.0);
  }
  // The midpoint is a plain average of each coordinate: (1 + 3) / 2 = 2 and (2 - 4) / 2 = -1.
  EXPECT_EQ(MapController::CalculateMidPoint({1, 2}, {3, -4}), Vector2d(2, -1));
}

struct MapControllerTest : ::testing::Test {
  MapScreenRig rig;
  void SetUp() override { rig.ShowAndSettle(); }
  // The user at the start point, the station `meters` north of them.
  void PlaceStationNorth(double meters) {
    // Only the latitude differs from the user's, so the distance between them runs along a
    // meridian and comes out as `meters`, which lets the tests reuse the zooms of the distance
    // table.
    rig.station = rig.MakeStation(rig.controller->userLocation.x + NorthDegrees(meters), rig.controller->userLocation.y);
  }
};

TEST_F(MapControllerTest, ARebuildOfTheMarkersAnnouncesThemOneFrameLater) {
  auto* list = rig.world.CreateNode("markers")->AddComponent<FakeMarkerList>();
  rig.controller->stationMarkerSet = list->Weak<IStationMarkers>();
  int initialised = 0;
  Engine::EventToken token = rig.controller->OnMapMarkersInitialized.Subscribe([&] { ++initialised; });
  // The call only schedules the announcement. The check right after it, before any frame has run,
  // would fail if the event were raised inside the call.
  rig.controller->InitStationMarkersAndFindClosestStation(false, false);
  EXPECT_EQ(initialised, 0) << "the markers settle first";
  rig.world.StepFrames(1, MapScreenRig::kFrame);
  EXPECT_EQ(initialised, 1);
  // A further second shows that the announcement is made once per rebuild and is not repeated each
  // frame.
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  EXPECT_EQ(initialised, 1);
}

TEST_F(MapControllerTest, ShowingTheMapInitialisesItOnceAtTheStartPointWithTheIntegerZoom) {
  EXPECT_TRUE(rig.ui->MapInitialized());
  EXPECT_TRUE(rig.ui->mapVisible);
  EXPECT_TRUE(rig.markerTouch->ActiveSelf());
  EXPECT_TRUE(rig.movement->isMovementEnabled);
  // The fraction is cut off, not rounded: 12.8 becomes 12, where rounding would give 13.
  EXPECT_EQ(rig.view->InitialZoom(), 12) << "mapStartingZoom 12.8";
  int initialised = 0;
  Engine::EventToken token = rig.view->OnInitialized.Subscribe([&] { ++initialised; });
  rig.ui->ShowMap(false, false);
  rig.world.RunFor(0.5, MapScreenRig::kFrame);
  EXPECT_EQ(initialised, 0) << "the second show does not start the map over";
}

TEST(MapStart, TheStartPointIsReadAsInvariantFloatsAndAnythingElseCountsAsZero) {
  struct Case {
    const char* lat;
    const char* lon;
    Vector2d center;
  };
  // The expected centres are float literals because the text is read as a float and then widened;
  // the double 48.2085 would not compare equal. The whole text must be a number with a decimal
  // point: the comma in "48,2085" and the trailing letter in "16.5x" make the value zero instead
  // of 48 or 16.5.
  const Case cases[] = {
      {"48.2085", "16.3725", {48.2085f, 16.3725f}},
      {"48,2085", "", {0, 0}},
      {"north", "16.5x", {0, 0}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh rig, since the map takes its start point only when it is first
    // shown.
    MapScreenRig rig([&](General::ProjectConfiguration& s) {
      s.mapStartingLat = c.lat;
      s.mapStartingLon = c.lon;
    });
    rig.ui->ShowMap(false, false);
    EXPECT_EQ(rig.view->CenterLatitudeLongitude(), c.center) << c.lat << " " << c.lon;
  }
}

TEST_F(MapControllerTest, ZoomOnUserAndStationEndsHalfwayBetweenThemAtTheDistanceZoom) {
  struct Case {
    CenterMapType centering;
    bool sheetVisible;
    bool offset;
  };
  // Center keeps the exact midpoint even with the sheet open, Auto shifts only while the sheet is
  // visible, and UpperCenter shifts whether it is or not.
  const Case cases[] = {{CenterMapType::Center, true, false},
                        {CenterMapType::Auto, false, false},
                        {CenterMapType::Auto, true, true},
                        {CenterMapType::UpperCenter, false, true}};
  PlaceStationNorth(1000);
  const Vector2d mid = MapController::CalculateMidPoint({rig.station->latitude, rig.station->longitude},
                                                        rig.controller->userLocation);
  // The cases share one screen, so each flight starts where the one before it ended. The result
  // must depend on the target alone.
  for (const Case& c : cases) {
    rig.sheetVisible = c.sheetVisible;
    rig.controller->ZoomOnUserAndCurrentStation(c.centering);
    EXPECT_TRUE(rig.controller->isMapAnimating);
    rig.world.RunFor(1.4, MapScreenRig::kFrame);
    EXPECT_TRUE(rig.controller->isMapAnimating) << "the end comes 1.5 s after the start";
    rig.world.RunFor(0.2, MapScreenRig::kFrame);
    EXPECT_FALSE(rig.controller->isMapAnimating);
    EXPECT_NEAR(rig.view->Zoom(), 13.975f, 1e-3);
    // This is the upper-centre offset at the reached zoom of 13.975, slightly more than the
    // 0.0044130 that belongs to zoom 14.
    const double south = c.offset ? -0.0044882 : 0.0;
    EXPECT_NEAR(rig.view->CenterLatitudeLongitude().x, mid.x + south, 1e-6) << static_cast<int>(c.centering);
    EXPECT_NEAR(rig.view->CenterLatitudeLongitude().y, mid.y, 1e-9);
  }
}

TEST_F(MapControllerTest, CloseOrEqualPositionsZoomToTheSamePlaceZoomOrTheMaximum) {
  // Equal positions use the fixed 17.5. At 20 m the curve would give about 19.5 and is cut to the
  // maximum of 17.75, so two people at the same spot see a slightly wider map than two who stand
  // 20 m apart.
  const std::pair<double, float> cases[] = {{0.0, 17.5f}, {20.0, 17.75f}};
  for (auto [meters, zoom] : cases) {
    PlaceStationNorth(meters);
    rig.controller->ZoomOnUserAndCurrentStation(CenterMapType::Center);
    rig.world.RunFor(1.6, MapScreenRig::kFrame);
    EXPECT_NEAR(rig.view->Zoom(), zoom, 1e-4) << meters;
  }
}

TEST_F(MapControllerTest, AnimationStartedDuringAnotherRunsItsFullLength) {
  PlaceStationNorth(1000);
  rig.controller->ZoomOnUserAndCurrentStation(CenterMapType::Center);
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  PlaceStationNorth(10000);
  rig.controller->ZoomOnUserAndCurrentStation(CenterMapType::Center);
  // The second flight starts at 1.0 s and ends at 2.5 s. This check is at 2.0 s, after the first
  // flight would have ended at 1.5 s; had its end still fired, the flag would be false here. The
  // next run reaches 2.6 s.
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  EXPECT_TRUE(rig.controller->isMapAnimating) << "the first one's end was cancelled";
  rig.world.RunFor(0.6, MapScreenRig::kFrame);
  EXPECT_FALSE(rig.controller->isMapAnimating);
  EXPECT_NEAR(rig.view->Zoom(), 10.746f, 1e-3);
}

TEST_F(MapControllerTest, NoStationFliesToTheUserAndAStationAtZeroZeroIsNotAnimatedTo) {
  rig.station = nullptr;
  rig.controller->userLocation = {48.21, 16.38};
  rig.controller->ZoomOnUserAndCurrentStation(CenterMapType::Auto);
  // The flight to the user takes longer than the 1.5 s of the flight to user and station. It must
  // be over before the second half, or its flag would still be set when the station at zero is
  // tried.
  rig.world.RunFor(2.6, MapScreenRig::kFrame);
  EXPECT_NEAR(rig.view->CenterLatitudeLongitude().x, 48.21, 1e-9);
  EXPECT_NEAR(rig.view->Zoom(), rig.controller->focusOnUserZoomLevel, 1e-4);

  rig.station = rig.MakeStation(0.0, 0.0);
  rig.controller->ZoomOnUserAndCurrentStation(CenterMapType::Auto);
  EXPECT_FALSE(rig.controller->isMapAnimating);
}

TEST_F(MapControllerTest, CentreOnUserMessageStopsFollowingAndFliesToTheUserOnce) {
  rig.controller->userLocation = {48.21, 16.38};
  rig.controller->StartKeepingFocusOnUserLocation();
  rig.world.RunFor(2.1, MapScreenRig::kFrame);
  ASSERT_TRUE(rig.controller->keepFocusOnUserLocation) << "following starts when the zoom tween ends";
  rig.controller->userLocation = {48.22, 16.39};
  // While following, a single frame is enough to bring the centre to the user; there is no flight
  // in between.
  rig.world.Step(MapScreenRig::kFrame);
  EXPECT_NEAR(rig.view->CenterLatitudeLongitude().x, 48.22, 1e-9) << "following";

  rig.Send<MessageBus::CenterMapOnUserMsg>();
  EXPECT_FALSE(rig.controller->keepFocusOnUserLocation);
  EXPECT_EQ(rig.analytics->events.back(), "map_locate_user_button_pressed");
  // The two runs enclose the end of the flight: still animating 2.0 s after the message, finished
  // by 2.6 s.
  rig.world.RunFor(2.0, MapScreenRig::kFrame);
  EXPECT_TRUE(rig.controller->isMapAnimating);
  rig.world.RunFor(0.6, MapScreenRig::kFrame);
  EXPECT_FALSE(rig.controller->isMapAnimating);
  // The user moves only after the flight has ended, so a centre that stays at 48.22 proves that
  // the end of the flight does not turn following on again.
  rig.controller->userLocation = {48.3, 16.5};
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  EXPECT_NEAR(rig.view->CenterLatitudeLongitude().x, 48.22, 1e-9) << "stays, no following";
}

TEST_F(MapControllerTest, ReturningToTheForegroundReframesAfterAWalkOfAHundredMetres) {
  struct Case {
    double walked;
    bool arOn;
    bool reframes;
  };
  // The first two cases lie on either side of 100 m. The third walks far enough but has AR on,
  // which suppresses the reframing.
  const Case cases[] = {{99, false, false}, {100.5, false, true}, {500, true, false}};
  rig.service->locationServiceStarted = true;
  PlaceStationNorth(1000);
  General::AppStatus* status = General::AppStatus::Instance();
  for (const Case& c : cases) {
    // This lets the flight of the previous case run out, as its flag would otherwise be taken for
    // a reframing by this one.
    rig.world.RunFor(2.0, MapScreenRig::kFrame);
    rig.PlaceUser(kStartLat, kStartLon);
    // Losing the focus stores the current place, so the user must be at the start point before it
    // and at the new place before the focus returns.
    status->onUnfocus.Raise();
    rig.PlaceUser(kStartLat + NorthDegrees(c.walked), kStartLon);
    rig.ar->enabled = c.arOn;
    status->onFocus.Raise();
    EXPECT_EQ(rig.controller->isMapAnimating, c.reframes) << c.walked;
    ASSERT_TRUE(rig.controller->LastLocationBeforeUnfocus());
    EXPECT_EQ(rig.controller->LastLocationBeforeUnfocus()->latitude, c.arOn ? kStartLat + NorthDegrees(c.walked) : kStartLat)
        << "with AR on the remembered place is only refreshed";
  }
}

TEST_F(MapControllerTest, HidingHandsTheScreenToTheArCameraAndTheMapCameraGoesWhenItIsThere) {
  auto* ear = rig.camera->GetNode().AddComponent<Engine::AudioListener>();
  rig.ui->mapAudioListener = ear->Weak<Engine::AudioListener>();
  Engine::Camera* arCamera = nullptr;
  // The camera is looked up on each call through a captured reference, so the test can let it
  // appear later just by setting the pointer.
  rig.ui->arCamera = [&] { return arCamera; };
  int hidden = 0;
  Engine::EventToken token = rig.ui->OnMapHidden.Subscribe([&] { ++hidden; });
  rig.ui->HideMap();
  rig.ui->HideMap();
  EXPECT_EQ(hidden, 1) << "hiding a hidden map does nothing";
  EXPECT_FALSE(rig.movement->isMovementEnabled);
  EXPECT_FALSE(rig.markerTouch->ActiveSelf());
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  EXPECT_FALSE(ear->Enabled()) << "the map's ear goes with the hide";
  EXPECT_TRUE(rig.camera->GetNode().ActiveSelf()) << "no AR camera yet: the map stays behind";
  arCamera = rig.world.CreateNode("ARCamera")->AddComponent<Engine::Camera>();
  rig.world.StepFrames(1, MapScreenRig::kFrame);
  EXPECT_FALSE(rig.camera->GetNode().ActiveSelf()) << "in the frame the AR camera is seen";

  rig.ui->ShowMap(false, false);
  EXPECT_FALSE(arCamera->Enabled());
  EXPECT_TRUE(rig.camera->GetNode().ActiveSelf());
  EXPECT_TRUE(ear->Enabled());
  EXPECT_TRUE(rig.movement->isMovementEnabled);

  // The AR rig is there before the hide (as AR start does it): the map
  // camera goes in the frame the hide ends, not one later.
  rig.world.RunFor(1.0, MapScreenRig::kFrame);
  rig.ui->HideMap();
  EXPECT_TRUE(arCamera->Enabled());
  int frames = 0;
  // The camera is checked before each step while the view is still visible, and once more after
  // the step that ends the fade, so a switch-off one frame late fails. The limit of 120 frames
  // keeps a fade that never ends from hanging the test; the assertion below then reports it.
  while (rig.ui->isVisible && frames < 120) {
    EXPECT_TRUE(rig.camera->GetNode().ActiveSelf()) << "the map stays behind the fading view";
    rig.world.StepFrames(1, MapScreenRig::kFrame);
    ++frames;
  }
  ASSERT_FALSE(rig.ui->isVisible);
  EXPECT_FALSE(rig.camera->GetNode().ActiveSelf());
}

TEST(MapAccess, WithoutTheMapRightNothingShowsOrAnimates) {
  MapScreenRig rig;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  ASSERT_FALSE(Data::UserManager::CurrentPersona()->Can(Data::Access::Map));
  rig.ui->ShowMap(false, true);
  EXPECT_FALSE(rig.ui->MapInitialized());
  // The station has a real position away from the user, so a missing animation can't be put down
  // to equal or zero coordinates.
  rig.station = rig.MakeStation(kStartLat + 0.01, kStartLon);
  rig.controller->ZoomOnUserAndCurrentStation(CenterMapType::Center);
  rig.controller->MoveToUserLocationMarker();
  EXPECT_FALSE(rig.controller->isMapAnimating);
}

TEST(MapAccess, TheFlowWithoutAMapNeverShowsIt) {
  MapScreenRig rig([](General::ProjectConfiguration& s) { s.appFlow = General::AppFlow::SelfGuidedWithoutMap; });
  rig.ui->ShowMap(false, false);
  EXPECT_FALSE(rig.ui->MapInitialized());
}

}  // namespace
}  // namespace Mirvel::Location::Testing

namespace Mirvel::Location::Testing {
namespace {

// The closest-scene button shows the first thumbnail of the scene it was
// last updated for; a picture that arrives after a newer update is dropped.
TEST_F(MapControllerTest, TheClosestSceneButtonShowsTheLatestScenesThumbnail) {
  auto* picture = rig.world.CreateNode("Thumbnail")->AddComponent<Engine::RawImage>();
  rig.controller->closestSceneThumbnail = picture->Weak<Engine::RawImage>();
  // The requests are kept unanswered with their callbacks, so the test can deliver the pictures in
  // an order of its own.
  std::vector<std::pair<std::string, std::function<void(std::shared_ptr<Engine::Texture2D>)>>> asked;
  rig.controller->sceneThumbnails = [&](const Data::SceneRecord& scene,
                                        std::function<void(std::shared_ptr<Engine::Texture2D>)> done) {
    asked.emplace_back(scene.sceneID, std::move(done));
  };
  Data::SceneRecord first, second;
  first.sceneID = "s1";
  second.sceneID = "s2";
  rig.controller->UpdateClosestSceneButton(first, "12 m");
  rig.controller->UpdateClosestSceneButton(second, "40 m");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, "s1");
  auto late = std::make_shared<Engine::Texture2D>(2, 2);
  auto current = std::make_shared<Engine::Texture2D>(4, 4);
  // The newer request is answered first. The older answer that follows belongs to a scene the
  // button no longer shows and must leave the picture alone.
  asked[1].second(current);
  asked[0].second(late);
  EXPECT_EQ(picture->Texture(), current) << "the first scene's late picture does not replace the second's";
  // Going back to the first scene asks for its thumbnail again, which makes this the third
  // request. Its empty answer is current, so it clears the picture and does not leave the second
  // scene's on show.
  rig.controller->UpdateClosestSceneButton(first, "12 m");
  asked[2].second(nullptr);
  EXPECT_EQ(picture->Texture(), nullptr) << "a scene without a thumbnail shows none";
}

}  // namespace
}  // namespace Mirvel::Location::Testing
