/*
 * Checks when the World's Scheduler runs plain callbacks and coroutine routines, by stepping
 * frames of chosen length and comparing frame numbers or run counts. Callbacks first run in a
 * later Step, whereas a routine runs up to its first wait inside StartRoutine. Later tests cover
 * how work ends: by a handle's Abort, by its owner going away, by an exception, or by its
 * component being disabled or destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Recorder.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

constexpr double kDt = 0.1;

// Frame numbers (World clock FrameCount) at which each form fires, stepping
// 0.1 s frames, for calls scheduled between frames 0 and 1 (before any step).
TEST(Scheduler, EachFormFiresOnItsFrame) {
  World world;
  std::vector<std::int64_t> after0, after025, every03, everyFrame, every2Frames, next;
  auto frame = [&world] { return world.GetClock().FrameCount(); };
  Scheduler& s = world.GetScheduler();
  // With 0.1 s frames a delay of 0 still waits for frame 1, and 0.25 s falls between frames 2 and
  // 3, so it fires in frame 3. The last argument of Every and EveryFrames is the delay before the
  // first call: 0.2 s puts the first EveryFrames call in frame 2, then 4, 6 and 8 follow.
  auto h1 = s.After(0, [&] { after0.push_back(frame()); });
  [[maybe_unused]] auto h2 = s.After(0.25, [&] { after025.push_back(frame()); });
  auto h3 = s.Every(0.3, [&] { every03.push_back(frame()); }, 0.1);
  auto h4 = s.Every(0, [&] { everyFrame.push_back(frame()); });
  auto h5 = s.EveryFrames(2, [&] { every2Frames.push_back(frame()); }, 0.2);
  [[maybe_unused]] auto h6 = s.NextFrame([&] { next.push_back(frame()); });
  for (int i = 0; i < 8; ++i) world.Step(kDt);
  EXPECT_EQ(after0, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(after025, (std::vector<std::int64_t>{3}));
  // First at t=0.1 (frame 1), then 0.4, 0.7 (frames 4 and 7).
  EXPECT_EQ(every03, (std::vector<std::int64_t>{1, 4, 7}));
  EXPECT_EQ(everyFrame, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(every2Frames, (std::vector<std::int64_t>{2, 4, 6, 8}));
  EXPECT_EQ(next, (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(s.IsActive(h1));
  EXPECT_TRUE(s.IsActive(h3));
  s.Abort(h3);
  s.Abort(h4);
  s.Abort(h5);
  // The one-shot calls dropped out when they fired, so aborting the three repeating ones empties
  // the scheduler.
  EXPECT_EQ(s.ActiveCount(), 0u);
}

// The outer call fires in frame 1 and schedules two more from inside the pass. Both are due at
// once, yet both land in frame 2, so a callback that reschedules itself cannot keep a pass from
// ending.
TEST(Scheduler, CallsScheduledDuringAPassWaitForTheNextFrame) {
  World world;
  Scheduler& s = world.GetScheduler();
  std::vector<std::int64_t> fired;
  [[maybe_unused]] auto outer = s.NextFrame([&] {
    [[maybe_unused]] auto inner = s.After(0, [&] { fired.push_back(world.GetClock().FrameCount()); });
    [[maybe_unused]] auto inner2 = s.NextFrame([&] { fired.push_back(world.GetClock().FrameCount()); });
  });
  world.Step(kDt);
  EXPECT_TRUE(fired.empty());
  world.Step(kDt);
  EXPECT_EQ(fired, (std::vector<std::int64_t>{2, 2}));
}

TEST(Scheduler, RepeatingCallDoesNotBurstAfterALongFrame) {
  World world;
  int runs = 0;
  [[maybe_unused]] auto h = world.GetScheduler().Every(0.1, [&] { ++runs; }, 0.1);
  // This frame spans ten periods but gives one run. The next is due a full period after it, at
  // t=1.1: the step to 1.05 runs nothing and the step to 1.10 runs the second.
  world.Step(1.0);
  EXPECT_EQ(runs, 1);
  world.Step(0.05);
  EXPECT_EQ(runs, 1);
  world.Step(0.05);
  EXPECT_EQ(runs, 2);
}

TEST(Scheduler, AbortFromInsideCallAndTwiceIsHarmless) {
  World world;
  Scheduler& s = world.GetScheduler();
  int runs = 0;
  // Declared before the call and captured by reference, so the callback reads the handle that
  // Every returned. This works because Every does not run the callback before returning.
  ScheduleHandle h;
  h = s.Every(0, [&] {
    ++runs;
    s.Abort(h);
  });
  world.StepFrames(3, kDt);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(s.Abort(h));
  ScheduleHandle empty;
  EXPECT_FALSE(s.Abort(empty));
}

TEST(Scheduler, OwnerGoneDropsCallSilently) {
  World world;
  Node* n = world.CreateNode("owner");
  int runs = 0;
  // The owner's flag ties the call to the node. The node is gone before the 0.1 s are up, so three
  // frames pass without a run.
  [[maybe_unused]] auto h = world.GetScheduler().After(0.1, [&] { ++runs; }, n->Anchor().Flag());
  world.DestroyImmediate(n);
  world.StepFrames(3, kDt);
  EXPECT_EQ(runs, 0);
}

TEST(Scheduler, UnscaledTimeIgnoresTimeScale) {
  World world;
  // A scale of 0 freezes scaled time, so the first call never comes due, while the unscaled one
  // reaches 0.2 s in the second of the three frames.
  world.GetClock().SetTimeScale(0);
  int scaled = 0, unscaled = 0;
  [[maybe_unused]] auto a = world.GetScheduler().After(0.2, [&] { ++scaled; });
  [[maybe_unused]] auto b = world.GetScheduler().After(0.2, [&] { ++unscaled; }, {}, TimeMode::Unscaled);
  world.StepFrames(3, kDt);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(unscaled, 1);
}

// The log and the world are passed as pointers, which the coroutine frame copies; both must
// outlive the routine. The lambda lives in that frame too, so it remains usable after each
// suspension.
Routine Steps(std::vector<std::string>* log, World* world) {
  auto at = [log, world](const char* what) {
    log->push_back(std::string(what) + "@" + std::to_string(world->GetClock().FrameCount()));
  };
  at("begin");
  co_await Wait::NextFrame();
  at("next");
  co_await Wait::Seconds(0.25);
  at("seconds");
  co_await Wait::EndOfFrame();
  at("eof");
  co_return;
}

TEST(Routines, RunAtOnceThenResumeOnTheDocumentedFrames) {
  World world;
  std::vector<std::string> log;
  auto h = world.GetScheduler().StartRoutine(Steps(&log, &world));
  // No Step has run yet: StartRoutine itself carried the body to its first co_await, in frame 0.
  EXPECT_EQ(log, (std::vector<std::string>{"begin@0"}));
  world.StepFrames(6, kDt);
  // NextFrame in frame 1; 0.25 s from t=0.1 is t=0.35, reached in frame 4;
  // end of that same frame.
  EXPECT_EQ(log, (std::vector<std::string>{"begin@0", "next@1", "seconds@4", "eof@4"}));
  EXPECT_FALSE(world.GetScheduler().IsActive(h));
}

Routine Child(int* stage) {
  *stage = 1;
  co_await Wait::NextFrame();
  *stage = 2;
}

// Stage 1 is written by the child inside StartRoutine, stage 2 after one frame, and stage 3 once
// the predicate sees the flag set. The flag is passed by pointer so that the test can change it
// while the routine waits.
Routine Parent(int* stage, bool* after, bool* flag) {
  co_await Child(stage);
  *after = true;
  co_await Wait::Until([flag] { return *flag; });
  *stage = 3;
}

TEST(Routines, AwaitingAChildAndAPredicate) {
  World world;
  int stage = 0;
  bool after = false, flag = false;
  [[maybe_unused]] auto h = world.GetScheduler().StartRoutine(Parent(&stage, &after, &flag));
  EXPECT_EQ(stage, 1);
  EXPECT_FALSE(after);
  world.Step(kDt);
  EXPECT_EQ(stage, 2);
  EXPECT_TRUE(after) << "the parent goes on in the pass in which its child ends";
  world.StepFrames(3, kDt);
  EXPECT_EQ(stage, 2);
  flag = true;
  world.Step(kDt);
  EXPECT_EQ(stage, 3);
}

Routine Throws() {
  // This wait moves the throw out of StartRoutine and into a scheduler pass, where it must be
  // caught and logged instead of escaping from StepFrames.
  co_await Wait::NextFrame();
  throw std::runtime_error("routine failure");
}

TEST(Routines, ExceptionEndsRoutineAndIsLogged) {
  World world;
  auto h = world.GetScheduler().StartRoutine(Throws());
  world.StepFrames(2, kDt);
  EXPECT_FALSE(world.GetScheduler().IsActive(h));
  EXPECT_TRUE(world.GetLog().Contains("routine failure"));
}

// Counts one tick inside Begin and one more for each frame the routine survives. Loop is an
// endless member coroutine that uses the component through this, so it has to be stopped before
// the component's memory goes away.
class Ticker : public Component {
 public:
  int ticks = 0;
  ScheduleHandle handle;
  void Begin() { handle = StartRoutine(Loop()); }

 private:
  Routine Loop() {
    for (;;) {
      ++ticks;
      co_await Wait::NextFrame();
    }
  }
};

TEST(Routines, OwnedRoutineStopsWhenComponentIsDisabledOrDestroyed) {
  World world;
  Node* n = world.CreateNode("n");
  auto* t = n->AddComponent<Ticker>();
  t->Begin();
  world.StepFrames(2, kDt);
  // One tick from Begin plus one for each of the two frames.
  EXPECT_EQ(t->ticks, 3);
  t->SetEnabled(false);
  world.StepFrames(2, kDt);
  EXPECT_EQ(t->ticks, 3) << "disabling stops the routine";
  EXPECT_FALSE(world.GetScheduler().IsActive(t->handle));
  t->SetEnabled(true);
  t->Begin();
  world.Step(kDt);
  // Begin starts a new routine that ticks at once, then one frame adds another: 3 + 1 + 1 = 5.
  // Enabling alone is not relied on to restart the old one.
  EXPECT_EQ(t->ticks, 5);
  world.DestroyImmediate(n);
  world.StepFrames(2, kDt);
  EXPECT_EQ(world.GetScheduler().ActiveCount(), 0u) << "a routine never outlives its component";
}

TEST(Routines, InactiveComponentCannotStartOne) {
  World world;
  Node* n = world.CreateNode("n");
  auto* t = n->AddComponent<Ticker>();
  n->SetActive(false);
  // A refused start returns an unset handle and logs the reason, so Loop does not have to be
  // checked through its ticks.
  t->Begin();
  EXPECT_FALSE(t->handle.IsSet());
  EXPECT_TRUE(world.GetLog().Contains("not active and enabled"));
}

}  // namespace
}  // namespace Mirvel::Engine
