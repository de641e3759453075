// BoxCollider: a box volume of `size` around `center`, both in the node's
// local space; the node's rotation turns it and its scale stretches it.
//
// A component of its node (see Collider.h for registration and contacts).
// Thread rules: main thread only.
#pragma once

#include "engine/Collider.h"

namespace Mirvel::Engine {

class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  BoxCollider(const BoxCollider&) = default;

  glm::vec3 size{1.0f};

  ColliderShape WorldShape() const override;

 protected:
  glm::vec3 ShapeSettings() const override { return size; }
};

}  // namespace Mirvel::Engine
