// Frustum: the six planes of a camera's view volume and the box-against-view
// test that visibility checks use. Make one from a view-projection matrix
// (Camera::GetFrustum does) and test boxes against it.
//
// Planes face inwards: a point is inside when its signed distance to every
// plane is zero or more. The box test is conservative: a box that crosses a
// plane counts as visible, and a box near a corner outside the view may too.
//
// Thread rules: none (value types).
#pragma once

#include <array>

#include <glm/glm.hpp>

#include "engine/Bounds.h"

namespace Mirvel::Engine {

struct Plane {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0;
  // Positive on the side the normal points to.
  float SignedDistance(const glm::vec3& point) const { return glm::dot(normal, point) + distance; }
};

struct Frustum {
  enum Side { Left = 0, Right, Bottom, Top, Near, Far };
  std::array<Plane, 6> planes;

  // From a matrix that maps world points to clip space with depth in -1..1.
  // The double form keeps the far plane accurate when near and far are
  // orders of magnitude apart.
  static Frustum FromMatrix(const glm::mat4& viewProjection);
  static Frustum FromMatrix(const glm::dmat4& viewProjection);
  bool Contains(const glm::vec3& point) const;
  // Inside or crossing the planes.
  bool Intersects(const Bounds& box) const;
};

}  // namespace Mirvel::Engine
