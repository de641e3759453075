// InputState: what the touch screen and the mouse report in the current
// frame. The simulated device (or a test) writes it; app code reads it.
//
// One per world: world.Service<InputState>(). Touches are in the order the
// fingers went down. The feeder calls BeginFrame() before writing a frame's
// input: it clears the wheel delta and drops touches that ended or were
// cancelled. Positions are screen pixels; wheel units are raw (120 a notch).
//
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

namespace Mirvel::Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};
  TouchPhase phase = TouchPhase::Began;
};

class InputState {
 public:
  std::size_t TouchCount() const { return touches_.size(); }
  // The touch at `index`; a default touch when there is none there.
  Touch GetTouch(std::size_t index) const { return index < touches_.size() ? touches_[index] : Touch{}; }
  const std::vector<Touch>& Touches() const { return touches_; }
  void SetTouches(std::vector<Touch> touches) { touches_ = std::move(touches); }

  bool MousePresent() const { return mousePresent_; }
  void SetMousePresent(bool present) { mousePresent_ = present; }
  glm::vec2 MousePosition() const { return mousePosition_; }
  void SetMousePosition(glm::vec2 position) { mousePosition_ = position; }
  // Wheel movement of this frame; y is the vertical wheel.
  glm::vec2 MouseScrollDelta() const { return scrollDelta_; }
  void SetMouseScrollDelta(glm::vec2 delta) { scrollDelta_ = delta; }

  void BeginFrame();

 private:
  std::vector<Touch> touches_;
  bool mousePresent_ = false;
  glm::vec2 mousePosition_{0.0f};
  glm::vec2 scrollDelta_{0.0f};
};

}  // namespace Mirvel::Engine
