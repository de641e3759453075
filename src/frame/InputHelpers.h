// InputHelpers: one screen position for touch and mouse, and the mouse wheel
// as one normalised number (the map zooms with it).
//
// Reads the current world's InputState by default. Stateless.
// Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Engine {
class InputState;
}

namespace Mirvel::Helpers {

class InputHelpers {
 public:
  // Raw wheel units per unit of the normalised delta.
  static constexpr float kWheelUnitsPerStep = 200.0f;

  // The first touch's position while a finger is down, else the mouse's.
  static glm::vec2 GetMouseOrTouchPosition();
  static glm::vec2 GetMouseOrTouchPosition(const Engine::InputState& input);
  // This frame's vertical wheel delta / 200; 0 without a mouse.
  static float GetMouseScrollDelta();
  static float GetMouseScrollDelta(const Engine::InputState& input);
};

}  // namespace Mirvel::Helpers
