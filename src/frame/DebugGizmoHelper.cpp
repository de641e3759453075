#include "frame/DebugGizmoHelper.h"

#include "engine/DebugDraw.h"
#include "engine/World.h"

namespace Mirvel::Helpers {

void DebugGizmoHelper::DrawRect(const glm::vec3& min, const glm::vec3& max, const glm::vec4& color) {
  DrawRect(min, max, color, 0.0f);
}

void DebugGizmoHelper::DrawRect(const glm::vec3& min, const glm::vec3& max, const glm::vec4& color, float duration) {
  Engine::World* world = Engine::World::Current();
  if (!world) return;
  Engine::DebugDraw& draw = Engine::DebugDraw::Of(*world);
  // The side corners take the depth of the corner they share an x with, so
  // corners away from depth 0 still give a closed, flat rectangle.
  const glm::vec3 upperLeft(min.x, max.y, min.z);
  const glm::vec3 lowerRight(max.x, min.y, max.z);
  draw.DrawLine(min, upperLeft, color, duration);
  draw.DrawLine(upperLeft, max, color, duration);
  draw.DrawLine(max, lowerRight, color, duration);
  draw.DrawLine(min, lowerRight, color, duration);
}

void DebugGizmoHelper::DrawRect(const Engine::Rect& rect, const glm::vec4& color) { DrawRect(rect, color, 0.0f); }

void DebugGizmoHelper::DrawRect(const Engine::Rect& rect, const glm::vec4& color, float duration) {
  const glm::vec2 lo = rect.Min(), hi = rect.Max();
  DrawRect(glm::vec3(lo, 0.0f), glm::vec3(hi, 0.0f), color, duration);
}

}  // namespace Mirvel::Helpers
