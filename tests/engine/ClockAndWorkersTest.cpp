/*
 * Steps small worlds by hand to check the clock, background work and stored preferences. World
 * time moves through Step and RunFor, so the clock results do not depend on how long a test really
 * takes. Posted work runs on a worker thread, but its reply is delivered by the frame loop on the
 * main thread, so a test has to step the world before it can expect one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(Clock, StepsScaledUnscaledAndWallTime) {
  World world;
  Clock& c = world.GetClock();
  c.SetWallClockStart(Clock::ToUnixMillis({2026, 12, 27, 23, 59, 59, 500}));
  c.SetUtcOffsetMinutes(60);
  world.Step(0.5);
  c.SetTimeScale(0.5);
  world.Step(0.5);
  EXPECT_EQ(c.FrameCount(), 2);
  // The first step counts in full and the second at half speed: 0.5 + 0.5 * 0.5 = 0.75. DeltaTime
  // is the scaled length of the last step.
  EXPECT_DOUBLE_EQ(c.Time(), 0.75);
  EXPECT_DOUBLE_EQ(c.UnscaledTime(), 1.0);
  EXPECT_DOUBLE_EQ(c.DeltaTime(), 0.25);
  // The wall clock follows unscaled time: 23:59:59.500 plus 1.0 s is 00:00:00.500 the next day,
  // and the offset of 60 minutes makes the local hour 1.
  const DateTime utc = c.UtcNow();
  EXPECT_EQ(utc.year, 2026);
  EXPECT_EQ(utc.month, 12);
  EXPECT_EQ(utc.day, 28);
  EXPECT_EQ(utc.hour, 0);
  EXPECT_EQ(utc.second, 0);
  EXPECT_EQ(utc.millisecond, 500);
  EXPECT_EQ(c.LocalNow().hour, 1);
  world.RunFor(2.0, 0.25);
  // RunFor takes unscaled seconds: 1.0 + 2.0 = 3.0, although the time scale is still 0.5.
  EXPECT_DOUBLE_EQ(c.UnscaledTime(), 3.0);
}

TEST(Clock, CivilDateConversionRoundTrips) {
  // The negative value is 1969-12-30 23:59:59.999; a conversion that rounds toward zero instead of
  // down would pick the wrong day.
  for (std::int64_t ms : {0LL, 951782400000LL /* 2000-02-29 */, 1767225600000LL, -86400001LL}) {
    EXPECT_EQ(Clock::ToUnixMillis(Clock::FromUnixMillis(ms)), ms);
  }
  const DateTime leap = Clock::FromUnixMillis(951782400000LL);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
}

TEST(Workers, ReplyArrivesOnMainThreadInALaterFrameAndIsDroppedForGoneOwner) {
  World world;
  Node* owner = world.CreateNode("owner");
  Node* gone = world.CreateNode("gone");
  const auto mainId = std::this_thread::get_id();
  std::atomic<bool> workedOffMain{false};
  int reply = 0, droppedReply = 0;
  world.PostWork(
      [&] {
        workedOffMain = std::this_thread::get_id() != mainId;
        return 42;
      },
      [&](int v) {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        reply = v;
      },
      owner->Anchor().Flag());
  world.PostWork([] { return 7; }, [&](int v) { droppedReply = v; }, gone->Anchor().Flag());
  // The node goes before its reply is delivered; the flag passed with the work is how the world
  // knows to drop it.
  world.DestroyImmediate(gone);
  world.Workers().WaitIdle();
  EXPECT_EQ(reply, 0) << "replies wait for the frame loop";
  world.Step(0.01);
  EXPECT_TRUE(workedOffMain);
  EXPECT_EQ(reply, 42);
  EXPECT_EQ(droppedReply, 0);
}

TEST(Workers, WorkWithoutAResultStillReplies) {
  World world;
  std::atomic<int> ran{0};
  int replied = 0;
  world.PostWork([&] { ++ran; }, [&] { ++replied; });
  world.Workers().WaitIdle();
  world.Step(0.01);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(replied, 1);
}

TEST(Workers, SettledWorldDeliversASlowReplyInTheNextFrame) {
  WorldOptions o;
  o.settleWorkersEachFrame = true;
  World world(std::move(o));
  int reply = 0;
  world.PostWork(
      [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return 5;
      },
      [&](int v) { reply = v; });
  world.Step(0.01);
  EXPECT_EQ(reply, 5) << "worker time must not count as frames";
}

TEST(PlayerPreferences, TypedValuesWithDefaults) {
  World world;
  PlayerPreferences& p = world.Prefs();
  EXPECT_FALSE(p.HasKey("a"));
  EXPECT_EQ(p.GetInt("a", 5), 5);
  p.SetInt("a", 1);
  p.SetFloat("f", 0.5f);
  p.SetString("s", "x");
  EXPECT_EQ(p.GetInt("a"), 1);
  EXPECT_EQ(p.GetFloat("a", 9.0f), 9.0f) << "another type reads as the default";
  EXPECT_EQ(p.GetString("f", "d"), "d");
  // A key holds one value of one type, so the text replaces the integer.
  p.SetString("a", "now text");
  EXPECT_EQ(p.GetInt("a", -1), -1);
  p.DeleteKey("a");
  EXPECT_FALSE(p.HasKey("a"));
  p.DeleteAll();
  EXPECT_TRUE(p.Values().empty());
}

}  // namespace
}  // namespace Mirvel::Engine
