// The hint bubble on the virtual clock: wait, fade, bob, auto-hide, the
// cancels by AR changes and by visibility targets, and its subscriptions
// gone with it.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Camera.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "ui/NudgeHelper.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Testing::UiTestWorld;

// Stands in for the AR switch. Switch stores the new state before it raises the event, so a
// handler that asks IsAREnabled gets the value it was just told.
class FakeARSwitch : public Engine::Component, public General::IARSwitch {
 public:
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  void Switch(bool value) {
    on = value;
    changed.Raise(value);
  }
  bool on = false;
  Engine::Event<bool> changed;
};

class NudgeHelperTest : public ::testing::Test {
 protected:
  NudgeHelperTest() {
      canvas = t.Canvas();
    target = t.Rect(canvas, "Next", {80, 80});
    Engine::RectTransform* rect = t.Rect(canvas, "Hint", {60, 60});
    Engine::RectTransform* icon = t.Rect(&rect->GetNode(), "Icon", {40, 40});
    image = icon->GetNode().AddComponent<Engine::Image>();
    // The hint's node is inactive when the helper is added, so the AR switch and the listeners are
    // in place before ScheduleNudge activates it.
    rect->GetNode().SetActive(false);
    hint = rect->GetNode().AddComponent<NudgeHelper>();
    ar = t.world.CreateNode("AR")->AddComponent<FakeARSwitch>();
    hint->arSwitch = ar->Weak<General::IARSwitch>();
    hint->Listen(hint->OnShown, [this] { ++shown; });
    hint->Listen(hint->OnHidden, [this] { ++hidden; });
  }
  void Run(double s) { t.Run(s); }
  bool Active() const { return hint->GetNode().ActiveSelf(); }

  UiTestWorld t;
  // Declared after the world it refers to, so it is destroyed first; the two members must keep
  // this order.
  Engine::World::Scope scope{t.world};
  Engine::Node* canvas = nullptr;
  Engine::RectTransform* target = nullptr;
  Engine::Image* image = nullptr;
  NudgeHelper* hint = nullptr;
  FakeARSwitch* ar = nullptr;
  int shown = 0;
  int hidden = 0;
};

TEST_F(NudgeHelperTest, ShowsAfterItsWaitFadesInAndFollowsTheScreenTarget) {
  target->GetNode().SetPosition({300, 500, 0});
  hint->offset = {10, -20};
  hint->ScheduleNudge(&target->GetNode(), true, 2.0f);
  // The node is active from the moment of scheduling. Until the wait is over the hint is invisible
  // only because its icon's alpha is 0.
  EXPECT_TRUE(Active());
  // The checks at 1.9 s and 2.1 s lie on either side of the two-second wait.
  Run(1.9);
  EXPECT_EQ(shown, 0);
  EXPECT_FLOAT_EQ(image->Alpha(), 0.0f);
  Run(0.2);
  EXPECT_EQ(shown, 1);
  Run(0.6);  // past the 0.5 s fade
  EXPECT_FLOAT_EQ(image->Alpha(), 1.0f);
  EXPECT_TRUE(hint->IsShown());
  const glm::vec3 p = hint->GetNode().Position();
  // The position is the target's plus the offset: 300 + 10 = 310, and 500 - 20 = 480 below.
  EXPECT_FLOAT_EQ(p.x, 310.0f);
  EXPECT_FLOAT_EQ(p.y, 480.0f);
  // Bobbing moves the icon down by up to amountToMove and back.
  float lowest = 0.0f;
  // A single frame could catch the icon anywhere in its movement, so the lowest point over 64
  // frames is kept. It has to come near -50 without passing it, apart from a rounding margin.
  for (int i = 0; i < 64; ++i) {
    t.Frames(1);
    lowest = std::min(lowest, hint->iconRectTransform.Get()->AnchoredPosition().y);
  }
  EXPECT_LT(lowest, -45.0f);
  EXPECT_GE(lowest, -50.01f);
}

// Standing still, the hint is not placed again every frame; whatever moves
// it or its target afterwards is followed at the next frame.
TEST_F(NudgeHelperTest, AShownHintFollowsEveryMoveAfterStandingStill) {
  target->GetNode().SetPosition({300, 500, 0});
  hint->offset = {10, -20};
  hint->ScheduleNudge(&target->GetNode(), true, 0.1f);
  Run(1.0);
  ASSERT_TRUE(hint->IsShown());
  // The changes add up within one world, so the expected place is computed anew each time from the
  // target and the offset. The first moves the hint alone, which watching only the target would
  // miss.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"the hint pushed away by someone else", [this] { hint->GetNode().SetPosition({0, 0, 0}); }},
      {"the target moved", [this] { target->GetNode().SetPosition({100, 200, 0}); }},
      {"the canvas moved under both", [this] { canvas->SetLocalPosition(canvas->LocalPosition() + glm::vec3(5, 5, 0)); }},
      {"the offset changed", [this] { hint->offset = {0, 0}; }},
  };
  for (const auto& [what, change] : changes) {
    // Idle frames before each change bring the hint to rest, the state in which a move could be
    // overlooked. One frame must then be enough to catch up.
    t.Frames(3);
    change();
    t.Frames(1);
    const glm::vec3 p = hint->GetNode().Position();
    const glm::vec3 want = target->GetNode().Position() + glm::vec3(hint->offset, 0.0f);
    EXPECT_NEAR(p.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(p.y, want.y, 1e-3f) << what;
  }
}

TEST_F(NudgeHelperTest, NegativeWaitUsesShowAfterTime) {
  hint->ScheduleNudge(&target->GetNode(), true, -1.0f);
  // The default wait is 30 s, so nothing shows at 29.9 s and the hint is there at 30.1 s.
  Run(29.9);
  EXPECT_EQ(shown, 0);
  Run(0.2);
  EXPECT_EQ(shown, 1);
}

TEST_F(NudgeHelperTest, ARSwitchWhileWaitingCancelsAndLaterChangesDoNothing) {
  hint->ScheduleNudge(&target->GetNode(), true, 60.0f);
  Run(10);
  ar->Switch(true);
  Run(1);
  EXPECT_FALSE(Active());
  // The clock reaches 71 s, past the 60 s at which the cancelled hint would have shown.
  Run(60);
  EXPECT_EQ(shown, 0);
  ar->Switch(false);
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::calibrated);
  // Neither switching AR off nor a new AR state may start the wait again, so a further full wait
  // is run.
  Run(61);
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(Active());
}

TEST_F(NudgeHelperTest, FirstARStateChangeCancelsAShownHint) {
  hint->ScheduleNudge(&target->GetNode(), true, 0.0f);
  Run(1);
  EXPECT_EQ(shown, 1);
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::sceneVisible);
  // Longer than the 0.5 s fade out, after which OnHidden has been raised and the node is inactive.
  Run(0.6);
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(Active());
  EXPECT_FLOAT_EQ(image->Alpha(), 0.0f);
  // Bobbing may be stopped at any height, so the icon has to be put back to where it started, or a
  // later show would begin displaced.
  EXPECT_FLOAT_EQ(hint->iconRectTransform.Get()->GetNode().LocalPosition().y, hint->oldPosition.y);
}

TEST_F(NudgeHelperTest, RestartShowsAtOnceAndAutoDestroyHidesFiveSecondsLater) {
  hint->screenSpaceTarget = target->Weak<Engine::RectTransform>();
  hint->enableAutoDestroy = true;
  // Restart takes its target from the fields set above and skips the wait; two frames are enough
  // for the hint to show.
  hint->Restart();
  t.Frames(2);
  EXPECT_EQ(shown, 1);
  // Nothing is hidden yet at 4.8 s. The next run ends at about 5.7 s, past the 5 s and the 0.5 s
  // fade that follows.
  Run(4.8);
  EXPECT_EQ(hidden, 0);
  Run(0.9);  // past 5 s and the 0.5 s fade out
  EXPECT_EQ(hidden, 1);
  Run(10);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Active());
}

TEST_F(NudgeHelperTest, InactiveVisibilityTargetsCancelInsteadOfShowing) {
  Engine::Node* a = t.world.CreateNode("a");
  Engine::Node* b = t.world.CreateNode("b");
  // A list of nothing but null pointers counts as no target at all and leaves the inheritance off.
  hint->SetVisibilityTarget(std::vector<Engine::Node*>{nullptr, nullptr});
  EXPECT_FALSE(hint->inheritVisibilityFromSceneObject);
  hint->SetVisibilityTarget({a, b});
  a->SetActive(false);
  b->SetActive(false);
  hint->ScheduleNudge(nullptr, true, 1.0f);
  Run(2);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(hint->hasBeenCanceled);
  // "a" stays inactive, so one active target out of the list is enough for the hint to show. The
  // new schedule also has to work after the earlier cancel.
  b->SetActive(true);
  hint->ScheduleNudge(nullptr, true, 0.0f);
  Run(1);
  EXPECT_EQ(shown, 1);
  b->SetActive(false);  // hidden by the next bobbing step
  Run(1);
  EXPECT_EQ(hidden, 1);
}

// A hint tied to a world point has nowhere to go without a target. It logs a warning and never
// raises OnShown.
TEST_F(NudgeHelperTest, WorldPointWithoutTargetWarnsAndStaysHidden) {
  hint->attachToWorldspacePoint = true;
  hint->ScheduleNudge(nullptr, false, 0.0f);
  Run(1);
  EXPECT_EQ(shown, 0);
  bool warned = false;
  warned = Engine::Log::Sink().Contains(NudgeHelper::kNoTargetWarning);
  EXPECT_TRUE(warned);
}

TEST_F(NudgeHelperTest, WorldTargetIsFollowedThroughTheChosenCamera) {
  Engine::Node* camNode = t.world.CreateNode("MapCamera");
  auto* camera = camNode->AddComponent<Engine::Camera>();
  camNode->SetPosition({0, 0, -10});
  Engine::Node* marker = t.world.CreateNode("Marker");
  // The camera type selects the camera and the mapCamera function supplies it, so the hint must
  // ask this function and not use another camera.
  hint->overrideWithGlobalCameraType = NudgeHelper::cameraType::MapCamera;
  hint->mapCamera = [camera] { return camera; };
  hint->ScheduleNudge(marker, false, 0.0f);
  t.Frames(3);
  // The expected point comes from the same camera, so the test does not depend on the screen's
  // size.
  const glm::vec3 expected = camera->WorldToScreenPoint(marker->Position());
  EXPECT_NEAR(hint->GetNode().Position().x, expected.x, 0.01f);
  EXPECT_NEAR(hint->GetNode().Position().y, expected.y, 0.01f);
}

// Under ASan a handler left behind would touch the freed hint.
TEST_F(NudgeHelperTest, DestroyedHintLeavesNoSubscriptionBehind) {
  hint->ScheduleNudge(&target->GetNode(), true, 0.0f);
  Run(1);
  // The hint is destroyed while shown, with its handlers still attached. Both AR events are then
  // raised, and the switch's handler count must be 0.
  t.world.DestroyImmediate(&hint->GetNode());
  ar->Switch(true);
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::calibrated);
  Run(1);
  EXPECT_EQ(ar->changed.Count(), 0u);
}

}  // namespace
}  // namespace Mirvel::UI
