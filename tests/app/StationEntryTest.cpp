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
