// ScreenCanvasPositioner: where a world-space panel's screen copy goes: the
// panel's position projected to screen pixels by the AR camera, moved 300
// pixels to the left (depth unchanged). A plain helper of the
// point-of-interest panels' distance switch.
// Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ScreenCanvasPositioner {
 public:
  static constexpr float kLeftShiftPixels = 300.0f;
  static glm::vec3 CalculateOnScreenPosition(const Engine::Camera& camera, const Engine::Node& worldTransform);
};

}  // namespace Mirvel::ARScene
