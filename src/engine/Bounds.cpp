/*
 * Works on the box's corners and turns the result back into centre and size through FromMinMax, so
 * growing a box resets both fields together.
 */
#include "engine/Bounds.h"

#include <cmath>

namespace Mirvel::Engine {

Bounds Bounds::FromMinMax(const glm::vec3& min, const glm::vec3& max) {
  return Bounds((min + max) * 0.5f, max - min);
}

void Bounds::Encapsulate(const glm::vec3& point) {
  *this = FromMinMax(glm::min(Min(), point), glm::max(Max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
  *this = FromMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max()));
}

bool Bounds::Contains(const glm::vec3& point) const {
  const glm::vec3 lo = Min(), hi = Max();
  return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y && point.z >= lo.z &&
         point.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& other) const {
  const glm::vec3 aLo = Min(), aHi = Max(), bLo = other.Min(), bHi = other.Max();
  return aLo.x <= bHi.x && aHi.x >= bLo.x && aLo.y <= bHi.y && aHi.y >= bLo.y && aLo.z <= bHi.z && aHi.z >= bLo.z;
}

Bounds Bounds::Transformed(const glm::mat4& m) const {
  // The new half size along each world axis is the sum of the transformed
  // half axes' absolute components.
  const glm::vec3 c = glm::vec3(m * glm::vec4(center, 1.0f));
  const glm::vec3 e = Extents();
  glm::vec3 half(0.0f);
  // m[axis] is where that local axis lands in the world. A half size of (1, 2, 0) turned 90
  // degrees about z gives (0, 1, 0) + (2, 0, 0) = (2, 1, 0); without abs, opposite signs would
  // cancel and shrink the box.
  for (int axis = 0; axis < 3; ++axis) half += glm::abs(glm::vec3(m[axis]) * e[axis]);
  return Bounds(c, half * 2.0f);
}

}  // namespace Mirvel::Engine
