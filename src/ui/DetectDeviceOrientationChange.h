// DetectDeviceOrientationChange: the one place that tells the UI the screen
// changed size (a rotation, a resized window) once its layout has settled,
// and how the app reads the device's orientation.
//
// A single instance (Instance() finds it in the scenes or makes it). Its node
// carries a root overlay canvas, added when missing, so the node's rectangle
// follows the screen; a change of that rectangle's size is accepted when
// more than kThrottleSeconds of game time passed since the last accepted one
// (later ones are dropped, not deferred) and nobody listening means nothing
// happens at all. An accepted change raises OnDimensionsChanged
// kDelaySeconds later, on the first frame after that in which no layout is
// being rebuilt, so listeners measure the new layout once per rotation.
// Owner: the scene or the persistent object Instance() makes.
// Thread rules: main thread only.
#pragma once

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
  Engine::Routine RaiseWhenLayoutIsComplete();

  Engine::EventToken rectToken_;
  Engine::ScheduleHandle pendingDelay_;
};

}  // namespace Mirvel::UI
