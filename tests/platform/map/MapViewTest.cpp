// The map's centre, zoom and scale, and its geographic <-> world conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "platform/map/MapFixture.h"
#include "platform/map/MapView.h"
#include "platform/map/WebMercator.h"

namespace Mirvel::Platform::Map {
namespace {

using Testing::MapFixture;

// The width of the whole Mercator plane in metres. A zoom level z lays 2^z tiles across it, which
// gives the scale expected below: tileWorldSize * 2^zoom / circumference.
constexpr double kWorldCircumference = 2.0 * WebMercator::kOriginShift;

TEST(MapViewTest, InitializeTakesAnIntegerZoomAndRaisesUpdatedThenInitialized) {
  MapFixture f;
  std::vector<std::string> order;
  auto a = f.map->OnUpdated.Subscribe([&] { order.push_back("updated"); });
  auto b = f.map->OnInitialized.Subscribe([&] { order.push_back("initialized"); });
  EXPECT_FALSE(f.map->IsInitialized());

  f.map->Initialize({52.52, 13.405}, 12);
  EXPECT_TRUE(f.map->IsInitialized());
  // Listeners of the second event can rely on the centre and zoom being in place, since the update
  // is announced first.
  EXPECT_EQ(order, (std::vector<std::string>{"updated", "initialized"}));
  EXPECT_EQ(f.map->InitialZoom(), 12);
  EXPECT_EQ(f.map->AbsoluteZoom(), 12);
  EXPECT_FLOAT_EQ(f.map->Zoom(), 12.0f);
  EXPECT_DOUBLE_EQ(f.map->CenterLatitudeLongitude().x, 52.52);
  EXPECT_DOUBLE_EQ(f.map->CenterLatitudeLongitude().y, 13.405);
  const Vector2d m = WebMercator::LatLonToMeters(52.52, 13.405);
  EXPECT_DOUBLE_EQ(f.map->CenterMercator().x, m.x);
  EXPECT_DOUBLE_EQ(f.map->CenterMercator().y, m.y);
}

TEST(MapViewTest, CentreAndZoomAreClampedWrappedAndFloored) {
  struct Case {
    Vector2d center;
    float zoom;
    Vector2d expectedCenter;
    float expectedZoom;
    int expectedAbsolute;
  };
  // Latitude is clamped to the Mercator limit of 85.05112878, while longitude wraps: 190 - 360 =
  // -170 and -181 + 360 = 179. Zoom is clamped to the limits set below, so 25 becomes 19.5 and 0.5
  // becomes 1. The absolute zoom is the floor of the clamped value, so 19.5 gives 19.
  const Case cases[] = {
      {{10.0, 20.0}, 14.7f, {10.0, 20.0}, 14.7f, 14},
      {{89.0, 190.0}, 3.2f, {85.05112878, -170.0}, 3.2f, 3},
      {{-90.0, -181.0}, 25.0f, {-85.05112878, 179.0}, 19.5f, 19},
      {{0.0, 0.0}, 0.5f, {0.0, 0.0}, 1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.center.ToString() + " " + std::to_string(c.zoom));
    MapFixture f;
    f.map->minZoom = 1.0f;
    f.map->maxZoom = 19.5f;
    f.map->Initialize({0.0, 0.0}, 5);
    f.map->UpdateMap(c.center, c.zoom);
    EXPECT_NEAR(f.map->CenterLatitudeLongitude().x, c.expectedCenter.x, 1e-9);
    EXPECT_NEAR(f.map->CenterLatitudeLongitude().y, c.expectedCenter.y, 1e-9);
    EXPECT_FLOAT_EQ(f.map->Zoom(), c.expectedZoom);
    EXPECT_EQ(f.map->AbsoluteZoom(), c.expectedAbsolute);
    // The initial zoom belongs to Initialize; updates leave it alone, as the root's scale is
    // measured from it.
    EXPECT_EQ(f.map->InitialZoom(), 5);
  }
}

TEST(MapViewTest, UpdatesBeforeInitialisationAndNonNumbersAreRefused) {
  MapFixture f;
  int updates = 0;
  auto t = f.map->OnUpdated.Subscribe([&] { ++updates; });
  f.map->UpdateMap({10.0, 10.0}, 10.0f);
  EXPECT_EQ(updates, 0);
  EXPECT_FALSE(f.map->IsInitialized());
  EXPECT_TRUE(f.world.GetLog().Contains("call Initialize first"));

  f.map->Initialize({1.0, 2.0}, 8);
  // Initialize raises the update event as well, so the count starts afresh.
  updates = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  f.map->UpdateMap({nan, 2.0}, 9.0f);
  f.map->UpdateMap({1.0, 2.0}, std::numeric_limits<float>::infinity());
  // An update is refused as a whole. The second call has a valid centre, but its infinite zoom
  // keeps everything as it was and raises no event.
  EXPECT_EQ(updates, 0);
  EXPECT_DOUBLE_EQ(f.map->CenterLatitudeLongitude().x, 1.0);
  EXPECT_FLOAT_EQ(f.map->Zoom(), 8.0f);
  // Without a zoom the zoom stays; without anything the map stays.
  f.map->UpdateMap({3.0, 4.0});
  f.map->UpdateMap();
  // Both calls count: an update without arguments changes nothing but still raises the event.
  EXPECT_EQ(updates, 2);
  EXPECT_DOUBLE_EQ(f.map->CenterLatitudeLongitude().x, 3.0);
  EXPECT_FLOAT_EQ(f.map->Zoom(), 8.0f);
}

// Subscribes in its Start, as the map's users do.
struct StartSubscriber : Engine::Component {
  // Has to be set before the first frame, because Start reads it.
  MapView* map = nullptr;
  int initialized = 0;
  void Start() override {
    Listen(map->OnInitialized, [this] { ++initialized; });
  }
};

TEST(MapViewTest, InitialisesItselfAfterTheStartsOfItsFirstFrame) {
  MapFixture f;
  f.map->initializeOnStart = true;
  f.map->startCenter = {48.8584, 2.2945};
  f.map->startZoom = 15;
  // Added after the map, so its Start runs after the map's.
  auto* subscriber = f.world.CreateNode("Subscriber")->AddComponent<StartSubscriber>();
  subscriber->map = f.map;

  f.world.Step(1.0 / 60.0);
  EXPECT_TRUE(f.map->IsInitialized());
  // Had the map initialised itself inside its own Start, the event would have come before this
  // component listened, and the count would be 0.
  EXPECT_EQ(subscriber->initialized, 1);
  EXPECT_EQ(f.map->AbsoluteZoom(), 15);
  EXPECT_DOUBLE_EQ(f.map->CenterLatitudeLongitude().x, 48.8584);

  f.world.StepFrames(3);
  EXPECT_EQ(subscriber->initialized, 1);
}

TEST(MapViewTest, GeoWorldRoundTripsAtSeveralCentresAndZooms) {
  struct Centre {
    Vector2d latLon;
    int initialZoom;
  };
  const Centre centres[] = {{{0.0, 0.0}, 2}, {{52.5162746, 13.3777041}, 12}, {{-33.8567844, 151.2152967}, 16},
                            {{69.6492, 18.9553}, 10}};
  // The zooms lie on both sides of the initial ones, so the root is scaled down as well as up.
  // From initial zoom 16 to zoom 2 the factor is 2^-14.
  const float zooms[] = {2.0f, 9.5f, 12.0f, 14.3f, 17.75f};
  const Vector2d offsets[] = {{0.0, 0.0}, {0.01, 0.0}, {0.0, -0.02}, {-0.005, 0.007}, {0.2, 0.3}};
  for (const Centre& c : centres)
    for (float zoom : zooms) {
      SCOPED_TRACE(c.latLon.ToString() + " zoom " + std::to_string(zoom));
      MapFixture f;
      f.map->Initialize(c.latLon, c.initialZoom);
      f.map->UpdateMap(c.latLon, zoom);
      // The centre is at the root's origin.
      const glm::dvec3 origin = f.map->GeoToWorldPositionPrecise(c.latLon);
      // The fixture leaves the root unmoved, so the root's origin is also the world's origin.
      EXPECT_NEAR(glm::length(origin), 0.0, 1e-9);
      for (const Vector2d& o : offsets) {
        const Vector2d p = c.latLon + o;
        const Vector2d precise = f.map->WorldToGeoPositionPrecise(f.map->GeoToWorldPositionPrecise(p));
        // 1e-9 degrees of latitude is about a tenth of a millimetre on the ground.
        EXPECT_NEAR(precise.x, p.x, 1e-9);
        EXPECT_NEAR(precise.y, p.y, 1e-9);
        // Through a float world position: metres near the centre stay exact to
        // well under a centimetre.
        const Vector2d viaFloat = f.map->WorldToGeoPosition(f.map->GeoToWorldPosition(p));
        EXPECT_NEAR(viaFloat.x, p.x, 1e-6);
        EXPECT_NEAR(viaFloat.y, p.y, 1e-6);
      }
    }
}

TEST(MapViewTest, EastIsPlusXNorthIsPlusZAndTheScaleDoublesPerZoomLevel) {
  MapFixture f;
  const Vector2d centre{52.5162746, 13.3777041};
  f.map->Initialize(centre, 14);
  const Vector2d east = centre + Vector2d{0.0, 0.001};
  const Vector2d north = centre + Vector2d{0.001, 0.0};
  const glm::dvec3 e = f.map->GeoToWorldPositionPrecise(east);
  const glm::dvec3 n = f.map->GeoToWorldPositionPrecise(north);
  EXPECT_GT(e.x, 0.0);
  // A step along one geographic axis must not leak into the other world axis.
  EXPECT_NEAR(e.z, 0.0, 1e-9);
  EXPECT_GT(n.z, 0.0);
  EXPECT_NEAR(n.x, 0.0, 1e-9);

  // At an integer zoom a tile of that zoom spans tileWorldSize world units.
  EXPECT_NEAR(f.map->WorldUnitsPerMeter() * WebMercator::TileSizeInMeters(14), f.map->tileWorldSize, 1e-4);
  const double at14 = e.x;
  struct Step {
    float zoom;
    double factor;
  };
  // Each factor is 2^(zoom - 14): zoom 12 gives 2^-2 = 0.25, and 17.75 gives 2^3.75, about 13.45.
  // The ratio to the offset measured at zoom 14 cancels out latitude and tile size.
  const Step steps[] = {{15.0f, 2.0}, {16.0f, 4.0}, {14.5f, std::sqrt(2.0)}, {12.0f, 0.25}, {17.75f, std::exp2(3.75)}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.zoom);
    f.map->UpdateMap(centre, s.zoom);
    EXPECT_NEAR(f.map->GeoToWorldPositionPrecise(east).x / at14, s.factor, 1e-5);
    // The root's scale is a float: a relative error of about 1e-7.
    EXPECT_NEAR(f.map->WorldUnitsPerMeter() / (f.map->tileWorldSize * std::exp2(s.zoom) / kWorldCircumference), 1.0, 1e-6);
  }
}

// A drag on the map plane becomes metres by dividing the world offset by the
// world-relative scale and by (the root's local x scale * 2^(initial - absolute
// zoom)); that must agree with the map's own conversion at every zoom.
TEST(MapViewTest, WorldOffsetsBecomeMetresThroughTheWorldRelativeScale) {
  struct Case {
    int initialZoom;
    float zoom;
  };
  // The cases cover an unchanged zoom, a fraction within the level, and absolute zooms above and
  // below the initial one.
  const Case cases[] = {{12, 12.0f}, {12, 12.8f}, {12, 17.75f}, {16, 13.2f}, {5, 2.0f}};
  const glm::dvec3 offset(37.5, 0.0, -12.25);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.initialZoom) + " -> " + std::to_string(c.zoom));
    MapFixture f;
    f.map->Initialize({45.0, 7.0}, c.initialZoom);
    f.map->UpdateMap({45.0, 7.0}, c.zoom);
    // The root's local scale is 2^(zoom - initial zoom), and the power of two takes the whole
    // levels back out, leaving only the fraction. From 16 to 13.2 the scale is 2^-2.8 and the
    // power is 2^(16 - 13) = 8, so their product is 2^0.2. The world-relative scale accounts for
    // the whole levels.
    const double divisor = f.map->WorldRelativeScale() *
                           (f.root->LocalScale().x * std::exp2(f.map->InitialZoom() - f.map->AbsoluteZoom()));
    // World x runs east and world z north, so z becomes the Mercator y.
    const Vector2d byFormula = f.map->CenterMercator() + Vector2d{offset.x / divisor, offset.z / divisor};
    const Vector2d byMap = f.map->WorldToMercator(offset);
    EXPECT_NEAR(byFormula.x, byMap.x, 1e-3);
    EXPECT_NEAR(byFormula.y, byMap.y, 1e-3);
  }
}

// Zooming about a point as the map gestures do: convert before, zoom, convert
// again, move the centre by the difference; the point stays put, also across
// an absolute-zoom step.
TEST(MapViewTest, ZoomingAboutAPointKeepsItInPlace) {
  // Starting from 12.2, the first target stays within level 12, the second and fourth go up to
  // levels 13 and 15, and the third drops to level 11.
  const float targets[] = {12.4f, 13.0f, 11.6f, 15.25f};
  for (float target : targets) {
    SCOPED_TRACE(target);
    MapFixture f;
    f.map->Initialize({40.0, -3.7}, 12);
    f.map->UpdateMap({40.0, -3.7}, 12.2f);
    const glm::dvec3 p(21.0, 0.0, -8.0);
    const Vector2d geo = f.map->WorldToGeoPositionPrecise(p);
    // The difference is taken in Mercator metres, not degrees, because the map plane scales evenly
    // in metres while latitude doesn't.
    const Vector2d before = WebMercator::LatLonToMeters(geo);
    f.map->UpdateMap(f.map->CenterLatitudeLongitude(), target);
    const Vector2d delta = WebMercator::LatLonToMeters(f.map->WorldToGeoPositionPrecise(p)) - before;
    // Take a point d metres east of the centre and a zoom from 12.2 to 13.0. The same world
    // position is then only d * 2^-0.8 = 0.574 d away, so the delta is -0.426 d. Subtracting it
    // moves the centre 0.426 d east, and the point is 0.574 d from the centre again, where it was
    // on screen. Leaving out the zoom keeps the target.
    f.map->UpdateMap(WebMercator::MetersToLatLon(f.map->CenterMercator() - delta));
    const glm::dvec3 again = f.map->GeoToWorldPositionPrecise(geo);
    EXPECT_NEAR(again.x, p.x, 1e-6);
    EXPECT_NEAR(again.z, p.z, 1e-6);
  }
}

TEST(MapViewTest, TerrainHeightIsFlatUnlessSetAndScalesLikeTheGround) {
  MapFixture f;
  const Vector2d centre{60.0, 10.0};
  f.map->Initialize(centre, 15);
  const Vector2d p = centre + Vector2d{0.001, 0.001};
  // Without a height function the ground lies at the root's own height, here 0.
  EXPECT_DOUBLE_EQ(f.map->GeoToWorldPositionPrecise(p).y, 0.0);

  // The threshold lies between the centre at 60.0 and the point at 60.001, so 100 can only come
  // from asking at the point's own latitude.
  f.map->SetTerrainHeight([](const Vector2d& latLon) { return latLon.x > 60.0005 ? 100.0 : 5.0; });
  EXPECT_DOUBLE_EQ(f.map->QueryElevationInMeters(p), 100.0);
  // 100 m up is as long in the world as 100 m along the ground there: about
  // 200 Mercator metres at latitude 60.
  const double mercatorPerGroundMetre = 1.0 / std::cos(p.x * std::numbers::pi / 180.0);
  EXPECT_NEAR(mercatorPerGroundMetre, 2.0, 1e-3);
  EXPECT_NEAR(f.map->GeoToWorldPositionPrecise(p).y, 100.0 * mercatorPerGroundMetre * f.map->WorldUnitsPerMeter(), 1e-6);
  // The second argument leaves the terrain height out, even though a function is set.
  EXPECT_DOUBLE_EQ(f.map->GeoToWorldPositionPrecise(p, false).y, 0.0);
  // The height never moves the ground position.
  EXPECT_NEAR(f.map->GeoToWorldPositionPrecise(p).x, f.map->GeoToWorldPositionPrecise(p, false).x, 1e-9);

  // A height that isn't a number counts as 0, so it can't spread into world positions.
  f.map->SetTerrainHeight([](const Vector2d&) { return std::numeric_limits<double>::quiet_NaN(); });
  EXPECT_DOUBLE_EQ(f.map->QueryElevationInMeters(p), 0.0);
  // An empty function takes the terrain away again and must not be called.
  f.map->SetTerrainHeight({});
  EXPECT_DOUBLE_EQ(f.map->QueryElevationInMeters(p), 0.0);
}

TEST(MapViewTest, TheRootsPlaceTurnAndOwnScaleCarryOver) {
  MapFixture f;
  f.root->SetLocalPosition({5.0f, 1.0f, -3.0f});
  f.root->SetLocalRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  // Set before Initialize, so the map finds a root that already has a scale of its own and must
  // multiply by it instead of overwriting it.
  f.root->SetLocalScale(glm::vec3(2.0f));
  const Vector2d centre{35.0, 139.0};
  f.map->Initialize(centre, 13);
  const glm::dvec3 c = f.map->GeoToWorldPositionPrecise(centre);
  EXPECT_NEAR(c.x, 5.0, 1e-6);
  EXPECT_NEAR(c.y, 1.0, 1e-6);
  EXPECT_NEAR(c.z, -3.0, 1e-6);
  // At the initial zoom the map's own factor is 2^0 = 1, which leaves the scene's 2.
  EXPECT_FLOAT_EQ(f.root->LocalScale().x, 2.0f);

  f.map->UpdateMap(centre, 14.0f);
  // The scene's scale stays a factor of the map's own.
  EXPECT_FLOAT_EQ(f.root->LocalScale().x, 4.0f);
  // The units per metre include the root's scale of 2 on top of the usual zoom 14 scale.
  EXPECT_NEAR(f.map->WorldUnitsPerMeter(), 2.0 * f.map->tileWorldSize * std::exp2(14.0) / kWorldCircumference, 1e-9);
  const Vector2d p = centre + Vector2d{0.003, -0.004};
  // With the root moved, turned by 30 degrees and scaled, the way back has to undo all three to
  // return to the same point.
  const Vector2d back = f.map->WorldToGeoPositionPrecise(f.map->GeoToWorldPositionPrecise(p));
  EXPECT_NEAR(back.x, p.x, 1e-9);
  EXPECT_NEAR(back.y, p.y, 1e-9);
}

}  // namespace
}  // namespace Mirvel::Platform::Map
