/*
 * Drives the map camera with simulated fingers, taps and wheel steps and checks where the map ends
 * up and which events it raises. The Gestures fixture settles a MapScreenRig, puts the map on the
 * start point at zoom 15 and only then subscribes its counters. Several tests read the place under
 * a screen point before a gesture and use MercatorGap afterwards to see that it is still there.
 * The others cover the zoom limits, drags that must be ignored and turning the device.
 */
#include <gtest/gtest.h>

#include "MapScreenRig.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "frame/AppStatus.h"
#include "platform/map/WebMercator.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::Location::Testing {
namespace {

using Platform::Map::Vector2d;
using Platform::Map::WebMercator;

// Metres between two geographic positions on the Mercator plane.
double MercatorGap(const Vector2d& a, const Vector2d& b) {
  // Web Mercator stretches lengths by 1 / cos(latitude), about 1.5 at the start point, so the 0.01
  // limit used below is roughly 7 mm on the ground.
  return (WebMercator::LatLonToMeters(a) - WebMercator::LatLonToMeters(b)).Magnitude();
}

struct Gestures : ::testing::Test {
  MapScreenRig rig;
  int pans = 0, zooms = 0, zoomEnds = 0;
  // The tokens are declared after the rig, so they are released before the rig they subscribe to
  // is destroyed.
  Engine::EventToken panToken, zoomToken, endToken;

  void SetUp() override {
    rig.ShowAndSettle();
    // Comes before the subscriptions so that placing the map is not counted as a gesture.
    rig.view->UpdateMap({kStartLat, kStartLon}, 15.0f);
    panToken = rig.movement->OnMapPanChanged.Subscribe([this] { ++pans; });
    zoomToken = rig.movement->OnMapZoomChanged.Subscribe([this] { ++zooms; });
    endToken = rig.movement->OnZoomEnded.Subscribe([this] { ++zoomEnds; });
    rig.Idle();
  }
  // Returns a reference, so a test that compares with an earlier centre has to take a copy first.
  const Vector2d& Center() const { return rig.view->CenterLatitudeLongitude(); }
};

TEST_F(Gestures, ADragKeepsTheTouchedPlaceUnderTheFinger) {
  const Vector2d grabbed = rig.GeoAt({500, 1000});
  rig.Down(1, {500, 1000});
  rig.Move(1, {560, 1040});
  rig.Move(1, {650, 900});
  EXPECT_TRUE(rig.movement->isMapMoving);
  EXPECT_LT(MercatorGap(rig.GeoAt({650, 900}), grabbed), 0.01);
  // In these vectors x is latitude and y is longitude. The finger went 150 px to the right, so the
  // centre's longitude must drop.
  EXPECT_LT(Center().y, kStartLon) << "dragging east shows what lies west";
  rig.Up(1, {650, 900});
  EXPECT_FALSE(rig.movement->isMapMoving);
  EXPECT_GE(pans, 3);
  EXPECT_EQ(zooms, 0);
}

TEST_F(Gestures, DegreeMethodPansByTheTileScaleTimesThePanSpeed) {
  rig.movement->_useDegreeMethod = true;
  rig.Down(1, {500, 1000});
  rig.Move(1, {500, 1100});
  // 100 px is 10 world units (orthographic size 100 over 1000 px height halves).
  const double factor = rig.movement->_panSpeed * static_cast<float>(WebMercator::TileScaleInDegrees(kStartLat, 15));
  // The finger moves up and the map follows it, so the centre goes south by 10 units times the
  // factor. The finger's x never changes, which leaves the longitude alone.
  EXPECT_NEAR(Center().x, kStartLat - 10.0 * factor, 1e-5);
  EXPECT_NEAR(Center().y, kStartLon, 1e-9);
}

TEST_F(Gestures, APinchWideningByAHundredPixelsZoomsInByPointThreeAboutTheFingersMidpoint) {
  rig.Down(1, {400, 1000});
  rig.Down(2, {600, 1000});
  // The anchor is the midpoint after the move, (400 + 700) / 2 = 550, not the 500 at which the
  // pinch began.
  const Vector2d midBefore = rig.GeoAt({550, 1000});
  const float zoomBefore = rig.view->Zoom();
  rig.Move(2, {700, 1000});
  // The finger gap grows from 200 to 300 px, and those 100 px are worth 0.3 zoom levels.
  EXPECT_NEAR(rig.view->Zoom(), zoomBefore + 0.3f, 1e-5);
  EXPECT_LT(MercatorGap(rig.GeoAt({550, 1000}), midBefore), 0.01);
  EXPECT_EQ(zooms, 1);
  EXPECT_TRUE(rig.movement->isMapMoving);

  // A pinch that ends with one finger lifted does not pan.
  rig.Up(2, {700, 1000});
  const Vector2d center = Center();
  rig.Move(1, {100, 300});
  rig.Move(1, {150, 400});
  EXPECT_EQ(Center(), center);
  rig.Up(1, {150, 400});
  EXPECT_EQ(zoomEnds, 1) << "the first frame without fingers ends the zoom";
}

TEST_F(Gestures, TapsLessThanPointThreeSecondsApartZoomInByPointFourFiveAboutTheTap) {
  struct Case {
    const char* name;
    int taps;
    int framesBetween;
    float zoomGain;
  };
  // Every tap that follows another closely enough adds 0.45, so three quick taps form two pairs
  // and gain 0.9.
  const Case cases[] = {
      {"double tap", 2, 0, 0.45f},
      {"triple tap zooms again", 3, 0, 0.9f},
      {"0.4 s apart", 2, 26, 0.0f},
      {"single tap", 1, 0, 0.0f},
  };
  for (const Case& c : cases) {
    rig.view->UpdateMap({kStartLat, kStartLon}, 15.0f);
    // Waits longer than the 0.3 s tap window, so the last tap of one case cannot pair with the
    // first tap of the next.
    rig.world.RunFor(0.5, MapScreenRig::kFrame);
    const glm::vec2 p{700, 1300};
    const Vector2d tapped = rig.GeoAt(p);
    for (int i = 0; i < c.taps; ++i) {
      rig.Tap(p);
      for (int f = 0; f < c.framesBetween; ++f) rig.Idle();
    }
    EXPECT_NEAR(rig.view->Zoom(), 15.0f + c.zoomGain, 1e-5) << c.name;
    EXPECT_LT(MercatorGap(rig.GeoAt(p), tapped), 0.01) << c.name;
  }
}

TEST_F(Gestures, TheWheelZoomsAboutTheMouseAndTheZoomEndsInTheNextFrame) {
  const glm::vec2 at{300, 1700};
  const Vector2d before = rig.GeoAt(at);
  rig.Wheel(at, 120.0f);
  // Works out as 0.3 * 120 / 200 = 0.18, so the zoom becomes 15.18.
  EXPECT_NEAR(rig.view->Zoom(), 15.0f + 0.3f * 120.0f / 200.0f, 1e-5);
  EXPECT_LT(MercatorGap(rig.GeoAt(at), before), 0.01);
  EXPECT_EQ(zoomEnds, 0);
  rig.Idle();
  EXPECT_EQ(zoomEnds, 1);
  // The end of the zoom and the end of the movement are separate: OnZoomEnded has already been
  // raised here, but isMapMoving holds a little longer.
  EXPECT_TRUE(rig.movement->isMapMoving);
  rig.world.RunFor(0.2, MapScreenRig::kFrame);
  EXPECT_FALSE(rig.movement->isMapMoving) << "0.1 s after the last zoom step";
}

TEST_F(Gestures, ZoomStaysInTheConfiguredRangeAndAStepOntoTheMaximumIsStillAZoom) {
  rig.view->UpdateMap(Center(), 17.6f);
  const Vector2d center = Center();
  // 17.6 + 1.5 would be 19.1, so the step is cut to the maximum of 17.75.
  rig.movement->ZoomMap(1.5f, {800, 1800, 50});
  EXPECT_FLOAT_EQ(rig.view->Zoom(), 17.75f);
  EXPECT_EQ(Center(), center) << "at the maximum the touched point is not kept";
  EXPECT_EQ(zooms, 1) << "the zoom changed, so markers must be placed again";
  EXPECT_EQ(pans, 1);
  rig.movement->ZoomMap(1.5f, {800, 1800, 50});
  EXPECT_EQ(zooms, 1) << "already at the maximum: nothing changed, nothing raised";
  rig.Idle();
  zooms = 0;

  rig.view->UpdateMap(Center(), 2.05f);
  // The lower limit works the same way: 2.05 - 1 would be 1.05 and is held at 2.
  rig.movement->ZoomMap(-1.0f, {500, 1000, 50});
  EXPECT_FLOAT_EQ(rig.view->Zoom(), 2.0f);
  EXPECT_EQ(zooms, 1);
}

TEST_F(Gestures, NoDragMovesTheMapWhileItIsNotTheUsersToMove) {
  struct Case {
    const char* name;
    std::function<void(MapScreenRig&)> arrange;
    // True where the drag must switch off keepFocusOnUserLocation although the map itself does not
    // move.
    bool endsFollowing;
  };
  const Case cases[] = {
      {"camera animating",
       [](MapScreenRig& r) {
         // The animation's destination is the present centre and zoom, so any shift of the map
         // would have to come from the drag.
         r.controller->isMapAnimating = true;
         r.controller->mapLocation = r.view->CenterLatitudeLongitude();
         r.controller->mapZoomLevel = r.view->Zoom();
       },
       true},
      {"map hidden", [](MapScreenRig& r) { r.movement->isMovementEnabled = false; }, false},
      {"not the map state",
       [](MapScreenRig&) { General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::AR); }, false},
      {"starts on the UI",
       [](MapScreenRig& r) {
         // With anchors and pivot at zero the panel spans 1000 by 500 from the lower left corner,
         // so a drag starting at (500, 200) begins on it.
         Engine::Node* canvas = r.world.CreateNode("Sheet");
         canvas->AddComponent<Engine::Canvas>();
         Engine::Node* rect = r.world.CreateNode("Panel", canvas);
         auto* rt = rect->AddComponent<Engine::RectTransform>();
         rt->SetAnchorMin({0, 0});
         rt->SetAnchorMax({0, 0});
         rt->SetPivot({0, 0});
         rt->SetSizeDelta({1000, 500});
         rect->AddComponent<Engine::Image>();
       },
       false},
  };
  for (const Case& c : cases) {
    MapScreenRig r;
    r.ShowAndSettle();
    c.arrange(r);
    r.controller->keepFocusOnUserLocation = true;
    r.Idle();
    // Read after the idle frame, so a shift made by following the user in that frame is not blamed
    // on the drag.
    const Vector2d center = r.view->CenterLatitudeLongitude();
    r.Down(1, {500, 200});
    r.Move(1, {600, 300});
    r.Move(1, {700, 400});
    EXPECT_EQ(r.view->CenterLatitudeLongitude(), center) << c.name;
    EXPECT_EQ(r.controller->keepFocusOnUserLocation, !c.endsFollowing) << c.name;
    r.Up(1, {700, 400});
  }
}

TEST_F(Gestures, TurningTheDeviceRedrawsTheMapWhereItIs) {
  int updates = 0;
  // The token must live as long as the test needs the count. It is declared after updates, so the
  // subscription ends before the counter it refers to.
  Engine::EventToken token = rig.view->OnUpdated.Subscribe([&] { ++updates; });
  const Vector2d center = Center();
  UI::DetectDeviceOrientationChange::Instance()->TriggerOrientationChangeEvent();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(Center(), center);
  EXPECT_FLOAT_EQ(rig.view->Zoom(), 15.0f);
}

}  // namespace
}  // namespace Mirvel::Location::Testing
