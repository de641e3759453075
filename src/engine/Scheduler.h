// Scheduler: the world's deferred calls, in five forms:
//   After(delay, fn)                  once, when `delay` seconds have passed
//   Every(interval, fn, firstDelay)   repeatedly; interval <= 0 means every frame
//   EveryFrames(n, fn, firstDelay)    every n-th frame once the first delay passed
//   NextFrame(fn)                     once, in the next frame
//   StartRoutine(routine)             a frame-stepped coroutine (see Routine.h)
// and Abort(handle) for any of them.
//
// Timing rules (tested): nothing scheduled during frame N runs in frame N's
// scheduler pass. A timed call runs in the first later pass whose time has
// reached its due time. A repeating call runs at most once per frame; its next
// due time is the previous due time plus the interval, or now plus the
// interval if that is already past (no bursts after a long frame).
// Calls run in the order they were scheduled.
//
// An owner (any object with a WeakAnchor) may be given: when it is gone the
// call is dropped silently. Aborting an expired or empty handle does nothing.
//
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Routine.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Clock;

class ScheduleHandle {
 public:
  ScheduleHandle() = default;
  explicit ScheduleHandle(std::uint64_t id) : id_(id) {}
  std::uint64_t Id() const { return id_; }
  bool IsSet() const { return id_ != 0; }
  friend bool operator==(ScheduleHandle, ScheduleHandle) = default;

 private:
  std::uint64_t id_ = 0;
};

enum class TimeMode { Scaled, Unscaled };

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  using Owner = std::shared_ptr<WeakFlag>;

  [[nodiscard]] ScheduleHandle After(double delaySeconds, std::function<void()> fn, Owner owner = {},
                                     TimeMode mode = TimeMode::Scaled);
  [[nodiscard]] ScheduleHandle Every(double intervalSeconds, std::function<void()> fn, double firstDelaySeconds = 0,
                                     Owner owner = {}, TimeMode mode = TimeMode::Scaled);
  [[nodiscard]] ScheduleHandle EveryFrames(int frames, std::function<void()> fn, double firstDelaySeconds = 0,
                                           Owner owner = {}, TimeMode mode = TimeMode::Scaled);
  [[nodiscard]] ScheduleHandle NextFrame(std::function<void()> fn, Owner owner = {});
  // Runs the routine at once up to its first wait. Returns an empty handle when
  // it finished in that first run.
  [[nodiscard]] ScheduleHandle StartRoutine(Routine routine, Owner owner = {});

  // Stops the call or routine and clears the handle. Returns whether something
  // was still scheduled. Safe from inside the call itself.
  bool Abort(ScheduleHandle& handle);
  bool IsActive(ScheduleHandle handle) const;
  std::size_t ActiveCount() const;

  // Driven by the world.
  void Tick();
  void TickEndOfFrame();
  void AbortAll();

 private:
  struct Entry;
  ScheduleHandle Add(std::unique_ptr<Entry> entry);
  bool StepRoutine(Routine::Handle h, bool endOfFrame);
  bool WaitOver(const internal::WaitState& w, bool endOfFrame) const;
  double Now(TimeMode mode) const;
  void RunPass(bool endOfFrame);
  void Compact();
  Entry* Find(std::uint64_t id) const;

  const Clock& clock_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::uint64_t nextId_ = 0;
  int passDepth_ = 0;
};

}  // namespace Mirvel::Engine
