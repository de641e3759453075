// SphereCollider: a ball of `radius` around `center` in the node's local
// space. It stays round under a non-uniform scale: the radius grows with the
// largest absolute axis of the node's world scale.
//
// A component of its node (see Collider.h for registration and contacts).
// Thread rules: main thread only.
#pragma once

#include "engine/Collider.h"

namespace Mirvel::Engine {

class SphereCollider : public Collider {
 public:
  SphereCollider() = default;
  SphereCollider(const SphereCollider&) = default;

  float radius = 0.5f;

  ColliderShape WorldShape() const override;

 protected:
  glm::vec3 ShapeSettings() const override { return glm::vec3(radius, 0.0f, 0.0f); }
};

}  // namespace Mirvel::Engine
