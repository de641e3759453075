/*
 * Turns each lifted finger into a SwipeGesture and raises it to listeners. The subscription made
 * on enabling feeds FingerUp, which drops UI touches if asked, has Judge fill in the verdict, and
 * raises the general event before the swipe one. Judge and DirectionOf change no state, so they
 * can be called on their own.
 */
#include "platform/gestures/SwipeDetector.h"

#include <cmath>

#include "engine/World.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Platform::Gestures {

namespace {
bool Passes(SwipeDirectionFilter filter, SwipeDirection d) {
  switch (filter) {
    // Any still refuses None, so a finger that did not move never passes a filter.
    case SwipeDirectionFilter::Any: return d != SwipeDirection::None;
    case SwipeDirectionFilter::Horizontal: return d == SwipeDirection::Left || d == SwipeDirection::Right;
    case SwipeDirectionFilter::Vertical: return d == SwipeDirection::Up || d == SwipeDirection::Down;
    case SwipeDirectionFilter::Left: return d == SwipeDirection::Left;
    case SwipeDirectionFilter::Right: return d == SwipeDirection::Right;
    case SwipeDirectionFilter::Up: return d == SwipeDirection::Up;
    case SwipeDirectionFilter::Down: return d == SwipeDirection::Down;
  }
  return false;
}
}  // namespace

SwipeDirection SwipeDetector::DirectionOf(glm::vec2 delta) {
  if (delta.x == 0 && delta.y == 0) return SwipeDirection::None;
  // A travel of (-30, 30) is a tie and gives Left; (10, -40) gives Down.
  if (std::abs(delta.x) >= std::abs(delta.y)) return delta.x > 0 ? SwipeDirection::Right : SwipeDirection::Left;
  return delta.y > 0 ? SwipeDirection::Up : SwipeDirection::Down;
}

// With the default minimum of 50, a travel of (30, 40) compares 2500 > 2500 and is no swipe. The
// direction is filled in even then.
SwipeGesture SwipeDetector::Judge(const Finger& finger) const {
  SwipeGesture g;
  g.fingerId = finger.fingerId;
  g.startScreenPosition = finger.startScreenPosition;
  g.screenPosition = finger.screenPosition;
  g.duration = finger.age;
  g.startedOverGui = finger.startedOverGui;
  const glm::vec2 delta = finger.SwipeScreenDelta();
  g.direction = DirectionOf(delta);
  // Compare squares so a travel of exactly the minimum is never rounded over it.
  const bool farEnough = glm::dot(delta, delta) > minimumDistance * minimumDistance;
  const bool quickEnough = maximumDuration <= 0 || finger.age <= maximumDuration;
  g.isSwipe = farEnough && quickEnough && !finger.canceled && Passes(directionFilter, g.direction);
  return g;
}

void SwipeDetector::OnEnable() {
  fingerUp_ = FingerTracker::Of(GetWorld()).OnFingerUp.Subscribe([this](const Finger& f) { FingerUp(f); });
}

void SwipeDetector::OnDisable() { fingerUp_.Remove(); }

void SwipeDetector::FingerUp(const Finger& finger) {
  if (ignoreStartedOverGui && finger.startedOverGui) return;
  const SwipeGesture g = Judge(finger);
  // A handler of the first event may destroy this component, so the weak pointer is tested before
  // any member is used again.
  auto self = Weak<SwipeDetector>();
  OnFingerGesture.Raise(g);
  if (self && g.isSwipe) OnSwipe.Raise(g);
}

}  // namespace Mirvel::Platform::Gestures
