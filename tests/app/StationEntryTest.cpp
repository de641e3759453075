/*
 * Plays the app in a simulated device and judges marker taps, the Go button and scripted touches
 * by the lines they leave in the transcript and by the outcomes the tap helpers return. The
 * fixture steps the world until the map shows and notes the transcript's length, so a test sees
 * only what was said after that. Time is simulated and moves on as the tests step the world. Two
 * of the tests lay their own graphics on the hint's canvas to take a touch away from what it was
 * meant for.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "engine/Screen.h"
#include "host/Scenario.h"
#include "host/ScenarioRunner.h"
#include "host/VisitorRoad.h"
#include "engine/GraphicRaycaster.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "location/MapUIController.h"
#include "ui/NudgeHelper.h"
#include "engine/Camera.h"
#include "location/ContentManager.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

// Seconds per step, so a loop bound written as 60 * n steps lasts n simulated seconds.
constexpr double kFrame = 1.0 / 60;

// The app started up to its map on the sample tour, the visitor at the map
// start point; what the visitor's taps lead to is read from the transcript.
struct OnTheMap : ::testing::Test {
  OnTheMap() {
    // Permissions and position are set before the splash scene loads, so they are already in place
    // for everything the start does.
    Platform::Permissions::SimulatedPermissions::Of(d.world).defaultChoice =
        Platform::Permissions::SimulatedPermissions::Choice::Allow;
    Platform::Permissions::SimulatedPermissions::Of(d.world).SetState(
        Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
    // At most 60 * 30 = 1800 steps, thirty simulated seconds, ending at the first step that finds
    // the map. A constructor cannot use the ASSERT macros, so a start that fails is recorded by
    // EXPECT and the test body still runs.
    for (int i = 0; i < 60 * 30 && !OnMap(); ++i) d.world.Step(kFrame);
    EXPECT_TRUE(OnMap());
    // Taken only once the map is up; taken earlier, lines of the start could satisfy a later Said.
    first = Lines().size();
  }
  bool OnMap() {
    // The order counts: Instance() is reached only when the splash scene is gone and the status
    // object is known to exist.
    return !d.world.GetSceneByName("Splashscreen") && AppStatus::isInstantiated() &&
           AppStatus::Instance()->appUIState() == AppStatus::AppUIState::map;
  }
  const std::vector<std::string>& Lines() { return Transcript::Of(d.world).Lines(); }
  // Matches any part of a line and reads the transcript anew at each call, so it can serve as a
  // loop condition while the world is stepped.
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
  // The active icon shows that 003 is still locked. Without this precondition a change in the
  // sample tour would look like a missing toast.
  ASSERT_TRUE(locked->notVisitedIcon.Get() && locked->notVisitedIcon->ActiveSelf())
      << "the sample tour unlocks its stations one after another";
  ASSERT_TRUE(TapStationMarker(d.world, "003", kFrame));
  d.world.RunFor(1.0, kFrame);
  EXPECT_TRUE(Said("map: marker 003 tapped"));
  EXPECT_TRUE(Said("toast: This station is not unlocked yet."));
  // Station 001 is the current one at the start, and the refused tap must leave it so.
  EXPECT_EQ(d.world.FindComponent<Location::ContentManager>()->CurrentStation()->stationID, "001");
}

TEST_F(OnTheMap, GoFarFromTheStationIsRefusedWithTheTooFarToast) {
  // Only the latitude changes, by 0.0115 degrees, which is roughly 1.3 km to the north. The steps
  // that follow give the app time to take up the new position before Go is pressed.
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2200, 16.3725);
  d.world.RunFor(3.0, kFrame);
  ASSERT_TRUE(PressButton(d.world, "Go"));
  d.world.RunFor(1.0, kFrame);
  EXPECT_TRUE(Said("toast: You are too far away from this station."));
  EXPECT_TRUE(Said("gate: refused"));
  EXPECT_FALSE(Said("ar: on"));
}

// The first-station hint bobs over the current station's marker; a visitor
// who taps the marker then still enters the station (the hint lets taps
// through), and the check behind every screen touch sees the marker take it.
TEST_F(OnTheMap, AMarkerTapEntersTheStationWhileTheFirstStationHintCoversIt) {
  // Waits up to 40 simulated seconds for the hint; the assertion after the loop tells a timeout
  // from a hint that came.
  for (int i = 0; i < 60 * 40 && !Said("hint: first station shown"); ++i) d.world.Step(kFrame);
  ASSERT_TRUE(Said("hint: first station shown"));
  Engine::Node* hint = d.world.FindNode("FirstStationNudge");
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(hint->ActiveInHierarchy());
  // Where the bubble stands now is over the marker: its icon's rectangle
  // holds the marker's screen point at some moment of its bob.
  auto* set = d.world.FindComponent<Location::StationMarkerSet>();
  Location::StationMarkerBehaviour* marker = set->FindMarker("001");
  ASSERT_NE(marker, nullptr);
  auto* map = d.world.FindComponent<Location::MapUIController>();
  // The marker's parent node gives the position where there is one, otherwise the marker's own
  // node does.
  Engine::Node* markerNode = marker->parent.Get() ? marker->parent.Get() : &marker->GetNode();
  const glm::vec3 p = map->mapCamera->WorldToScreenPoint(markerNode->Position());
  // With no distance left to move, the hint comes to rest, so the raycast does not depend on the
  // moment of the bob.
  hint->GetComponent<UI::NudgeHelper>()->amountToMove = 0.0f;
  d.world.RunFor(1.0, kFrame);
  bool covered = false;
  // A hit counts as the hint's when its node is a direct child of the hint node.
  for (const Engine::RaycastResult& hit : Engine::GraphicRaycaster::RaycastAll(d.world, {p.x, p.y}))
    covered = covered || (hit.GetNode() && hit.GetNode()->Parent() == hint);
  EXPECT_FALSE(covered) << "the hint takes no touches";
  EXPECT_EQ(WhatReceivesTouch(d.world, {p.x, p.y}).ui, false) << WhatReceivesTouch(d.world, {p.x, p.y}).name;
  // The lambda lets the helper advance the world by one frame whenever it needs to.
  const MarkerTapResult tap = TapStationMarkerChecked(d.world, "001", [this] { d.world.Step(kFrame); });
  EXPECT_EQ(tap.outcome, MarkerTap::Entered) << tap.why;
  d.world.RunFor(1.0, kFrame);
  EXPECT_TRUE(Said("map: marker 001 tapped"));
  EXPECT_TRUE(Said("hint: first station hidden"));
}

// A graphic over the marker takes the tap: the checked tap fails naming it.
TEST_F(OnTheMap, ATapThatAGraphicTakesFailsNamingTheGraphic) {
  auto* set = d.world.FindComponent<Location::StationMarkerSet>();
  Location::StationMarkerBehaviour* marker = set->FindMarker("001");
  ASSERT_NE(marker, nullptr);
  auto* map = d.world.FindComponent<Location::MapUIController>();
  Engine::Node* markerNode = marker->parent.Get() ? marker->parent.Get() : &marker->GetNode();
  const glm::vec3 p = map->mapCamera->WorldToScreenPoint(markerNode->Position());
  Engine::Node* hint = d.world.FindNode("FirstStationNudge");
  ASSERT_NE(hint, nullptr);
  // A sibling of the hint, so it lies on the same canvas. The marker's screen x and y serve
  // directly as its position, with the depth set to 0.
  Engine::Node* cover = d.world.CreateNode("Cover", hint->Parent());
  cover->AddComponent<Engine::RectTransform>()->SetSizeDelta({400.0f, 400.0f});
  cover->AddComponent<Engine::Image>();
  cover->SetPosition({p.x, p.y, 0.0f});
  const MarkerTapResult tap = TapStationMarkerChecked(d.world, "001", [this] { d.world.Step(kFrame); });
  EXPECT_EQ(tap.outcome, MarkerTap::Missed);
  // The message is matched in two pieces because the canvas path stands between the opening quote
  // and the name Cover.
  EXPECT_NE(tap.why.find("went to the UI's \""), std::string::npos) << tap.why;
  EXPECT_NE(tap.why.find("Cover\", not the marker of station 001"), std::string::npos) << tap.why;
  d.world.RunFor(1.0, kFrame);
  EXPECT_FALSE(Said("map: marker 001 tapped"));
}

// Every act that touches the screen asks what takes the touch: a tap on a
// UI element under another, and two fingers put down on a UI element
// instead of the view, fail naming what was there.
TEST_F(OnTheMap, TapUIPinchAndTwistFailNamingTheElementThatTookTheTouch) {
  const Engine::Screen& screen = Engine::Screen::Of(d.world);
  const glm::vec3 middle(screen.Width() * 0.5f, screen.Height() * 0.5f, 0.0f);
  Engine::Node* canvas = d.world.FindNode("FirstStationNudge")->Parent();
  // Puts an image of the given size at the middle of the screen. The nodes stay in the world, so a
  // later call adds to what earlier calls placed.
  auto place = [&](const char* name, glm::vec2 size) {
    Engine::Node* node = d.world.CreateNode(name, canvas);
    node->AddComponent<Engine::RectTransform>()->SetSizeDelta(size);
    node->AddComponent<Engine::Image>();
    node->SetPosition(middle);
    return node;
  };
  place("Target", {300.0f, 300.0f});
  // Wraps a list of steps into a whole scenario and runs it with a fresh runner on the same world.
  // It returns a value, so a parse error is reported with EXPECT, as ASSERT would need a void
  // function.
  auto run = [&](const char* steps) {
    Scenario scenario;
    std::string error;
    EXPECT_EQ(ParseScenario(std::string(R"({"steps": )") + steps + "}", scenario, error), ScenarioLoadResult::Success)
        << error;
    ScenarioRunner runner(d.world, {kFrame, {}});
    return runner.Run(scenario.steps);
  };
  // With nothing over Target the tap passes, which shows that the later failure is due to Cover.
  EXPECT_EQ(run(R"([{"tapUI": "Target"}])").result, ScenarioResult::Passed);
  for (const char* twoFingers : {R"([{"pinch": 2}])", R"([{"twist": 30}])"}) {
    const ScenarioOutcome outcome = run(twoFingers);
    EXPECT_EQ(outcome.result, ScenarioResult::Failed) << twoFingers;
    EXPECT_NE(outcome.found.find("went to the UI's \"MasterCanvas/Target\", not the view under the fingers"),
              std::string::npos)
        << outcome.found;
  }
  // Made after Target and twice as wide and high around the same centre, so no part of Target is
  // left free.
  place("Cover", {600.0f, 600.0f});
  const ScenarioOutcome covered = run(R"([{"tapUI": "Target"}])");
  EXPECT_EQ(covered.result, ScenarioResult::Failed);
  EXPECT_NE(covered.found.find("went to the UI's \"MasterCanvas/Cover\", not \"Target\""), std::string::npos)
      << covered.found;
}

}  // namespace
}  // namespace Mirvel::App
