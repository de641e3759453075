// The world's one source of time. Nothing in the app reads the system clock:
// tests step the clock by hand (World::Step, StepFrames, RunFor) and mirvel
// steps it from its frame loop.
//
// Scaled time follows the time scale; unscaled time and the wall clock do not.
// The wall clock is a start moment (UTC) plus unscaled time; local time adds a
// fixed UTC offset that the simulated device sets.
//
// Thread rules: written by the world on the main thread; the reads are plain
// values and meant for the main thread too.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Mirvel::Engine {

// A calendar moment split into fields (no time-zone information).
struct DateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  Clock();

  double Time() const { return time_; }
  double DeltaTime() const { return deltaTime_; }
  double UnscaledTime() const { return unscaledTime_; }
  double UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  double RealtimeSinceStartup() const { return unscaledTime_; }
  // Number of frames begun so far: 0 before the first step, 1 during it.
  std::int64_t FrameCount() const { return frameCount_; }
  bool InFrame() const { return inFrame_; }

  double TimeScale() const { return timeScale_; }
  // Negative scales are taken as 0.
  void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }

  // Wall clock.
  std::int64_t UnixMillisNow() const;
  DateTime UtcNow() const;
  DateTime LocalNow() const;
  // Sets the UTC moment that unscaled time 0 stands for.
  void SetWallClockStart(std::int64_t unixMillis) { startUnixMillis_ = unixMillis; }
  std::int64_t WallClockStart() const { return startUnixMillis_; }
  void SetUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }
  int UtcOffsetMinutes() const { return utcOffsetMinutes_; }

  static DateTime FromUnixMillis(std::int64_t unixMillis);
  static std::int64_t ToUnixMillis(const DateTime& dt);

  // Called by the world around each frame.
  void BeginFrame(double unscaledDelta);
  void EndFrame() { inFrame_ = false; }

 private:
  double time_ = 0;
  double deltaTime_ = 0;
  double unscaledTime_ = 0;
  double unscaledDeltaTime_ = 0;
  double timeScale_ = 1;
  std::int64_t frameCount_ = 0;
  bool inFrame_ = false;
  std::int64_t startUnixMillis_;
  int utcOffsetMinutes_ = 0;
};

}  // namespace Mirvel::Engine
