// ContentTriggeredByTimer: a kit countdown in whole seconds, with started,
// ended, stopped and progress events. It waits for calibration; only its
// first run waits `delayTimer`. Progress is measured from the start of the
// current run's countdown: until that run has started it reads 0, never a
// value from an earlier run.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <random>

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"

namespace Mirvel::Content {

class ContentTriggeredByTimer : public Engine::Component, public IInteractivePrefab {
 public:
  ContentTriggeredByTimer() = default;
  // Copies the authored fields, not the handlers or the run.
  ContentTriggeredByTimer(const ContentTriggeredByTimer& other);

  float timeInSecounds = 1.0f;
  bool startOnEnable = false;
  float delayTimer = -1.0f;
  bool getProgressUpdateEvents = true;
  float updateRate = 0.1f;
  bool randomTimer = false;
  glm::vec2 randomRange{0.0f, 0.0f};
  bool repeatTimerAutomatically = false;
  InteractivePrefabEvent onTimerStarted;
  InteractivePrefabEvent onTimerEnded;
  InteractivePrefabEvent onTimerStopped;
  InteractivePrefabFloatEvent onProgressChanged;

  void PreparePrefab() override;
  void StartPrefab();
  void StartTimer() { StartPrefab(); }
  void StopPrefab();
  void StopTimer() { StopPrefab(); }
  void ResetTimer();
  void ResetPrefab();
  // 0 before the current run's countdown began; 1 for a run of no length.
  float GetProgress() const;
  float currentTime() const { return currentTime_; }
  bool isRunning() const { return running_; }
  // Seeds the random durations (tests draw reproducibly).
  void SeedRandom(std::uint32_t seed) { random_.seed(seed); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::Routine Countdown();
  Engine::Routine Progress();
  void StopProgress();

  float currentTime_ = 0.0f;
  bool running_ = false;
  bool delayServed_ = false;
  bool prepared_ = false;
  bool started_ = false;  // the current run's countdown has begun
  double startTime_ = 0.0;
  Engine::ScheduleHandle countdown_;
  Engine::ScheduleHandle progress_;
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace Mirvel::Content
