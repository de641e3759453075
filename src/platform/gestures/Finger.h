// Finger: one finger on the touch screen as the gesture layer follows it,
// from the frame it goes down to the frame it lifts. Positions are screen
// pixels (origin bottom-left), times are the world clock's unscaled seconds.
//
// A plain value handed to gesture events; FingerTracker owns the live ones.
// Thread rules: none (a value type).
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Platform::Gestures {

struct Finger {
  int fingerId = 0;
  glm::vec2 startScreenPosition{0.0f};
  glm::vec2 screenPosition{0.0f};
  // Where it was in the previous frame it was seen (the start in its first frame).
  glm::vec2 lastScreenPosition{0.0f};
  double startTime = 0;
  double age = 0;
  // Went down this frame / lifted (or was cancelled) this frame.
  bool down = false;
  bool up = false;
  // The lift was a cancel (the device took the touch away).
  bool canceled = false;
  // The UI caught the finger where it went down.
  bool startedOverGui = false;

  glm::vec2 ScreenDelta() const { return screenPosition - lastScreenPosition; }
  // Everything it moved since it went down.
  glm::vec2 SwipeScreenDelta() const { return screenPosition - startScreenPosition; }
};

}  // namespace Mirvel::Platform::Gestures
