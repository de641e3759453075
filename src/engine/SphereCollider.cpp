/*
 * Places the sphere in world space; absolute values keep a mirrored node or a negative radius from
 * giving a negative size.
 */
#include "engine/SphereCollider.h"

#include <cmath>

#include "engine/Node.h"

namespace Mirvel::Engine {

ColliderShape SphereCollider::WorldShape() const {
  const Node& node = GetNode();
  const glm::vec3 scale = glm::abs(node.LossyScale());
  ColliderShape shape;
  shape.kind = ColliderShape::Kind::Sphere;
  shape.center = node.TransformPoint(center);
  shape.radius = std::abs(radius) * std::max(scale.x, std::max(scale.y, scale.z));
  return shape;
}

}  // namespace Mirvel::Engine
