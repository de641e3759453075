/*
 * Counts down a fixed or random time and raises events at the start, along the way and at the end.
 * StartPrefab launches up to two routines: Countdown decides when the timer ends, while Progress
 * reports the share of clock time gone by. They meet in started_ and startTime_, which Countdown
 * sets once calibration and the delay are over and GetProgress reads. StopPrefab aborts both.
 */
#include "content/ContentTriggeredByTimer.h"

#include <algorithm>
#include <cmath>

#include "engine/Clock.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

ContentTriggeredByTimer::ContentTriggeredByTimer(const ContentTriggeredByTimer& other)
    : Engine::Component(other),
      timeInSecounds(other.timeInSecounds),
      startOnEnable(other.startOnEnable),
      delayTimer(other.delayTimer),
      getProgressUpdateEvents(other.getProgressUpdateEvents),
      updateRate(other.updateRate),
      randomTimer(other.randomTimer),
      randomRange(other.randomRange),
      repeatTimerAutomatically(other.repeatTimerAutomatically) {}

void ContentTriggeredByTimer::OnEnable() {
  if (!Kit::IsAREnabled()) return;
  PreparePrefab();
  if (startOnEnable) StartPrefab();
}

void ContentTriggeredByTimer::OnDisable() { StopPrefab(); }

void ContentTriggeredByTimer::PreparePrefab() {
  if (!prepared_ && !running_) prepared_ = true;
}

void ContentTriggeredByTimer::StartPrefab() {
  if (running_) return;
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(countdown_);
  if (randomTimer) {
    const float low = std::min(randomRange.x, randomRange.y);
    const float high = std::max(randomRange.x, randomRange.y);
    // The distribution leaves out its upper bound, so the bound is moved one float up; a range of
    // (5, 2) can thus give 2 to 5 inclusive. The result replaces timeInSecounds.
    timeInSecounds = std::uniform_real_distribution<float>(low, std::nextafter(high, high + 1.0f))(random_);
  }
  // Not a number counts as no length as well.
  if (!(timeInSecounds > 0.0f)) {
    // No routine is started here, so neither the started event nor an automatic repeat follows.
    onTimerEnded.Raise(&GetNode());
    return;
  }
  currentTime_ = timeInSecounds;
  // Reset before Progress starts, which would otherwise measure from the previous run's start
  // time.
  started_ = false;
  countdown_ = scheduler.StartRoutine(Countdown(), Anchor().Flag());
  if (getProgressUpdateEvents && IsActiveAndEnabled()) {
    scheduler.Abort(progress_);
    progress_ = scheduler.StartRoutine(Progress(), Anchor().Flag());
  }
}

Engine::Routine ContentTriggeredByTimer::Countdown() {
  auto self = Weak<ContentTriggeredByTimer>();
  co_await Kit::WaitForCalibration();
  ContentTriggeredByTimer* me = self.Get();
  if (!me) co_return;
  me->running_ = true;
  // Served once: later repeats and resets of this instance start without the delay.
  if (me->delayTimer > 0.0f && !me->delayServed_) {
    co_await Engine::Wait::Seconds(me->delayTimer);
    if (!(me = self.Get())) co_return;
    me->delayServed_ = true;
  }
  me->onTimerStarted.Raise(&me->GetNode());
  if (!(me = self.Get())) co_return;
  me->startTime_ = me->GetWorld().GetClock().Time();
  me->started_ = true;
  // Works in whole seconds: 2.5 goes to 1.5, 0.5 and -0.5, so the end comes after three waits.
  while (me->currentTime_ > 0.0f && me->running_) {
    me->currentTime_ -= 1.0f;
    co_await Engine::Wait::Seconds(1.0);
    if (!(me = self.Get())) co_return;
  }
  me->currentTime_ = 0.0f;
  // Cleared before the event, so a handler that calls StopPrefab does not abort the routine it is
  // called from.
  me->countdown_ = {};
  me->onTimerEnded.Raise(&me->GetNode());
  if (!(me = self.Get())) co_return;
  // StartPrefab returns while running_ is set, so this has to come before the repeat.
  me->running_ = false;
  if (me->repeatTimerAutomatically) me->StartPrefab();
}

float ContentTriggeredByTimer::GetProgress() const {
  if (!started_) return 0.0f;
  if (!(timeInSecounds > 0.0f)) return 1.0f;
  const double elapsed = GetWorld().GetClock().Time() - startTime_;
  // 4 s into a 10 s timer gives 0.4; the clamp holds the value at 1 past the end.
  return static_cast<float>(std::clamp(elapsed / timeInSecounds, 0.0, 1.0));
}

Engine::Routine ContentTriggeredByTimer::Progress() {
  auto self = Weak<ContentTriggeredByTimer>();
  ContentTriggeredByTimer* me = self.Get();
  float progress = me->GetProgress();
  me->onProgressChanged.Raise(progress);
  while (progress < 1.0f) {
    if (!(me = self.Get())) co_return;
    progress = me->GetProgress();
    me->onProgressChanged.Raise(progress);
    if (!(me = self.Get())) co_return;
    // A zero rate reports every frame rather than spinning inside one.
    co_await Engine::Wait::Seconds(std::max(0.0f, me->updateRate));
  }
  if ((me = self.Get())) me->progress_ = {};
}

void ContentTriggeredByTimer::StopProgress() {
  if (GetWorld().GetScheduler().Abort(progress_)) onProgressChanged.Raise(0.0f);
}

void ContentTriggeredByTimer::StopPrefab() {
  GetWorld().GetScheduler().Abort(countdown_);
  StopProgress();
  onTimerStopped.Raise(&GetNode());
  running_ = false;
  started_ = false;
  currentTime_ = 0.0f;
}

// Unlike ResetTimer, this restarts without raising onTimerStopped.
void ContentTriggeredByTimer::ResetPrefab() {
  if (running_) {
    GetWorld().GetScheduler().Abort(countdown_);
    running_ = false;
  }
  StopProgress();
  prepared_ = true;
  StartPrefab();
}

void ContentTriggeredByTimer::ResetTimer() {
  StopPrefab();
  StartPrefab();
}

}  // namespace Mirvel::Content
