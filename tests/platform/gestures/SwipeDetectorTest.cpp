/*
 * Plays made-up touches frame by frame and checks two layers: the tracker, which turns raw touches
 * into down, update and up events, and the detector, which judges a finished stroke. Frame sets
 * the input and steps the world once, and Stroke builds a whole one-finger gesture from such
 * frames. OnFingerGesture reports a judged stroke whether or not it is a swipe, while OnSwipe
 * reports just those that pass. The subscriptions are held in local variables for as long as a
 * test listens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/InputState.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/gestures/FingerTracker.h"
#include "platform/gestures/SwipeDetector.h"

namespace Mirvel::Platform::Gestures {
namespace {

using Engine::TouchPhase;
constexpr double kFrame = 0.125;  // exact in binary, so durations compare exactly

class Fingers : public ::testing::Test {
 protected:
  Fingers() {
    Engine::Screen::Of(world).SetSize(1000, 2000);
    FingerTracker::Of(world);
    detector = world.CreateNode("swipes")->AddComponent<SwipeDetector>();
    world.Step(kFrame);
  }
  void Frame(std::vector<Engine::Touch> touches) {
    auto& input = world.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches(std::move(touches));
    world.Step(kFrame);
  }
  // One finger from `from` to `to`, held for `frames` frames in all.
  void Stroke(glm::vec2 from, glm::vec2 to, int frames) {
    // The Began frame starts the count, frames - 1 Moved frames follow, and the Ended frame closes
    // it. With `frames` at 4, the finger is seen at 1/4, 1/2 and 3/4 of the way and lifts 0.5 s
    // after it landed.
    Frame({{1, from, TouchPhase::Began}});
    for (int i = 1; i < frames; ++i) Frame({{1, from + (to - from) * (float(i) / frames), TouchPhase::Moved}});
    Frame({{1, to, TouchPhase::Ended}});
  }
  Engine::World world;
  SwipeDetector* detector;
};

TEST_F(Fingers, EachFinishedStrokeIsJudgedWithItsStartEndAndDirection) {
  detector->minimumDistance = 50;
  detector->maximumDuration = 0.5;
  const struct {
    glm::vec2 from, to;
    int frames;  // the stroke lasts frames * 0.125 s
    SwipeDirectionFilter filter;
    bool swipe;
    SwipeDirection direction;
  } cases[] = {
      {{100, 500}, {150, 500}, 2, SwipeDirectionFilter::Any, false, SwipeDirection::Right},  // exactly the minimum
      {{100, 500}, {150.5f, 500}, 2, SwipeDirectionFilter::Any, true, SwipeDirection::Right},
      {{100, 500}, {130, 460}, 2, SwipeDirectionFilter::Any, false, SwipeDirection::Down},   // 50 along the diagonal
      {{100, 500}, {131, 460}, 2, SwipeDirectionFilter::Any, true, SwipeDirection::Down},
      {{500, 500}, {200, 500}, 4, SwipeDirectionFilter::Any, true, SwipeDirection::Left},    // exactly the maximum time
      {{500, 500}, {200, 500}, 5, SwipeDirectionFilter::Any, false, SwipeDirection::Left},   // too slow
      {{500, 500}, {500, 900}, 2, SwipeDirectionFilter::Horizontal, false, SwipeDirection::Up},
      {{500, 500}, {500, 900}, 2, SwipeDirectionFilter::Up, true, SwipeDirection::Up},
      {{500, 500}, {600, 600}, 2, SwipeDirectionFilter::Right, true, SwipeDirection::Right},  // a tie goes to x
  };
  std::vector<SwipeGesture> gestures;
  int swipes = 0;
  auto t1 = detector->OnFingerGesture.Subscribe([&](const SwipeGesture& g) { gestures.push_back(g); });
  auto t2 = detector->OnSwipe.Subscribe([&](const SwipeGesture&) { ++swipes; });
  // The distance must exceed the minimum: (30, -40) is exactly 50 long and fails, (31, -40) is
  // about 50.6 and passes. The time may equal the maximum: 4 frames make 0.5 s and pass, 5 make
  // 0.625 s and fail. The direction follows the longer axis, with y growing upwards.
  for (const auto& c : cases) {
    gestures.clear();
    swipes = 0;
    detector->directionFilter = c.filter;
    Stroke(c.from, c.to, c.frames);
    ASSERT_EQ(gestures.size(), 1u);
    const SwipeGesture& g = gestures[0];
    EXPECT_EQ(g.isSwipe, c.swipe) << c.to.x << "," << c.to.y << " in " << c.frames;
    // The direction is checked for refused strokes too. The upward stroke fails the Horizontal
    // filter but is still reported as Up.
    EXPECT_EQ(g.direction, c.direction) << c.to.x << "," << c.to.y;
    EXPECT_EQ(g.startScreenPosition, c.from);
    EXPECT_EQ(g.screenPosition, c.to);
    EXPECT_DOUBLE_EQ(g.duration, c.frames * kFrame);
    EXPECT_EQ(swipes, c.swipe ? 1 : 0);
  }
}

TEST_F(Fingers, TheTrackerReportsDownUpdateAndUpAndCancelsVanishedFingers) {
  auto& tracker = FingerTracker::Of(world);
  std::vector<std::string> log;
  auto t1 = tracker.OnFingerDown.Subscribe([&](const Finger& f) { log.push_back("down" + std::to_string(f.fingerId)); });
  auto t2 = tracker.OnFingerUpdate.Subscribe([&](const Finger& f) { log.push_back("update" + std::to_string(f.fingerId)); });
  auto t3 = tracker.OnFingerUp.Subscribe([&](const Finger& f) {
    log.push_back(std::string(f.canceled ? "cancel" : "up") + std::to_string(f.fingerId));
  });
  Frame({{1, {10, 10}, TouchPhase::Began}});
  Frame({{1, {20, 10}, TouchPhase::Moved}, {2, {50, 50}, TouchPhase::Began}});
  ASSERT_NE(tracker.Find(1), nullptr);
  // The delta covers one frame: finger 1 went from x = 10 to x = 20.
  EXPECT_EQ(tracker.Find(1)->ScreenDelta(), glm::vec2(10, 0));
  Frame({{2, {50, 50}, TouchPhase::Ended}});  // finger 1 is gone without a word
  Frame({});
  // A new finger gets its update in the same frame as its down, after the downs of that frame. A
  // finger that ends gets a last update before its up. Finger 1 drops out of the input with no
  // Ended phase, so it closes as "cancel1" and not "up1".
  EXPECT_EQ(log, (std::vector<std::string>{"down1", "update1", "down2", "update1", "update2", "update2", "update1",
                                           "up2", "cancel1"}));
  EXPECT_TRUE(tracker.Fingers().empty());

  log.clear();
  auto& input = world.Service<Engine::InputState>();
  // A finger first seen as Ended still gets its down, update and up. The same touch is there in
  // the second step, and the log below shows that it must not start a second round.
  input.SetTouches({{3, {5, 5}, TouchPhase::Ended}});  // a tap inside one frame, then left in the input
  world.Step(kFrame);
  world.Step(kFrame);
  EXPECT_EQ(log, (std::vector<std::string>{"down3", "update3", "up3"}));
}

TEST_F(Fingers, FingersThatStartOverTheUiCanBeIgnored) {
  Engine::Node* canvas = world.CreateNode("canvas");
  canvas->AddComponent<Engine::Canvas>();
  Engine::Node* panel = world.CreateNode("panel", canvas);
  auto* rt = panel->AddComponent<Engine::RectTransform>();
  // With anchors and pivot at 0, the panel covers 0 to 200 on both axes, which the two strokes
  // below rely on.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({200, 200});
  rt->SetAnchoredPosition({0, 0});
  panel->AddComponent<Engine::Image>();
  detector->ignoreStartedOverGui = true;
  std::vector<SwipeGesture> gestures;
  auto t = detector->OnFingerGesture.Subscribe([&](const SwipeGesture& g) { gestures.push_back(g); });
  // Starts on the panel at x = 100 and ends well off it at 400. The start alone decides, so no
  // gesture is reported, not even a refused one.
  Stroke({100, 100}, {400, 100}, 2);
  EXPECT_TRUE(gestures.empty());
  // The same length and direction from x = 300, off the panel, so only the starting place differs.
  Stroke({300, 100}, {600, 100}, 2);
  ASSERT_EQ(gestures.size(), 1u);
  EXPECT_FALSE(gestures[0].startedOverGui);
  EXPECT_TRUE(gestures[0].isSwipe);
}

TEST_F(Fingers, ADisabledDetectorJudgesNothing) {
  int count = 0;
  auto t = detector->OnFingerGesture.Subscribe([&](const SwipeGesture&) { ++count; });
  detector->SetEnabled(false);
  Stroke({100, 100}, {400, 100}, 2);
  detector->SetEnabled(true);
  Stroke({100, 100}, {400, 100}, 2);
  // The single count comes from the second stroke. The one made while the detector was disabled is
  // neither judged then nor caught up on once it is enabled.
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace Mirvel::Platform::Gestures
