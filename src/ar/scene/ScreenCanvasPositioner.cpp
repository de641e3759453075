/*
 * Projects a node's world position to the screen, then shifts x alone: 800 becomes 500, and 200
 * becomes -100, as nothing is clamped.
 */
#include "ar/scene/ScreenCanvasPositioner.h"

#include "engine/Camera.h"
#include "engine/Node.h"

namespace Mirvel::ARScene {

glm::vec3 ScreenCanvasPositioner::CalculateOnScreenPosition(const Engine::Camera& camera,
                                                            const Engine::Node& worldTransform) {
  glm::vec3 screen = camera.WorldToScreenPoint(worldTransform.Position());
  screen.x -= kLeftShiftPixels;
  return screen;
}

}  // namespace Mirvel::ARScene
