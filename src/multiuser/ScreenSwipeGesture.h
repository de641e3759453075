// ScreenSwipeGesture: a hidden gesture that resets the AR calibration, only
// in the project named "Tours": ten single-finger touches, alternating
// between the left and the right quarter of the screen, within 3 s (the
// window restarts when it runs out; touches that started over the UI do not
// count; isAlternate: the right side is expected next). Lifting a finger keeps the count, so the gesture can fire; after
// it fires the count starts again. While an object is selected for editing
// the gesture is off (SetObjectSelected).
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::Platform::Gestures {
struct Finger;
}

namespace Mirvel::Multiuser {

class ScreenSwipeGesture : public Engine::Component {
 public:
  int swipes = 0;
  bool isAlternate = false;
  int swipesToTrigger = 10;
  double maxSwipeTime = 3.0;
  bool gestureEnabled = true;
  Engine::WeakPtr<IGuideAR> arCalibration;

  // The object manipulation's selection listeners.
  void SetObjectSelected(bool selected) { gestureEnabled = !selected; }
  bool IsListening() const { return downToken_.IsSet(); }
  int TriggerCount() const { return triggered_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnFingerDown(const Platform::Gestures::Finger& finger);

  Engine::EventToken downToken_;
  bool timerRunning_ = false;
  double timerStart_ = 0;
  int triggered_ = 0;
};

}  // namespace Mirvel::Multiuser
