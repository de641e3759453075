// SwipeDetector: judges every finished finger gesture of its world and
// raises OnFingerGesture for each one, swipe or not, then OnSwipe for those
// that count as a swipe.
//
// A gesture counts as a swipe when the finger travelled more than
// minimumDistance pixels between going down and lifting (exactly the minimum
// is not enough), took no longer than maximumDuration seconds (0: any time),
// was not cancelled, and its main direction passes the filter. Fingers that
// went down over the UI are ignored when ignoreStartedOverGui is set. The
// direction is that of the larger axis of the travel (x wins a tie); screen y
// grows upwards.
//
// A component: it listens to FingerTracker::Of(world) while it is active and
// enabled, so gestures are judged in the scheduler pass of the frame the
// finger lifts. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WidgetEvent.h"
#include "platform/gestures/Finger.h"

namespace Mirvel::Platform::Gestures {

enum class SwipeDirection { None, Left, Right, Up, Down };

enum class SwipeDirectionFilter { Any, Horizontal, Vertical, Left, Right, Up, Down };

struct SwipeGesture {
  int fingerId = 0;
  glm::vec2 startScreenPosition{0.0f};
  // Where the finger lifted.
  glm::vec2 screenPosition{0.0f};
  double duration = 0;
  bool isSwipe = false;
  SwipeDirection direction = SwipeDirection::None;
  bool startedOverGui = false;

  glm::vec2 SwipeScreenDelta() const { return screenPosition - startScreenPosition; }
};

class SwipeDetector : public Engine::Component {
 public:
  SwipeDetector() = default;
  // A copy takes the settings, not the subscription.
  SwipeDetector(const SwipeDetector& other)
      : Component(other),
        minimumDistance(other.minimumDistance),
        maximumDuration(other.maximumDuration),
        directionFilter(other.directionFilter),
        ignoreStartedOverGui(other.ignoreStartedOverGui) {}

  float minimumDistance = 50.0f;
  double maximumDuration = 0.5;
  SwipeDirectionFilter directionFilter = SwipeDirectionFilter::Any;
  bool ignoreStartedOverGui = false;

  Engine::WidgetEvent<const SwipeGesture&> OnFingerGesture;
  Engine::WidgetEvent<const SwipeGesture&> OnSwipe;

  // The verdict on one finished finger with these settings.
  SwipeGesture Judge(const Finger& finger) const;
  static SwipeDirection DirectionOf(glm::vec2 delta);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void FingerUp(const Finger& finger);

  Engine::EventToken fingerUp_;
};

}  // namespace Mirvel::Platform::Gestures
