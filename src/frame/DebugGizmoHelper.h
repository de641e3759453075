// DebugGizmoHelper: draws a rectangle outline as four debug lines of the
// current world (Engine::DebugDraw), for one frame or for a duration in
// seconds. The 3D forms take two corners; the 2D forms a rectangle at depth 0.
//
// The lines run min -> (min.x, max.y, min.z) -> max -> (max.x, min.y, max.z)
// and min -> (max.x, min.y, max.z): the rectangle spanned by the two corners
// with two sides along y. Without a current world nothing is drawn.
//
// Stateless. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "engine/Rect.h"

namespace Mirvel::Helpers {

class DebugGizmoHelper {
 public:
  static void DrawRect(const glm::vec3& min, const glm::vec3& max, const glm::vec4& color);
  static void DrawRect(const glm::vec3& min, const glm::vec3& max, const glm::vec4& color, float duration);
  static void DrawRect(const Engine::Rect& rect, const glm::vec4& color);
  static void DrawRect(const Engine::Rect& rect, const glm::vec4& color, float duration);
};

}  // namespace Mirvel::Helpers
