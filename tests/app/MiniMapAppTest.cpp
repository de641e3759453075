// The assembled app's mini map: with the project's mini map on, it opens
// when AR is calibrated at the station's first scene, keeps the map on the
// user with its zoomed-in camera, and closes when the scene becomes
// visible; with it off nothing of it reacts.
#include <gtest/gtest.h>

#include <string>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "app/ScenarioRunner.h"
#include "engine/Camera.h"
#include "engine/World.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "location/MiniMapViewController.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
constexpr double kFrame = 1.0 / 60;

const char* kToCalibrated = R"([
  {"expect": {"transcript": "station markers placed"}, "within": 8},
  {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
  {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
  {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
  {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker", "distance": 0.5}, {"wait": 2},
  {"expect": {"transcript": "ar: calibrated"}}, {"hideMarker": "station-marker"}])";

struct MiniMapRun {
  explicit MiniMapRun(bool useMiniMap) : d([useMiniMap](General::ProjectConfiguration& s) { s.useMiniMap = useMiniMap; }) {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(StartUpToTheMap(d, kFrame));
    mini = d.world.FindComponent<Location::MiniMapViewController>(true);
    map = d.world.FindComponent<Location::MapController>(true);
  }
  std::string Walk(const char* steps) { return runner.Run(ParseSteps(steps)).Message(); }
  Engine::Camera* MapCamera() { return map->mapUIController.Get()->mapCamera.Get(); }

  Device d;
  ScenarioRunner runner{d.world, {kFrame, {}}};
  Location::MiniMapViewController* mini = nullptr;
  Location::MapController* map = nullptr;
};

TEST(AppMiniMap, OpensAtTheCalibratedFirstSceneOnTheUserAndClosesWhenTheSceneShows) {
  MiniMapRun run(true);
  ASSERT_NE(run.mini, nullptr);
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
