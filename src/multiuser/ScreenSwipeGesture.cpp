/*
 * Counts touches that alternate between the two screen edges and asks for an AR calibration reset
 * once enough have come. OnEnable subscribes to the world's finger tracker, and each touch then
 * passes through OnFingerDown, where the count, the expected side and the time window are kept
 * together.
 */
#include "multiuser/ScreenSwipeGesture.h"

#include <algorithm>

#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Multiuser {

void ScreenSwipeGesture::OnEnable() {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || settings->projectName != "Tours") return;
  auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld());
  downToken_.Remove();
  downToken_ = fingers.OnFingerDown.Subscribe([weak = Weak<ScreenSwipeGesture>()](const Platform::Gestures::Finger& f) {
    if (ScreenSwipeGesture* self = weak.Get()) self->OnFingerDown(f);
  });
}

void ScreenSwipeGesture::OnDisable() { downToken_.Remove(); }

void ScreenSwipeGesture::OnFingerDown(const Platform::Gestures::Finger& finger) {
  const auto& held = Platform::Gestures::FingerTracker::Of(GetWorld()).Fingers();
  // A second finger held outside the UI makes the count 2, and the touch is ignored.
  const auto counted = std::count_if(held.begin(), held.end(), [](const auto& f) { return !f.startedOverGui; });
  if (finger.startedOverGui || counted != 1 || !gestureEnabled) return;
  const double now = GetWorld().GetClock().UnscaledTime();
  if (!timerRunning_) {
    timerRunning_ = true;
    timerStart_ = now;
  }
  const float width = static_cast<float>(Engine::Screen::Of(GetWorld()).Width());
  const float x = finger.screenPosition.x;
  // At width 1000, x = 800 is right, x = 200 is left and x = 500 is neither. With no swipes
  // counted, either side may begin.
  const bool right = x > 0.75f * width && (swipes == 0 || isAlternate);
  const bool left = x < 0.25f * width && (swipes == 0 || !isAlternate);
  if (right || left) {
    ++swipes;
    // The other side is expected next, also after a first touch on the right.
    isAlternate = left;
  }
  if (swipes >= swipesToTrigger) {
    ++triggered_;
    swipes = 0;
    timerRunning_ = false;
    if (IGuideAR* ar = arCalibration.Get()) ar->ResetARCalibration(true, false, true);
    return;
  }
  // The touch that finds the window over is dropped with the rest, and a new window starts at it.
  if (now - timerStart_ >= maxSwipeTime) {
    swipes = 0;
    timerStart_ = now;
  }
}

}  // namespace Mirvel::Multiuser
