#include <gtest/gtest.h>

#include <string>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "app/VisitorRoad.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

constexpr double kFrame = 1.0 / 60;

// The app started up to its map on the sample tour, the visitor at the map
// start point; what the visitor's taps lead to is read from the transcript.
struct OnTheMap : ::testing::Test {
  OnTheMap() {
    Platform::Permissions::SimulatedPermissions::Of(d.world).defaultChoice =
        Platform::Permissions::SimulatedPermissions::Choice::Allow;
    Platform::Permissions::SimulatedPermissions::Of(d.world).SetState(
        Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
    for (int i = 0; i < 60 * 30 && !OnMap(); ++i) d.world.Step(kFrame);
    EXPECT_TRUE(OnMap());
    first = Lines().size();
  }
  bool OnMap() {
    return !d.world.GetSceneByName("Splashscreen") && AppStatus::isInstantiated() &&
           AppStatus::Instance()->appUIState() == AppStatus::AppUIState::map;
  }
  const std::vector<std::string>& Lines() { return Transcript::Of(d.world).Lines(); }
  bool Said(const std::string& part) {
    for (std::size_t i = first; i < Lines().size(); ++i)
      if (Lines()[i].find(part) != std::string::npos) return true;
    return false;
  }
  Device d;
  std::size_t first = 0;
};

// The whole road in order: marker, gate, AR behind the loading screen, the
// caution popup, coaching until the floor, the marker, calibrated, closed,
// the map again and the next station.
TEST_F(OnTheMap, TheVisitorRoadEntersCalibratesAndLeavesTheNearestStation) {
  // While the scene is visible its picture stands where the tour put it.
  bool sawScene = false;
  WalkTheVisitorRoad(d.world, kFrame, [&] {
    if (sawScene || AppStatus::Instance()->arState() != AppStatus::ARState::sceneVisible) return;
    Engine::Node* picture = d.world.FindNode("sample-image-001");
    if (!picture || !picture->ActiveInHierarchy()) return;
    sawScene = true;
    EXPECT_EQ(picture->Parent()->Name(), "001") << "under its scene root";
    EXPECT_EQ(picture->Tag(), "varevedodoObjectPrefab");
    EXPECT_NEAR(picture->LocalPosition().y, 1.5f, 1e-4f);
    EXPECT_NEAR(picture->LocalPosition().z, -3.0f, 1e-4f);
  });
  EXPECT_TRUE(sawScene) << "the scene never showed its picture";
  EXPECT_EQ(d.world.FindNode("001"), nullptr) << "closing AR deletes the scenes";
  const std::vector<std::string> road = {
      "map: marker 001 tapped",
      "gate: station 001 handed over",
      "tour: setCurrentStation 001",
      "ar: on",
      "screen: LoadingScreen shown",
      "scenes: built",
      "gate: let in",
      "screen: LoadingScreen hidden",
      "popup: Watch your step",
      "screen: CameraView shown",
      "ar: coaching shown",
      "ar: coaching hidden",
      "ar: marker tutorial shown",
      "ar: calibrated",
      "ar state: directingToScene",
      "visitor: follows the guiding line",
      "guiding line: target reached",
      "ar state: sceneVisible",
      "panel: rows [scene progress] [selector] [audio: content/audio/scene001.wav]",
      "audio: playing at 0.0 s",
      "visitor: skips 10 s ahead",
      "audio: paused at 13.0 s",
      "visitor: closes AR",
      "scenes: deleted",
      "ar: off",
      "screen: Map shown",
      "progress: current station 002",
  };
  std::size_t at = first;
  for (const std::string& step : road) {
    while (at < Lines().size() && Lines()[at].find(step) == std::string::npos) ++at;
    ASSERT_LT(at, Lines().size()) << "missing, or out of order: " << step;
  }
  EXPECT_EQ(AppStatus::Instance()->appUIState(), AppStatus::AppUIState::map);
}

TEST_F(OnTheMap, ATapOnAStationThatIsNotUnlockedShowsTheToastAndSelectsNothing) {
  auto* set = d.world.FindComponent<Location::StationMarkerSet>();
  ASSERT_NE(set, nullptr);
  Location::StationMarkerBehaviour* locked = set->FindMarker("003");
  ASSERT_NE(locked, nullptr);
  ASSERT_TRUE(locked->notVisitedIcon.Get() && locked->notVisitedIcon->ActiveSelf())
      << "the sample tour unlocks its stations one after another";
  ASSERT_TRUE(TapStationMarker(d.world, "003", kFrame));
  d.world.RunFor(1.0, kFrame);
  EXPECT_TRUE(Said("map: marker 003 tapped"));
  EXPECT_TRUE(Said("toast: This station is not unlocked yet."));
  EXPECT_EQ(d.world.FindComponent<Location::ContentManager>()->CurrentStation()->stationID, "001");
}

TEST_F(OnTheMap, GoFarFromTheStationIsRefusedWithTheTooFarToast) {
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2200, 16.3725);
  d.world.RunFor(3.0, kFrame);
  ASSERT_TRUE(PressButton(d.world, "Go"));
  d.world.RunFor(1.0, kFrame);
  EXPECT_TRUE(Said("toast: You are too far away from this station."));
  EXPECT_TRUE(Said("gate: refused"));
  EXPECT_FALSE(Said("ar: on"));
}

}  // namespace
}  // namespace Mirvel::App
