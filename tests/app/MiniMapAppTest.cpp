// The assembled app's mini map: with the project's mini map on, it opens
// when AR is calibrated at the station's first scene, keeps the map on the
// user with its zoomed-in camera, and closes when the scene becomes
// visible; with it off nothing of it reacts.
#include <gtest/gtest.h>

#include <string>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "host/ScenarioRunner.h"
#include <glm/gtc/matrix_transform.hpp>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "location/IStationMarkers.h"
#include "location/StationMarkerBehaviour.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "location/MiniMapViewController.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
// Start-up and the scenario steps share this one frame length, so the world advances in equal
// steps throughout a test.
constexpr double kFrame = 1.0 / 60;

// Takes the app from the map to a calibrated AR view of station 001. The order matters: the popup
// is answered before the floor and then the marker are shown, and the marker is taken away only
// after calibration has appeared in the transcript.
const char* kToCalibrated = R"([
  {"expect": {"transcript": "station markers placed"}, "within": 8},
  {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
  {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
  {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
  {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker", "distance": 0.5}, {"wait": 2},
  {"expect": {"transcript": "ar: calibrated"}}, {"hideMarker": "station-marker"}])";

// Starts the app up to the map with the mini map switched on or off, then plays scenario steps
// against that same world.
struct MiniMapRun {
  // The switch goes in through the device's configuration callback, before anything is started.
  // The permissions and the position are likewise set ahead of the start-up below.
  explicit MiniMapRun(bool useMiniMap) : d([useMiniMap](General::ProjectConfiguration& s) { s.useMiniMap = useMiniMap; }) {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    // An ASSERT macro returns from the function, which a constructor does not allow, so a failed
    // start is only recorded here and the lookups below still run.
    EXPECT_TRUE(StartUpToTheMap(d, kFrame));
    mini = d.world.FindComponent<Location::MiniMapViewController>(true);
    map = d.world.FindComponent<Location::MapController>(true);
  }
  // The result is empty when every step passed, so tests compare it with "" and a failure prints
  // the runner's message.
  std::string Walk(const char* steps) { return runner.Run(ParseSteps(steps)).Message(); }
  // Follows the links without null checks, so it may be called only once the map controller has
  // been found.
  Engine::Camera* MapCamera() { return map->mapUIController.Get()->mapCamera.Get(); }

  Device d;
  // Has to stay below the device: members are built in order of declaration, and the runner takes
  // the device's world.
  ScenarioRunner runner{d.world, {kFrame, {}}};
  Location::MiniMapViewController* mini = nullptr;
  Location::MapController* map = nullptr;
};

TEST(AppMiniMap, OpensAtTheCalibratedFirstSceneOnTheUserAndClosesWhenTheSceneShows) {
  MiniMapRun run(true);
  ASSERT_NE(run.mini, nullptr);
  // Read before the walk, because opening the mini map replaces this size and closing has to bring
  // it back.
  const float before = run.MapCamera()->orthographicSize;
  ASSERT_EQ(run.Walk(kToCalibrated), "");
  EXPECT_TRUE(run.mini->isVisible);
  EXPECT_TRUE(run.map->keepFocusOnUserLocation);
  EXPECT_FLOAT_EQ(run.MapCamera()->orthographicSize, run.mini->phoneMapSize);
  ASSERT_NE(run.mini->RenderTexture(), nullptr);
  EXPECT_EQ(run.mini->RenderTexture()->Width(), run.mini->RenderTexture()->Height());
  ASSERT_EQ(run.Walk(R"([{"expect": {"transcript": "screen: MiniMap shown"}}, {"followGuidingLine": true},
                         {"expect": {"arState": "sceneVisible"}, "within": 1},
                         {"expect": {"transcript": "screen: MiniMap hidden"}, "within": 1}])"),
            "");
  EXPECT_FALSE(run.mini->isVisible);
  EXPECT_FALSE(run.map->keepFocusOnUserLocation);
  EXPECT_FLOAT_EQ(run.MapCamera()->orthographicSize, before);
  EXPECT_EQ(run.mini->RenderTexture(), nullptr);
  EXPECT_EQ(run.mini->navigationStartTime, 0.0);
}

// The texture pixel the map camera's view puts a world point on.
Engine::Color32 PixelAt(const Engine::Texture2D& texture, const Engine::Camera& camera, const glm::vec3& world) {
  // The orthographic size is half the view's extent. It serves both axes because the mini map's
  // texture is square.
  const float half = camera.orthographicSize;
  const glm::vec4 clip = glm::orthoLH_NO(-half, half, -half, half, camera.nearClipPlane, camera.farClipPlane) *
                         camera.WorldToCameraMatrix() * glm::vec4(world, 1.0f);
  // Maps -1..1 to 0..width: with a width of 900, a clip value of 0 gives 0.5 * 900 = pixel 450.
  // The point must lie inside the view, since a value of 1 would already give 900, one past the
  // last column.
  const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(texture.Width()));
  const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(texture.Height()));
  return texture.GetPixel(x, y);
}

// Compares colour only and ignores alpha.
bool IsGround(Engine::Color32 c) {
  return c.r == Location::kMiniMapGround.r && c.g == Location::kMiniMapGround.g && c.b == Location::kMiniMapGround.b;
}

TEST(AppMiniMap, ItsTextureShowsTheMapsMarkersAndFollowsTheScreensSize) {
  MiniMapRun run(true);
  ASSERT_EQ(run.Walk(kToCalibrated), "");
  ASSERT_TRUE(run.mini->isVisible);
  const auto texture = run.mini->RenderTexture();
  ASSERT_NE(texture, nullptr);
  const Engine::Camera& camera = *run.MapCamera();
  const Location::StationMarkerBehaviour* shown = nullptr;
  // Keeps the last marker that is active in the hierarchy; expired references are skipped.
  for (const auto& weak : run.map->stationMarkerSet.Get()->StationMarkers())
    if (const auto* m = weak.Get(); m && m->GetNode().ActiveInHierarchy()) shown = m;
  ASSERT_NE(shown, nullptr) << "the current station's marker stays on the mini map";
  EXPECT_GE(run.mini->LastPicture().stationMarkers, 1);
  EXPECT_TRUE(run.mini->LastPicture().userMarker);
  // The position comes from the parent where there is one. It is copied now, so the same spot can
  // be sampled again after the marker is hidden.
  const glm::vec3 markerAt = shown->parent.Get() ? shown->parent.Get()->Position() : shown->GetNode().Position();
  EXPECT_FALSE(IsGround(PixelAt(*texture, camera, markerAt))) << "the station marker is drawn where it stands";
  // Far from every marker: a corner of the picture shows the ground.
  EXPECT_TRUE(IsGround(texture->GetPixel(1, texture->Height() - 2)));
  // Markers that are hidden leave the ground where they stood.
  shown->GetNode().SetActive(false);
  // Gives the mini map frames in which to redraw. The pixel is then read through the texture
  // fetched earlier, so the new picture has to land in that same texture.
  ASSERT_EQ(run.Walk(R"([{"wait": 0.5}])"), "");
  EXPECT_TRUE(IsGround(PixelAt(*texture, camera, markerAt)));
  EXPECT_EQ(run.mini->LastPicture().stationMarkers, 0);

  // Turned to landscape while open: a texture of the new short side.
  Engine::Screen::Of(run.d.world).SetSize(1600, 900);
  // The texture is fetched afresh after this wait, as the new screen size calls for a different
  // one: 1600 by 900 has a short side of 900, hence 900 by 900. The zoom must not change with it.
  ASSERT_EQ(run.Walk(R"([{"wait": 1}])"), "");
  ASSERT_NE(run.mini->RenderTexture(), nullptr);
  EXPECT_EQ(run.mini->RenderTexture()->Width(), 900);
  EXPECT_EQ(run.mini->RenderTexture()->Height(), 900);
  EXPECT_FLOAT_EQ(run.MapCamera()->orthographicSize, run.mini->phoneMapSize);
}

// The controller still exists in the scene with the switch off. The same walk reaches calibration,
// so only the switch can account for the mini map staying closed.
TEST(AppMiniMap, SwitchedOffInTheProjectNothingOfItReacts) {
  MiniMapRun run(false);
  ASSERT_NE(run.mini, nullptr);
  ASSERT_EQ(run.Walk(kToCalibrated), "");
  EXPECT_FALSE(run.mini->isVisible);
  EXPECT_EQ(run.mini->RenderTexture(), nullptr);
  EXPECT_FALSE(run.map->keepFocusOnUserLocation);
}

}  // namespace
}  // namespace Mirvel::App
