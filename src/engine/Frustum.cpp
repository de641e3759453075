#include "engine/Frustum.h"

namespace Mirvel::Engine {

namespace {
Plane Normalized(const glm::dvec4& p) {
  const double length = glm::length(glm::dvec3(p));
  if (length <= 0) return Plane{glm::vec3(0.0f), 0.0f};
  return Plane{glm::vec3(glm::dvec3(p) / length), static_cast<float>(p.w / length)};
}
}  // namespace

Frustum Frustum::FromMatrix(const glm::mat4& m) { return FromMatrix(glm::dmat4(m)); }

Frustum Frustum::FromMatrix(const glm::dmat4& m) {
  // Clip-space bounds -w <= x, y, z <= w, read as planes on the matrix rows.
  auto row = [&m](int i) { return glm::dvec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const glm::dvec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  Frustum f;
  f.planes[Left] = Normalized(r3 + r0);
  f.planes[Right] = Normalized(r3 - r0);
  f.planes[Bottom] = Normalized(r3 + r1);
  f.planes[Top] = Normalized(r3 - r1);
  f.planes[Near] = Normalized(r3 + r2);
  f.planes[Far] = Normalized(r3 - r2);
  return f;
}

bool Frustum::Contains(const glm::vec3& point) const {
  for (const Plane& p : planes)
    if (p.SignedDistance(point) < 0) return false;
  return true;
}

bool Frustum::Intersects(const Bounds& box) const {
  const glm::vec3 e = box.Extents();
  for (const Plane& p : planes) {
    // The box corner furthest along the plane's normal; if even it is behind
    // the plane, the whole box is.
    const float reach = glm::dot(glm::abs(p.normal), e);
    if (p.SignedDistance(box.center) + reach < 0) return false;
  }
  return true;
}

}  // namespace Mirvel::Engine
