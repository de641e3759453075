/*
 * Turns the local box into a world-space shape from its node's current pose.
 */
#include "engine/BoxCollider.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"

namespace Mirvel::Engine {

ColliderShape BoxCollider::WorldShape() const {
  const Node& node = GetNode();
  ColliderShape shape;
  shape.kind = ColliderShape::Kind::Box;
  shape.center = node.TransformPoint(center);
  shape.axes = glm::mat3_cast(node.Rotation());
  // abs keeps the extents non-negative under a mirroring scale: size 2 at scale -3 gives 3.
  shape.halfExtents = glm::abs(size * node.LossyScale()) * 0.5f;
  return shape;
}

}  // namespace Mirvel::Engine
