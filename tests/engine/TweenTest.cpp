/*
 * Tests the easing curves as plain functions, then the tween manager on a bare clock without a
 * world. The curve tests combine fixed values with relations inside each family, so one wrong
 * formula shows up in more than one way. The manager tests share a fixture that plays one frame at
 * a time; setters and callbacks write into locals, which are then compared with values worked out
 * from the frame times. They cover timing, loops, callback order, handles, changes made to the
 * tween list while it is being walked, and interpolation of each value type.
 */
#include "engine/Tween.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/Clock.h"
#include "engine/Log.h"

namespace Mirvel::Engine {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Nothing ties this list to the enum: a new curve has to be added here by hand to have its end
// points checked.
const Ease kAllEases[] = {
    Ease::Linear,     Ease::InSine,     Ease::OutSine,      Ease::InOutSine,  Ease::InQuad,    Ease::OutQuad,
    Ease::InOutQuad,  Ease::InCubic,    Ease::OutCubic,     Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
    Ease::InOutQuart, Ease::InQuint,    Ease::OutQuint,     Ease::InOutQuint, Ease::InExpo,    Ease::OutExpo,
    Ease::InOutExpo,  Ease::InCirc,     Ease::OutCirc,      Ease::InOutCirc,  Ease::InBack,    Ease::OutBack,
    Ease::InOutBack,  Ease::InElastic,  Ease::OutElastic,   Ease::InOutElastic, Ease::InBounce, Ease::OutBounce,
    Ease::InOutBounce,
};

// In, Out and InOut of one curve family.
struct Family {
  const char* name;
  Ease in, out, inOut;
  // True if some curve of the family goes below 0 or above 1 on its way.
  bool overshoots;
  bool inOutIsScaledIn;  // InOut's first half is In on double speed
};

// Back and Elastic are false in the last column because their InOut is not a halved In. InBack at
// 0.5 is about -0.0877, half of which is -0.0438, yet InOutBack at 0.25 is about -0.0997.
const Family kFamilies[] = {
    {"Sine", Ease::InSine, Ease::OutSine, Ease::InOutSine, false, true},
    {"Quad", Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, false, true},
    {"Cubic", Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, false, true},
    {"Quart", Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, false, true},
    {"Quint", Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, false, true},
    {"Expo", Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, false, true},
    {"Circ", Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, false, true},
    {"Back", Ease::InBack, Ease::OutBack, Ease::InOutBack, true, false},
    {"Elastic", Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, true, false},
    {"Bounce", Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, false, true},
};

TEST(TweenEase, EndPointsAreExactForEveryCurve) {
  for (Ease e : kAllEases) {
    SCOPED_TRACE(static_cast<int>(e));
    // Compared exactly, because a bare formula may miss its ends. InExpo is 2^-5 at 0.5, and the
    // same power law, 2^(10(t-1)), would give about 0.001 at 0 instead of 0.
    EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
  }
}

TEST(TweenEase, KnownValues) {
  struct Case {
    Ease ease;
    float t;
    double expected;
  };
  // Expected values are doubles worked out apart from the code under test. InOut entries follow
  // from In: InQuad at 0.5 is 0.25, so InOutQuad is 0.125 at 0.25 and, mirrored, 0.875 at 0.75.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3},
      {Ease::InSine, 0.5f, 1.0 - std::cos(kPi / 4)},
      {Ease::OutSine, 0.5f, std::sin(kPi / 4)},
      {Ease::InOutSine, 0.25f, (1.0 - std::cos(kPi / 4)) / 2},
      {Ease::InQuad, 0.5f, 0.25},
      {Ease::OutQuad, 0.5f, 0.75},
      {Ease::InOutQuad, 0.25f, 0.125},
      {Ease::InOutQuad, 0.75f, 0.875},
      {Ease::InCubic, 0.5f, 0.125},
      {Ease::OutCubic, 0.5f, 0.875},
      {Ease::InOutCubic, 0.25f, 0.0625},
      {Ease::InQuart, 0.5f, 0.0625},
      {Ease::OutQuart, 0.5f, 0.9375},
      {Ease::InOutQuart, 0.25f, 0.03125},
      {Ease::InQuint, 0.5f, 0.03125},
      {Ease::OutQuint, 0.5f, 0.96875},
      {Ease::InOutQuint, 0.25f, 0.015625},
      {Ease::InExpo, 0.5f, 0.03125},
      {Ease::OutExpo, 0.5f, 0.96875},
      {Ease::InOutExpo, 0.25f, 0.015625},
      {Ease::InCirc, 0.5f, 1.0 - std::sqrt(0.75)},
      {Ease::OutCirc, 0.5f, std::sqrt(0.75)},
      {Ease::InOutCirc, 0.25f, (1.0 - std::sqrt(0.75)) / 2},
      {Ease::InBack, 0.5f, -0.0876975},
      {Ease::OutBack, 0.5f, 1.0876975},
      {Ease::InOutBack, 0.25f, -0.09968184375},
      {Ease::InOutBack, 0.8f, 1.092555656},
      {Ease::InElastic, 0.5f, -0.015625},
      {Ease::InElastic, 0.8f, -0.125},
      {Ease::OutElastic, 0.5f, 1.015625},
      {Ease::OutElastic, 0.15f, 1.3535533905932737},
      {Ease::InOutElastic, 0.25f, 0.011969444423734025},
      {Ease::InOutElastic, 0.6f, 1.1174615775982386},
      // One point in each of the four bounce arcs.
      {Ease::OutBounce, 0.2f, 0.3025},
      {Ease::OutBounce, 0.5f, 0.765625},
      {Ease::OutBounce, 0.8f, 0.94},
      {Ease::OutBounce, 0.95f, 0.984375 + 7.5625 * (0.95 - 2.625 / 2.75) * (0.95 - 2.625 / 2.75)},
      {Ease::InBounce, 0.5f, 0.234375},
      {Ease::InOutBounce, 0.25f, 0.1171875},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ease " << static_cast<int>(c.ease) << " t " << c.t);
    // Wide enough for float rounding of t and of the result, far too narrow for a wrong constant.
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 2e-6);
  }
}

// Relations between the three curves of a family: a swapped or mistyped
// formula breaks at least one of them.
TEST(TweenEase, FamiliesAreMirrorImages) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    // Rounding adds up in t over the loop, but the relations hold at any t, so the exact sample
    // points do not matter.
    for (float t = 0.05f; t < 1.0f; t += 0.05f) {
      SCOPED_TRACE(t);
      // Out is In turned half round. For Quad at 0.25: 1 - 0.75 * 0.75 = 0.4375.
      EXPECT_NEAR(Evaluate(f.out, t), 1.0f - Evaluate(f.in, 1.0f - t), 1e-5);
      // InOut is symmetric about its middle point. For Quad, 0.125 at 0.25 and 0.875 at 0.75 add
      // up to 1.
      EXPECT_NEAR(Evaluate(f.inOut, t) + Evaluate(f.inOut, 1.0f - t), 1.0f, 1e-5);
      if (f.inOutIsScaledIn && t < 0.5f) {
        // For Quad at 0.25: InQuad at 0.5 is 0.25, and half of that is 0.125.
        EXPECT_NEAR(Evaluate(f.inOut, t), Evaluate(f.in, 2 * t) / 2, 1e-5);
      }
    }
    // The two halves meet here, so a jump between their formulas would show.
    EXPECT_NEAR(Evaluate(f.inOut, 0.5f), 0.5f, 1e-6);
  }
}

TEST(TweenEase, OnlyBackAndElasticLeaveTheRange) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    for (Ease e : {f.in, f.out, f.inOut}) {
      // The extremes start at the curve's own end values, so they move only if a sample leaves the
      // range. The previous value starts at 0, the curve's value at t = 0.
      float lo = 0, hi = 1, previous = 0;
      bool monotonic = true;
      for (int i = 1; i <= 1000; ++i) {
        const float v = Evaluate(e, i / 1000.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // The small slack keeps rounding on nearly flat stretches from counting as a step back.
        monotonic = monotonic && v >= previous - 1e-6f;
        previous = v;
      }
      if (f.overshoots) {
        // Either side will do: In curves dip below 0, Out curves rise above 1. The margin of 0.01
        // asks for a visible overshoot rather than a rounding error.
        EXPECT_TRUE(lo < -0.01f || hi > 1.01f) << static_cast<int>(e);
      } else {
        EXPECT_GE(lo, 0.0f) << static_cast<int>(e);
        EXPECT_LE(hi, 1.0f) << static_cast<int>(e);
        // Bounce turns back at each arc; the others only climb.
        if (f.in != Ease::InBounce) {
          EXPECT_TRUE(monotonic) << static_cast<int>(e);
        }
      }
    }
  }
  // Back pulls back about 10% before (In) or beyond (Out) its ends.
  float lo = 0;
  for (int i = 1; i < 100; ++i) lo = std::min(lo, Evaluate(Ease::InBack, i / 100.0f));
  EXPECT_NEAR(lo, -0.1, 0.01);
}

// ---- Tweens on a bare clock ----

class TweenFixture : public ::testing::Test {
 protected:
  // Plays one frame in the order the manager relies on: the clock takes the new time step first,
  // then the tick reads it. The step is in unscaled seconds; the clock's time scale is applied on
  // top.
  void Frame(double dt) {
    clock.BeginFrame(dt);
    tweens.Tick();
    clock.EndFrame();
  }
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // A linear 0..1 tween that records every value it is given.
  Tween& Recorded(double duration, std::vector<float>& out) {
    // The setter holds a reference to the vector, so the vector must outlive the tween's last
    // tick. With a linear ease each recorded value is simply the share of the duration played so
    // far.
    return tweens.Float(0.0f, 1.0f, duration, [&out](float v) { out.push_back(v); }).SetEase(Ease::Linear);
  }

  // Declared before the manager, which is built on it; members are destroyed in reverse, so the
  // clock also outlives the manager.
  Clock clock;
  TweenManager tweens{clock};
};

void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected) {
  // A size mismatch leaves this helper at once, before the loop could index past the shorter
  // vector. The frame number in the message assumes one value per frame.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << "frame " << i + 1;
}

using TweenTiming = TweenFixture;

TEST_F(TweenTiming, AdvancesOncePerFrameAndCompletesOnTheLast) {
  std::vector<float> values;
  int completedInFrame = 0;
  // The fixture's clock is new for each test, so its frame count equals the number of frames
  // played so far.
  TweenHandle h = Recorded(1.0, values).OnComplete([&] { completedInFrame = static_cast<int>(clock.FrameCount()); }).Handle();
  EXPECT_TRUE(tweens.IsActive(h));
  Frames(4, 0.25);
  ExpectValues(values, {0.25f, 0.5f, 0.75f, 1.0f});
  EXPECT_EQ(values.back(), 1.0f);
  EXPECT_EQ(completedInFrame, 4);
  EXPECT_FALSE(tweens.IsActive(h));
  EXPECT_EQ(tweens.ActiveCount(), 0u);
  // Extra frames after the end show that a finished tween is never applied again.
  Frames(3, 0.25);
  EXPECT_EQ(values.size(), 4u);
}

TEST_F(TweenTiming, MadeDuringAFrameStartsInTheNext) {
  std::vector<float> values;
  // Written out instead of calling Frame, because the tween has to be made between the start of
  // the frame and its tick. That tick must skip it, and the next frame then gives it one full
  // step, not two.
  clock.BeginFrame(0.25);
  Recorded(1.0, values);
  tweens.Tick();
  clock.EndFrame();
  EXPECT_TRUE(values.empty());
  Frame(0.25);
  ExpectValues(values, {0.25f});
}

TEST_F(TweenTiming, DefaultEaseIsOutQuad) {
  float v = -1;
  tweens.Float(0.0f, 1.0f, 1.0, [&](float x) { v = x; });
  Frame(0.5);
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75; a linear default would give 0.5.
  EXPECT_NEAR(v, 0.75f, 1e-6);
}

TEST_F(TweenTiming, NonPositiveDurationCompletesOnFirstTickAtTheEnd) {
  struct Case {
    double duration;
    int loops;
    LoopType type;
    float end;
  };
  // Even without duration the loop settings decide the end: two yoyo plays finish back at 0. An
  // endless tween has to finish here too, since no amount of time could ever be spent inside its
  // plays.
  const Case cases[] = {
      {0.0, 1, LoopType::Restart, 1.0f},
      {-1.0, 1, LoopType::Restart, 1.0f},
      {0.0, 2, LoopType::Yoyo, 0.0f},
      {0.0, -1, LoopType::Restart, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.duration << " x" << c.loops);
    std::vector<float> values;
    int completes = 0, kills = 0;
    Recorded(c.duration, values)
        .SetLoops(c.loops, c.type)
        .OnComplete([&] { ++completes; })
        .OnKill([&] { ++kills; });
    Frame(1.0 / 60);
    // However many loops were asked for, the setter gets the final value once.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], c.end);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
  }
}

TEST_F(TweenTiming, DelayAppliesNothingAndHandsOnItsLeftover) {
  std::vector<float> values;
  int updates = 0;
  Recorded(1.0, values).SetDelay(0.5).OnUpdate([&] { ++updates; });
  Frame(0.3);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(updates, 0);
  // 0.3 + 0.3 - 0.5 leaves 0.1, which goes into the tween instead of being lost with the delay.
  Frame(0.3);  // 0.1 s past the delay
  ExpectValues(values, {0.1f});
  EXPECT_EQ(updates, 1);
}

TEST_F(TweenTiming, DelayIsTakenOnceNotPerLoop) {
  std::vector<float> values;
  bool done = false;
  Recorded(1.0, values).SetDelay(0.25).SetLoops(2).OnComplete([&] { done = true; });
  // Time after the delay is 0.25, 0.75, 1.25, 1.75 and 2.25 s. The fifth frame passes the end of
  // the second play and is held at 1, and the sixth finds no tween left. A delay on every loop
  // would shift the third value.
  Frames(6, 0.5);
  ExpectValues(values, {0.25f, 0.75f, 0.25f, 0.75f, 1.0f});
  EXPECT_TRUE(done);
}

TEST_F(TweenTiming, TimeModesFollowTheirClock) {
  // Half speed turns the 0.25 s frame into 0.125 s for the scaled tween only.
  clock.SetTimeScale(0.5);
  float scaled = -1, unscaled = -1;
  tweens.Float(0.0f, 1.0f, 1.0, [&](float v) { scaled = v; }).SetEase(Ease::Linear);
  tweens.Float(0.0f, 1.0f, 1.0, [&](float v) { unscaled = v; })
      .SetEase(Ease::Linear)
      .SetTimeMode(TimeMode::Unscaled);
  Frame(0.25);
  EXPECT_NEAR(scaled, 0.125f, 1e-6);
  EXPECT_NEAR(unscaled, 0.25f, 1e-6);

  // A stopped clock freezes the scaled tween where it is, while the unscaled one gets another 2.5
  // s and finishes.
  clock.SetTimeScale(0);
  Frames(10, 0.25);
  EXPECT_NEAR(scaled, 0.125f, 1e-6);
  EXPECT_EQ(unscaled, 1.0f);
}

TEST_F(TweenTiming, OneLongFrameJumpsToTheEnd) {
  std::vector<float> values;
  int completes = 0;
  Recorded(1.0, values).OnComplete([&] { ++completes; });
  Frame(5.0);
  // Time beyond the duration is dropped: one call with the end value, never a value above 1.
  ExpectValues(values, {1.0f});
  EXPECT_EQ(completes, 1);
}

// Sixty steps of 1/60 add up to a hair under 1.0; the tween must still end
// in frame 60, not 61.
TEST_F(TweenTiming, RoundingInFrameTimesDoesNotCostAFrame) {
  std::vector<float> values;
  int completedInFrame = 0;
  Recorded(1.0, values).SetDelay(0.5).OnComplete([&] { completedInFrame = static_cast<int>(clock.FrameCount()); });
  // The delay moves the end to 1.5 s, which is frame 90. Frames run on to 120, so a late
  // completion would be recorded as a later number rather than missed.
  Frames(120, 1.0 / 60);
  EXPECT_EQ(completedInFrame, 90);
  EXPECT_EQ(values.back(), 1.0f);
}

using TweenLoops = TweenFixture;

TEST_F(TweenLoops, PlaysExactlyTheCountInEachLoopType) {
  struct Case {
    int loops;
    LoopType type;
    std::vector<float> values;
  };
  const Case cases[] = {
      {2, LoopType::Restart, {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {2, LoopType::Yoyo, {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
      {3, LoopType::Yoyo, {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart"));
    std::vector<float> values;
    int completedInFrame = 0;
    // The clock runs on from case to case, so completion is counted from here.
    const auto start = clock.FrameCount();
    Recorded(1.0, values).SetLoops(c.loops, c.type).OnComplete([&] {
      completedInFrame = static_cast<int>(clock.FrameCount() - start);
    });
    // Three frames more than needed would reveal a play too many.
    Frames(static_cast<int>(c.values.size()) + 3, 0.25);
    ExpectValues(values, c.values);
    // ExpectValues allows for rounding; the final value has to be exact.
    EXPECT_EQ(values.back(), c.values.back());
    EXPECT_EQ(completedInFrame, static_cast<int>(c.values.size()));
  }
}

TEST_F(TweenLoops, LeftoverTimeCarriesIntoTheNextPlay) {
  std::vector<float> values;
  Recorded(1.0, values).SetLoops(-1);
  Frames(6, 0.4);
  // Three frames make 1.2 s, so the second play starts at 0.2. Five make 2.0 s, which counts as
  // the end of the second play (1.0), not the start of the third (0.0).
  ExpectValues(values, {0.4f, 0.8f, 0.2f, 0.6f, 1.0f, 0.4f});
}

TEST_F(TweenLoops, OneFrameMayCrossSeveralPlays) {
  std::vector<float> yoyo;
  Recorded(1.0, yoyo).SetLoops(-1, LoopType::Yoyo);
  std::vector<float> restart;
  bool done = false;
  Recorded(1.0, restart).SetLoops(5).OnComplete([&] { done = true; });
  // 2.5 s is two full plays and half of the third, inside a single tick. The frame of 1.25 s after
  // it reaches 3.75 s, three quarters into the fourth play.
  Frame(2.5);
  EXPECT_FALSE(done);
  Frame(1.25);
  ExpectValues(yoyo, {0.5f, 0.25f});  // third play forwards, fourth backwards
  ExpectValues(restart, {0.5f, 0.75f});
  // Brings the total to 5.0 s, exactly the end of the fifth and last play.
  Frame(1.25);
  EXPECT_TRUE(done);
  EXPECT_EQ(restart.back(), 1.0f);
}

TEST_F(TweenLoops, BackwardPlayRetracesTheSameCurve) {
  float v = -1;
  tweens.Float(0.0f, 1.0f, 1.0, [&](float x) { v = x; }).SetEase(Ease::OutQuad).SetLoops(2, LoopType::Yoyo);
  Frame(0.25);
  const float forward = v;
  // 1.75 s in all is 0.75 into the backward play, so the curve is read at 1 - 0.75 = 0.25 and
  // gives 0.4375 as it did going forward. Easing the way back afresh would give 1 - 0.9375 =
  // 0.0625.
  Frame(1.5);  // 0.25 s before the end of the backward play
  EXPECT_NEAR(v, forward, 1e-6);
  EXPECT_NEAR(forward, Evaluate(Ease::OutQuad, 0.25f), 1e-6);
}

TEST_F(TweenLoops, EndlessLoopsNeverComplete) {
  bool done = false;
  TweenHandle h = tweens.Float(0.0f, 1.0f, 0.1, [](float) {}).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { done = true; }).Handle();
  // Nearly 17 s, or more than 160 plays of 0.1 s.
  Frames(500, 1.0 / 30);
  EXPECT_FALSE(done);
  EXPECT_TRUE(tweens.IsActive(h));
}

// ---- Callbacks, kills and targets ----

using TweenCallbacks = TweenFixture;

TEST_F(TweenCallbacks, RunInOrderAroundEachValue) {
  std::vector<std::string> events;
  tweens.Float(0.0f, 1.0f, 0.5, [&](float v) { events.push_back("set " + std::to_string(v)); })
      .SetEase(Ease::Linear)
      .OnUpdate([&] { events.push_back("update"); })
      .OnComplete([&] { events.push_back("complete"); })
      .OnKill([&] { events.push_back("kill"); });
  // The tween ends in the second frame; the other two show that nothing is called after the kill.
  Frames(4, 0.25);
  const std::vector<std::string> expected = {"set 0.500000", "update",   "set 1.000000",
                                             "update",       "complete", "kill"};
  EXPECT_EQ(events, expected);
}

TEST_F(TweenCallbacks, GoneTargetDiesSilently) {
  for (bool goneBeforeFirstTick : {true, false}) {
    SCOPED_TRACE(goneBeforeFirstTick);
    // Held by pointer so that the test can end the target's life at a chosen moment.
    auto owner = std::make_unique<WeakAnchor>();
    int sets = 0, callbacks = 0;
    TweenHandle h = tweens.Float(0.0f, 1.0f, 1.0, [&](float) { ++sets; })
                        .SetTarget(owner->Flag())
                        .OnUpdate([&] { ++callbacks; })
                        .OnComplete([&] { ++callbacks; })
                        .OnKill([&] { ++callbacks; })
                        .Handle();
    if (!goneBeforeFirstTick) Frame(0.25);
    const int setsBefore = sets, callbacksBefore = callbacks;
    owner.reset();
    // Must hold at once, before a tick has had the chance to drop the tween.
    EXPECT_FALSE(tweens.IsActive(h));
    Frames(8, 0.25);
    TweenHandle copy = h;
    tweens.Complete(copy);
    EXPECT_EQ(sets, setsBefore);
    EXPECT_EQ(callbacks, callbacksBefore);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
  }
}

TEST_F(TweenCallbacks, KillTargetStopsOnlyThatTargetsTweens) {
  WeakAnchor a, b;
  int killsA = 0, completesA = 0, killsB = 0;
  float valueB = -1;
  for (int i = 0; i < 2; ++i)
    tweens.Float(0.0f, 1.0f, 1.0, [](float) {})
        .SetTarget(a.Flag())
        .OnComplete([&] { ++completesA; })
        .OnKill([&] { ++killsA; });
  tweens.Float(0.0f, 1.0f, 1.0, [&](float v) { valueB = v; }).SetEase(Ease::Linear).SetTarget(b.Flag()).OnKill([&] {
    ++killsB;
  });
  // Having no target must not count as a match for the one being killed.
  tweens.Float(0.0f, 1.0f, 1.0, [](float) {});  // untargeted
  Frame(0.25);
  tweens.KillTarget(a.Flag());
  EXPECT_EQ(killsA, 2);
  EXPECT_EQ(completesA, 0);
  // The tween on b and the untargeted one are left.
  EXPECT_EQ(tweens.ActiveCount(), 2u);
  Frame(0.25);
  EXPECT_NEAR(valueB, 0.5f, 1e-6);
  EXPECT_EQ(killsB, 0);
}

TEST_F(TweenCallbacks, ThrowingCallbackIsLoggedAndKillsOnlyItsTween) {
  enum class Where { Setter, OnUpdate, OnComplete, OnKill };
  for (Where where : {Where::Setter, Where::OnUpdate, Where::OnComplete, Where::OnKill}) {
    SCOPED_TRACE(static_cast<int>(where));
    // The log is shared by the whole process, so it is emptied for the counts below to belong to
    // this case alone.
    Log::Sink().Clear();
    int kills = 0, completes = 0;
    auto thrower = [](Where w, Where at) {
      if (w == at) throw std::runtime_error("tween boom");
    };
    // Zero duration, so every callback is reached in the first tick.
    TweenHandle h = tweens.Float(0.0f, 1.0f, 0.0, [&](float) { thrower(where, Where::Setter); })
                        .OnUpdate([&] { thrower(where, Where::OnUpdate); })
                        .OnComplete([&] {
                          ++completes;
                          thrower(where, Where::OnComplete);
                        })
                        .OnKill([&] {
                          ++kills;
                          thrower(where, Where::OnKill);
                        })
                        .Handle();
    float other = -1;
    tweens.Float(0.0f, 1.0f, 1.0, [&](float v) { other = v; }).SetEase(Ease::Linear);

    // The manager has to catch the exception inside the tick; if it got out, the rest of the
    // frame, other tweens included, would be skipped.
    ASSERT_NO_THROW(Frame(0.25));
    EXPECT_EQ(Log::Sink().Count(LogLevel::Error), 1u);
    EXPECT_TRUE(Log::Sink().Contains("tween boom"));
    EXPECT_FALSE(tweens.IsActive(h));
    // OnKill runs after a throw anywhere earlier, and is not run a second time when it is the one
    // that throws.
    EXPECT_EQ(kills, 1);
    // A throw in the setter or OnUpdate ends the tween before it can complete.
    EXPECT_EQ(completes, (where == Where::OnComplete || where == Where::OnKill) ? 1 : 0);
    EXPECT_NEAR(other, 0.25f, 1e-6);
    // The other tween is still running and refers to locals of this pass, so it has to go before
    // they do.
    tweens.KillAll();
    Frame(0.25);
  }
}

TEST_F(TweenCallbacks, ThrowFromAMidwayFrameStopsTheTween) {
  Log::Sink().Clear();
  int sets = 0, kills = 0;
  tweens.Float(0.0f, 1.0f, 1.0, [&](float) {
          // Handling std::exception alone would let this through; it must be caught, logged and
          // end the tween just the same.
          if (++sets == 2) throw 7;  // not a std::exception
        }).OnKill([&] { ++kills; });
  Frames(6, 0.25);
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(Log::Sink().Count(LogLevel::Error), 1u);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

using TweenKill = TweenFixture;

TEST_F(TweenKill, KillStopsWithOnlyOnKill) {
  std::vector<float> values;
  int completes = 0, kills = 0;
  TweenHandle h = Recorded(1.0, values).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; }).Handle();
  // Kill clears the handle it is given, so a copy is needed to ask afterwards whether the tween
  // itself is gone.
  TweenHandle copy = h;
  Frame(0.25);
  tweens.Kill(h);
  EXPECT_FALSE(h.IsSet());
  EXPECT_FALSE(tweens.IsActive(copy));
  EXPECT_EQ(tweens.ActiveCount(), 0u);
  Frames(5, 0.25);
  ExpectValues(values, {0.25f});
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
}

TEST_F(TweenKill, CompletingJumpsToTheEndOfTheLastPlay) {
  struct Case {
    int loops;
    LoopType type;
    bool viaComplete;
    float end;
  };
  // An odd number of yoyo plays ends at the target, an even number back at the start. Endless
  // loops have no last play, so completing them goes to the end of a forward one.
  const Case cases[] = {
      {1, LoopType::Restart, false, 1.0f}, {3, LoopType::Restart, true, 1.0f}, {2, LoopType::Yoyo, false, 0.0f},
      {3, LoopType::Yoyo, true, 1.0f},     {4, LoopType::Yoyo, true, 0.0f},     {-1, LoopType::Restart, false, 1.0f},
  };
  for (const Case& c : cases) {
    for (bool ticked : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart")
                                        << (ticked ? " after a frame" : " before any frame"));
      std::vector<std::string> events;
      float last = -1;
      // Runs from 0.3 to 0.1, so an end of 1 stands for 0.1 and an end of 0 for 0.3. The
      // overshooting ease and these awkward floats would expose an end value that was computed
      // rather than assigned.
      TweenHandle h = tweens.Float(0.3f, 0.1f, 1.0, [&](float v) {
                              last = v;
                              events.push_back("set");
                            })
                          .SetLoops(c.loops, c.type)
                          .SetEase(Ease::InOutBack)
                          .OnComplete([&] { events.push_back("complete"); })
                          .OnKill([&] { events.push_back("kill"); })
                          .Handle();
      if (ticked) {
        Frame(0.4);
        // Forgets the value set by the ordinary frame, so both variants expect the same three
        // events.
        events.clear();
      }
      if (c.viaComplete)
        tweens.Complete(h);
      else
        tweens.Kill(h, true);
      EXPECT_FALSE(h.IsSet());
      EXPECT_EQ(events, (std::vector<std::string>{"set", "complete", "kill"}));
      EXPECT_EQ(last, c.end == 1.0f ? 0.1f : 0.3f);
      Frame(0.4);
      EXPECT_EQ(events.size(), 3u);
    }
  }
}

TEST_F(TweenKill, StaleEmptyAndUnknownHandlesDoNothing) {
  int completes = 0, kills = 0;
  TweenHandle finished = tweens.Float(0.0f, 1.0f, 0.25, [](float) {})
                             .OnComplete([&] { ++completes; })
                             .OnKill([&] { ++kills; })
                             .Handle();
  TweenHandle running = tweens.Float(0.0f, 1.0f, 10.0, [](float) {}).Handle();
  Frame(0.25);
  ASSERT_EQ(completes, 1);

  // The copy still carries the number of a tween that has finished. Acting on it must neither
  // repeat its callbacks nor hit the one still running.
  TweenHandle stale = finished, empty, unknown(9999);
  tweens.Complete(stale);
  tweens.Kill(finished, true);
  tweens.Kill(empty);
  tweens.Complete(unknown);
  // The handle is cleared even though there was nothing left to complete.
  EXPECT_FALSE(stale.IsSet());
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(tweens.IsActive(empty));
  EXPECT_FALSE(tweens.IsActive(TweenHandle(9999)));
  EXPECT_TRUE(tweens.IsActive(running));
  EXPECT_EQ(tweens.ActiveCount(), 1u);
}

TEST_F(TweenKill, KillAllRunsEachOnKillOnce) {
  int kills = 0, completes = 0;
  for (int i = 0; i < 5; ++i)
    tweens.Float(0.0f, 1.0f, 1.0, [](float) {}).OnKill([&] { ++kills; }).OnComplete([&] { ++completes; });
  Frame(0.25);
  tweens.KillAll();
  // The second call finds an empty list and must not repeat any OnKill.
  tweens.KillAll();
  Frames(8, 0.25);
  EXPECT_EQ(kills, 5);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenKill, CompletingATweenWithAGoneTargetTouchesNothing) {
  auto owner = std::make_unique<WeakAnchor>();
  int calls = 0;
  TweenHandle h = tweens.Float(0.0f, 1.0f, 1.0, [&](float) { ++calls; })
                      .SetTarget(owner->Flag())
                      .OnComplete([&] { ++calls; })
                      .OnKill([&] { ++calls; })
                      .Handle();
  owner.reset();
  // No tick runs between losing the target and this call, so Complete has to check the target
  // itself instead of relying on the tick to have removed the tween.
  tweens.Complete(h);
  EXPECT_EQ(calls, 0);
}

// ---- Changes to the tween list from inside callbacks ----

using TweenReentrancy = TweenFixture;

TEST_F(TweenReentrancy, TweenKillingItselfStopsAtOnce) {
  // Frame 4 is the tween's last: killing there must still beat its own completion.
  for (int killAt : {2, 4}) {
    for (bool complete : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "kill in frame " << killAt << (complete ? " completing" : ""));
      int updates = 0, completes = 0, kills = 0;
      // Declared first so that OnUpdate can capture it by reference; it is assigned before the
      // first frame runs the callback.
      TweenHandle h;
      h = tweens.Float(0.0f, 1.0f, 1.0, [](float) {})
              .OnUpdate([&] {
                // The test for equality also stops recursion: completing calls OnUpdate again, by
                // then with the count one past the chosen frame.
                if (++updates == killAt) tweens.Kill(h, complete);
              })
              .OnComplete([&] { ++completes; })
              .OnKill([&] { ++kills; })
              .Handle();
      Frames(6, 0.25);
      EXPECT_EQ(updates, killAt + (complete ? 1 : 0));  // completing applies the end value once more
      EXPECT_EQ(completes, complete ? 1 : 0);
      // The tick must notice on return from the callback that the tween is already dead, or it
      // would be ended twice.
      EXPECT_EQ(kills, 1);
      EXPECT_EQ(tweens.ActiveCount(), 0u);
    }
  }
}

TEST_F(TweenReentrancy, KillingOthersDuringTheTick) {
  int earlierSets = 0, laterSets = 0, earlierKills = 0, laterKills = 0;
  TweenHandle earlier = tweens.Float(0.0f, 1.0f, 1.0, [&](float) { ++earlierSets; }).OnKill([&] { ++earlierKills; }).Handle();
  // Still empty when the middle tween's callback is made. The callback captures it by reference
  // and so sees the handle assigned below, before the frame.
  TweenHandle later;
  tweens.Float(0.0f, 1.0f, 1.0, [](float) {}).OnUpdate([&] {
    tweens.Kill(earlier);
    tweens.Kill(later);
  });
  later = tweens.Float(0.0f, 1.0f, 1.0, [&](float) { ++laterSets; }).OnKill([&] { ++laterKills; }).Handle();
  Frame(0.25);
  // Tweens are ticked in the order they were made, so this one had its turn before the kill.
  EXPECT_EQ(earlierSets, 1);
  EXPECT_EQ(laterSets, 0);  // killed before its turn in the same pass
  EXPECT_EQ(earlierKills, 1);
  EXPECT_EQ(laterKills, 1);
  // Only the tween that did the killing remains.
  EXPECT_EQ(tweens.ActiveCount(), 1u);
}

TEST_F(TweenReentrancy, TweensMadeInACallbackWaitForTheNextFrame) {
  // Sized up front and never resized, because each new tween keeps a reference to one of these
  // inner vectors.
  std::vector<std::vector<float>> made(200);
  std::vector<float> parent;
  Recorded(0.25, parent).OnComplete([&] {
    // Enough new tweens to make the list grow while it is being walked.
    for (auto& values : made) Recorded(1.0, values);
  });
  Frame(0.25);
  for (const auto& values : made) ASSERT_TRUE(values.empty());
  // The parent is gone and all 200 new tweens are waiting.
  EXPECT_EQ(tweens.ActiveCount(), made.size());
  Frame(0.25);
  for (const auto& values : made) ExpectValues(values, {0.25f});
}

TEST_F(TweenReentrancy, KillAllFromACallback) {
  int kills = 0, sets = 0;
  for (int i = 0; i < 3; ++i) tweens.Float(0.0f, 1.0f, 1.0, [&](float) { ++sets; }).OnKill([&] { ++kills; });
  tweens.Float(0.0f, 1.0f, 1.0, [](float) {}).OnUpdate([&] { tweens.KillAll(); }).OnKill([&] { ++kills; });
  for (int i = 0; i < 3; ++i) tweens.Float(0.0f, 1.0f, 1.0, [&](float) { ++sets; }).OnKill([&] { ++kills; });
  Frame(0.25);
  // The three made before the killer were applied; the three after it died before their turn.
  EXPECT_EQ(sets, 3);
  // Three before, three after and the killer itself, each once.
  EXPECT_EQ(kills, 7);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
  Frame(0.25);
  EXPECT_EQ(sets, 3);
}

TEST_F(TweenReentrancy, OnKillOutsideATickMayChangeTheList) {
  int otherKills = 0;
  std::vector<float> replacement;
  TweenHandle other = tweens.Float(0.0f, 1.0f, 1.0, [](float) {}).OnKill([&] { ++otherKills; }).Handle();
  TweenHandle h = tweens.Float(0.0f, 1.0f, 1.0, [](float) {})
                      .OnKill([&] {
                        // Runs inside the Kill call below, so the list loses one tween and gains
                        // another while Kill is still at work on it.
                        tweens.Kill(other);
                        Recorded(1.0, replacement);
                      })
                      .Handle();
  tweens.Kill(h);
  EXPECT_EQ(otherKills, 1);
  EXPECT_EQ(tweens.ActiveCount(), 1u);
  // Made between frames, the replacement takes part in this very next tick with a full step.
  Frame(0.25);
  ExpectValues(replacement, {0.25f});
}

// ---- Value types ----

using TweenValues = TweenFixture;

TEST_F(TweenValues, EndValuesAreExact) {
  // A plain from + (to - from) * t misses these by one unit in the last place.
  float f = 0;
  glm::vec3 v{0};
  tweens.Float(0.3f, 0.1f, 1.0, [&](float x) { f = x; }).SetEase(Ease::InOutElastic);
  tweens.Vector3({0.3f, 0.3f, 0.3f}, {0.1f, 0.1f, 0.1f}, 1.0, [&](glm::vec3 x) { v = x; });
  // The end is reached in the second frame; the third shows that the value then stays put.
  Frames(3, 0.5);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(v, glm::vec3(0.1f));
}

TEST_F(TweenValues, VectorsAndColoursLerpPerComponentWithoutClamping) {
  glm::vec2 v2{0};
  glm::vec4 colour{0};
  tweens.Vector2({0, 10}, {10, 0}, 1.0, [&](glm::vec2 x) { v2 = x; }).SetEase(Ease::Linear);
  tweens.Color({0, 1, 0.5f, 1}, {1, 0, 0.5f, 0}, 1.0, [&](glm::vec4 x) { colour = x; }).SetEase(Ease::OutBack);
  Frame(0.5);
  EXPECT_NEAR(v2.x, 5.0f, 1e-5);
  EXPECT_NEAR(v2.y, 5.0f, 1e-5);
  const float e = Evaluate(Ease::OutBack, 0.5f);
  ASSERT_GT(e, 1.0f);
  // The colour's red runs from 0 to 1, so it equals the eased value itself, about 1.0877; green
  // and alpha run the other way and reach about -0.0877.
  EXPECT_NEAR(colour.r, e, 1e-5);
  EXPECT_NEAR(colour.g, 1.0f - e, 1e-5);  // below 0: colours overshoot too
  // Both ends have the same blue, so overshoot has nothing to scale.
  EXPECT_NEAR(colour.b, 0.5f, 1e-6);
  EXPECT_NEAR(colour.a, 1.0f - e, 1e-5);
}

TEST_F(TweenValues, RotationSlerpsAtConstantAngularSpeed) {
  const glm::vec3 up{0, 1, 0};
  const glm::quat from = glm::angleAxis(0.0f, up);
  const glm::quat to = glm::angleAxis(glm::radians(170.0f), up);
  glm::quat q{1, 0, 0, 0};
  tweens.Rotation(from, to, 1.0, [&](glm::quat x) { q = x; }).SetEase(Ease::Linear);
  // A normalised lerp would be at about 36 degrees after a quarter.
  const float expectedDegrees[] = {42.5f, 85.0f, 127.5f};
  for (float degrees : expectedDegrees) {
    Frame(0.25);
    SCOPED_TRACE(degrees);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5);
    EXPECT_NEAR(glm::degrees(glm::angle(q)), degrees, 0.01);
    // The angle alone would not tell a turn the wrong way round, so the axis is checked too.
    EXPECT_NEAR(glm::dot(glm::axis(q), up), 1.0f, 1e-4);
  }
  Frame(0.25);
  EXPECT_EQ(q, to);
}

TEST_F(TweenValues, RotationTakesTheShortWay) {
  const glm::vec3 up{0, 1, 0};
  // The same rotation as +90 degrees, written with the opposite sign.
  const glm::quat to = -glm::angleAxis(glm::radians(90.0f), up);
  glm::quat q{1, 0, 0, 0};
  tweens.Rotation(glm::quat(1, 0, 0, 0), to, 1.0, [&](glm::quat x) { q = x; }).SetEase(Ease::Linear);
  Frame(0.5);
  // Compares what the rotations do to a vector, since the result may come with either sign.
  const glm::vec3 forward = q * glm::vec3(0, 0, 1);
  const glm::vec3 expected = glm::angleAxis(glm::radians(45.0f), up) * glm::vec3(0, 0, 1);
  EXPECT_NEAR(glm::distance(forward, expected), 0.0f, 1e-5);
}

}  // namespace
}  // namespace Mirvel::Engine
