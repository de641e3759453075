// The assembled app's direction indicator on the visitor's road: it points
// at the guiding line's distance label while the visitor is directed to the
// scene, then at the scene's first object, and ends when AR closes.
#include <gtest/gtest.h>

#include <string>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "host/ScenarioRunner.h"
#include "app/Transcript.h"
#include "ar/scene/DirectionIndicator.h"
#include "ar/scene/TargetIndicator.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
// Handed to both the start-up and the runner, so the world is stepped at one frame length
// throughout a test.
constexpr double kFrame = 1.0 / 60;

TEST(AppIndicator, PointsAtTheLinesLabelWhileDirectingThenAtTheFirstObjectAndEndsWithAR) {
  Device d;
  // Permissions and position have to be in place before the start-up below, which then runs with
  // the camera already granted, other requests answered with Allow, and a fix to place the
  // visitor.
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(StartUpToTheMap(d, kFrame));
  ScenarioRunner runner{d.world, {kFrame, {}}};
  // The order of the steps carries the test: the line's label is the target only in
  // directingToScene, so that state is checked before the label is expected. Following the line
  // then brings sceneVisible, where the indicator has to hide before it picks the first object.
  const ScenarioOutcome outcome = runner.Run(ParseSteps(R"([
    {"expect": {"transcript": "station markers placed"}, "within": 8},
    {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
    {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
    {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
    {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker", "distance": 0.5}, {"wait": 2},
    {"expect": {"arState": "directingToScene"}}, {"hideMarker": "station-marker"},
    {"expect": {"transcript": "indicator: pointing at DistanceText"}, "within": 3},
    {"followGuidingLine": true},
    {"expect": {"arState": "sceneVisible"}, "within": 1},
    {"expect": {"transcript": "indicator: hidden"}},
    {"expect": {"transcript": "indicator: pointing at sample-image-001"}, "within": 3},
    {"closeAR": true},
    {"expect": {"transcript": "indicator: hidden"}, "within": 1}])"));
  // An empty message means that no step failed. As an EXPECT it lets the checks below run even
  // after a failed step, which shows the indicator's final state as well.
  EXPECT_EQ(outcome.Message(), "");
  auto* indicator = ARScene::DirectionIndicator::Registered(d.world);
  // The indicator stays registered after AR has closed; only its showing ends. The ASSERT guards
  // the dereference in the next check.
  ASSERT_NE(indicator, nullptr);
  EXPECT_FALSE(indicator->IsShowing());
}

// The tracked indicator follows the guiding line's end marker only while
// the visitor is directed to the scene.
TEST(AppIndicator, TrackedIndicatorFollowsTheLinesEndWhileDirecting) {
  Device d;
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(StartUpToTheMap(d, kFrame));
  auto* tracked = d.world.FindComponent<ARScene::TargetIndicator>(true);
  // These three pointers are dereferenced further down, so the test stops here if one is missing.
  ASSERT_NE(tracked, nullptr);
  ASSERT_NE(tracked->NodeIndicator(), nullptr);
  ASSERT_NE(tracked->ParentNode(), nullptr);
  // A copy of the position taken before the visitor enters AR, the baseline for the movement check
  // after the first run.
  const glm::vec3 parked = tracked->ParentNode()->Position();
  // One runner serves both runs, so the second continues in the world as the first left it. The
  // split leaves the test a moment in directingToScene to inspect the component directly.
  ScenarioRunner runner{d.world, {kFrame, {}}};
  ScenarioOutcome outcome = runner.Run(ParseSteps(R"([
    {"expect": {"transcript": "station markers placed"}, "within": 8},
    {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
    {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
    {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
    {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker", "distance": 0.5}, {"wait": 2},
    {"expect": {"arState": "directingToScene"}}, {"hideMarker": "station-marker"}, {"wait": 1}])"));
  // An ASSERT, because the checks below mean something only if the steps really ended in the
  // directing state.
  ASSERT_EQ(outcome.Message(), "");
  EXPECT_NE(tracked->targetObject(), nullptr);
  EXPECT_TRUE(tracked->NodeIndicator()->ActiveSelf());
  // Exact inequality is enough here: it proves that the parent node left its parked place, not
  // where it went.
  EXPECT_NE(tracked->ParentNode()->Position(), parked) << "tracks the line's end";
  // The half second after sceneVisible gives the component frames in which to switch its node off
  // before the last check.
  outcome = runner.Run(ParseSteps(R"([{"followGuidingLine": true},
    {"expect": {"arState": "sceneVisible"}, "within": 1}, {"wait": 0.5}])"));
  ASSERT_EQ(outcome.Message(), "");
  EXPECT_FALSE(tracked->NodeIndicator()->ActiveSelf());
}

}  // namespace
}  // namespace Mirvel::App
