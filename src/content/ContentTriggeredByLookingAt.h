// ContentTriggeredByLookingAt: a kit trigger that fires when the AR camera
// looks at its node (within `triggerAngle` degrees of the camera's forward
// direction), checked every `checkInterval` seconds after calibration,
// once per look; it pauses while the edit toolbar shows.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentTriggeredByLookingAt : public Engine::Component, public IInteractivePrefab {
 public:
  ContentTriggeredByLookingAt() = default;
  ContentTriggeredByLookingAt(const ContentTriggeredByLookingAt& other);

  float triggerAngle = 20.0f;
  float checkInterval = 1.0f;
  bool triggerOnlyOnce = false;
  InteractivePrefabEvent onLookAtPrefab;
  InteractivePrefabEvent onLookAway;

  void PreparePrefab() override;
  void StartPrefab();
  void StopPrefab();
  void ResetPrefab();
  void UpdateEditState();
  bool isRunning() const { return running_; }
  bool IsSelected() const { return selected_; }

  // Degrees between `forward` and `toTarget`; 0 when either is (nearly) zero.
  static float AngleBetween(glm::vec3 forward, glm::vec3 toTarget);

 protected:
  void OnEnable() override { StartPrefab(); }
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Engine::Routine Check();

  Engine::WeakPtr<Engine::Node> camera_;
  bool selected_ = false;
  bool prepared_ = false;
  bool editMode_ = false;
  bool running_ = false;
  Engine::ScheduleHandle routine_;
  Engine::EventToken editToken_;
  Engine::EventToken hideToken_;  // the edit toolbar hiding
};

}  // namespace Mirvel::Content
