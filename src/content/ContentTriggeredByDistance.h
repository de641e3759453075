// ContentTriggeredByDistance: a kit trigger that fires when the AR camera
// comes within `distance` of its node. It checks every
// `distanceCheckInterval` seconds while the scene is visible (every frame
// otherwise), after calibration; showing the edit toolbar re-arms it.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"

namespace Mirvel::Content {

class ContentTriggeredByDistance : public Engine::Component, public IInteractivePrefab {
 public:
  ContentTriggeredByDistance() = default;
  // Copies the authored fields, not the handlers or the run.
  ContentTriggeredByDistance(const ContentTriggeredByDistance& other);

  float distance = 1.0f;
  float distanceCheckInterval = 1.0f;
  bool triggerOnlyOnce = false;
  float startWithDelay = 0.0f;
  InteractivePrefabEvent onEnterPrefab;
  InteractivePrefabEvent onStayInRange;
  InteractivePrefabEvent onExitPrefab;
  InteractivePrefabEvent onResetPrefab;

  void PreparePrefab() override;
  void StartPrefab();
  void StopPrefab();
  void ResetPrefab();
  float GetCurrentDistance() const { return currentDistance_; }
  bool isRunning() const { return running_; }
  bool hasEnterPrefab() const { return hasEnterPrefab_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::Routine Check();
  void StartCheck();

  float currentDistance_ = -1.0f;
  bool hasEnterPrefab_ = false;
  bool isPrewarmed_ = false;
  bool running_ = false;
  Engine::ScheduleHandle routine_;
  Engine::ScheduleHandle delayedStart_;
  Engine::EventToken editToken_;
  Engine::EventToken hideToken_;  // the edit toolbar hiding
};

}  // namespace Mirvel::Content
