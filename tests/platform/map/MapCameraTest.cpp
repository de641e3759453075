// The map camera: standing above the map, screen points to and from
// geographic positions on the map plane, and what it sees of the plane.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "platform/map/MapCamera.h"
#include "platform/map/MapFixture.h"

namespace Mirvel::Platform::Map {
namespace {

using Testing::MapFixture;

// The first two tests run each entry. The half height given to AddCamera sizes the orthographic
// views only; the perspective ones look with a 60 degree field of view from 100 units up.
struct CameraCase {
  const char* name;
  bool orthographic;
  float zoom;
};

const CameraCase kCameras[] = {
    {"orthographic", true, 15.0f},
    {"orthographic, fractional zoom", true, 15.6f},
    {"perspective", false, 15.0f},
    {"perspective, zoomed out", false, 11.3f},
};

TEST(MapCameraTest, ScreenCentreIsTheMapCentreAndScreenAxesPointEastAndNorth) {
  for (const CameraCase& c : kCameras) {
    SCOPED_TRACE(c.name);
    MapFixture f;
    const Vector2d centre{52.5162746, 13.3777041};
    f.map->Initialize(centre, 15);
    // Initialize takes a whole zoom, so a fractional one such as 15.6 is set through the update.
    f.map->UpdateMap(centre, c.zoom);
    Engine::Camera* camera = f.AddCamera(c.orthographic, 60.0f, 1000, 800);

    const std::optional<Vector2d> middle = MapCamera::ScreenToGeo(*camera, *f.map, {500.0f, 400.0f});
    ASSERT_TRUE(middle);
    EXPECT_NEAR(middle->x, centre.x, 1e-8);
    EXPECT_NEAR(middle->y, centre.y, 1e-8);
    // On the 1000 x 800 screen the middle is (500, 400) and y grows upwards, so (900, 400) lies
    // right of it and (500, 700) above it. Geographic vectors hold latitude in x and longitude in
    // y: going right raises y, going up raises x.
    const Vector2d right = *MapCamera::ScreenToGeo(*camera, *f.map, {900.0f, 400.0f});
    const Vector2d top = *MapCamera::ScreenToGeo(*camera, *f.map, {500.0f, 700.0f});
    EXPECT_GT(right.y, centre.y);
    EXPECT_NEAR(right.x, centre.x, 1e-8);
    EXPECT_GT(top.x, centre.x);
    EXPECT_NEAR(top.y, centre.y, 1e-8);
  }
}

TEST(MapCameraTest, ScreenGeoRoundTripsForStraightTiltedAndTurnedCameras) {
  struct Pose {
    const char* name;
    float tiltDegrees;  // away from straight down, towards the north
    float yawDegrees;
  };
  const Pose poses[] = {{"straight down", 0.0f, 0.0f}, {"tilted", 35.0f, 0.0f}, {"turned", 0.0f, 120.0f},
                        {"tilted and turned", 20.0f, -45.0f}};
  const glm::vec2 screens[] = {{0.0f, 0.0f}, {1080.0f, 1920.0f}, {540.0f, 960.0f}, {77.0f, 1500.0f}, {1000.0f, 20.0f}};
  for (const CameraCase& c : kCameras)
    for (const Pose& pose : poses) {
      SCOPED_TRACE(std::string(c.name) + ", " + pose.name);
      MapFixture f;
      f.map->Initialize({-33.8567844, 151.2152967}, 14);
      f.map->UpdateMap(f.map->CenterLatitudeLongitude(), c.zoom);
      Engine::Camera* camera = f.AddCamera(c.orthographic, 60.0f, 1080, 1920);
      Engine::Node& node = camera->GetNode();
      // The right-hand factor applies first: the pitch about x, then the yaw about the vertical
      // axis. A pitch of 90 degrees turns the forward +z axis straight down, so a tilt of 35
      // leaves a pitch of 55. Only the rotation is replaced; the position from LookDown stays.
      node.SetRotation(glm::angleAxis(glm::radians(pose.yawDegrees), glm::vec3(0, 1, 0)) *
                       glm::angleAxis(glm::radians(90.0f - pose.tiltDegrees), glm::vec3(1, 0, 0)));
      for (const glm::vec2& s : screens) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
        const std::optional<Vector2d> geo = MapCamera::ScreenToGeo(*camera, *f.map, s);
        ASSERT_TRUE(geo);
        const glm::vec3 back = MapCamera::GeoToScreen(*camera, *f.map, *geo);
        EXPECT_NEAR(back.x, s.x, 0.05);
        EXPECT_NEAR(back.y, s.y, 0.05);
        // z is the depth along the view. A point behind the camera can project to a plausible x
        // and y, so the sign is checked too.
        EXPECT_GT(back.z, 0.0f);
      }
    }
}

TEST(MapCameraTest, RaysAboveTheHorizonMissThePlane) {
  MapFixture f;
  f.map->Initialize({0.0, 0.0}, 10);
  Engine::Camera* camera = f.AddCamera(false);
  // Looking at the horizon, northwards: the upper half of the screen sees sky.
  camera->GetNode().SetRotation(glm::angleAxis(glm::radians(0.0f), glm::vec3(1, 0, 0)));
  // The camera stays 100 units above the plane and the middle row is 500. A point at 900 therefore
  // gives a rising ray that never meets the plane, while one at 100 gives a falling ray that does.
  EXPECT_FALSE(MapCamera::ScreenToMapPlane(*camera, *f.map, {500.0f, 900.0f}));
  EXPECT_TRUE(MapCamera::ScreenToMapPlane(*camera, *f.map, {500.0f, 100.0f}));
  // Looking up: none of the plane.
  camera->GetNode().SetRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
  EXPECT_FALSE(MapCamera::VisibleBounds(*camera, *f.map));
  camera->pixelWidth = 0;
  EXPECT_FALSE(MapCamera::ScreenToGeo(*camera, *f.map, {0.0f, 0.0f}));
}

TEST(MapCameraTest, AnOrthographicViewSeesItsSizeInMetres) {
  MapFixture f;
  const Vector2d centre{40.6892494, -74.0445004};
  f.map->Initialize(centre, 16);
  Engine::Camera* camera = f.AddCamera(true, 50.0f, 1500, 1000);
  const std::optional<MapCamera::ViewBounds> view = MapCamera::VisibleBounds(*camera, *f.map);
  ASSERT_TRUE(view);
  const double perMetre = f.map->WorldUnitsPerMeter();
  const Vector2d c = f.map->CenterMercator();
  // A half height of 50 on a 1500 x 1000 screen gives a half width of 50 * 1.5 = 75 world units.
  // Dividing by the units per metre turns both into Mercator metres, the unit of CenterMercator,
  // with x to the east and y to the north.
  EXPECT_NEAR(view->meters.min.x, c.x - 75.0 / perMetre, 1e-3);
  EXPECT_NEAR(view->meters.max.x, c.x + 75.0 / perMetre, 1e-3);
  EXPECT_NEAR(view->meters.min.y, c.y - 50.0 / perMetre, 1e-3);
  EXPECT_NEAR(view->meters.max.y, c.y + 50.0 / perMetre, 1e-3);
  EXPECT_NEAR(view->centerMeters.x, c.x, 1e-3);
  EXPECT_NEAR(view->centerMeters.y, c.y, 1e-3);
}

}  // namespace
}  // namespace Mirvel::Platform::Map
