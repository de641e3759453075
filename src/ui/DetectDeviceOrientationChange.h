// DetectDeviceOrientationChange: the one place that tells the UI the screen
// changed size (a rotation, a resized window) once its layout has settled,
// and how the app reads the device's orientation.
//
// A single instance (Instance() finds it in the scenes or makes it). Its node
// carries a root overlay canvas, added when missing, so the node's rectangle
// follows the screen; a change of that rectangle's size is accepted when it
// is the first one, or more than kThrottleSeconds of game time passed since
// the last accepted one, and nobody listening means nothing happens at all.
// Changes within the throttle are held: when the window ends, one trailing
// change is accepted if the rectangle's size then differs from the size of
// the last accepted change, so the UI never stays laid out for a shape the
// screen no longer has. An accepted change raises OnDimensionsChanged
// kDelaySeconds later, on the first frame after that in which no layout is
// being rebuilt, so listeners measure the new layout once per rotation.
// Owner: the scene or the persistent object Instance() makes.
// Thread rules: main thread only.
#pragma once

#include <glm/vec2.hpp>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Screen.h"
#include "frame/Singleton.h"

namespace Mirvel::UI {

class DetectDeviceOrientationChange : public Helpers::Singleton<DetectDeviceOrientationChange> {
 public:
  static constexpr double kThrottleSeconds = 0.25;
  static constexpr double kDelaySeconds = 0.05;

  // Game time of the last accepted change (0 until one is accepted).
  double lastTime = 0.0;
  // A change was accepted already (the throttle counts from it).
  bool HasAccepted() const { return accepted_; }

  Engine::Event<> OnDimensionsChanged;

  // LandscapeLeft or LandscapeRight when the screen is turned there; with
  // automatic rotation requested, LandscapeLeft when the screen is wider
  // than high; Portrait otherwise (upside down included, and without a world).
  static Engine::ScreenOrientation GetDeviceOrientation();
  // Raises OnDimensionsChanged now, throttle and layout wait bypassed.
  void TriggerOrientationChangeEvent();

 protected:
  void OnAwake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void HandleRectResized();
  void Accept();
  void OnThrottleWindowEnded();
  glm::vec2 CurrentSize() const;
  Engine::Routine RaiseWhenLayoutIsComplete();

  Engine::EventToken rectToken_;
  Engine::ScheduleHandle pendingDelay_;
  Engine::ScheduleHandle trailing_;
  bool accepted_ = false;
  bool trailingPending_ = false;
  glm::vec2 acceptedSize_{0.0f, 0.0f};
};

}  // namespace Mirvel::UI
