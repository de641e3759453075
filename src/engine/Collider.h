// Collider: a volume on a node that the world's physics tests for overlaps;
// BoxCollider and SphereCollider are the shapes. A trigger (isTrigger)
// reports contacts (enter, stay, exit; see Physics.h) and blocks nothing.
//
// A component of its node; keep Weak<Collider>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/Bounds.h"
#include "engine/Component.h"
#include "engine/Ray.h"

namespace Mirvel::Engine {

// A collider's volume in world space.
struct ColliderShape {
  enum class Kind { Box, Sphere };
  Kind kind = Kind::Box;
  glm::vec3 center{0.0f};
  // Box: the world directions of the box's local axes (unit columns) and
  // half its size along each.
  glm::mat3 axes{1.0f};
  glm::vec3 halfExtents{0.0f};
  // Sphere.
  float radius = 0;
};

// The volume follows its node every frame (position, rotation, scale), so
// moving colliders need nothing extra. Its layer is its node's layer. While
// enabled and active it is registered with Physics::Of(world); disabling or
// destroying it ends its contacts at once.
class Collider : public Component {
 public:
  Collider() = default;
  // Copies the settings, never the registration.
  Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}

  bool isTrigger = false;
  // Offset of the volume in the node's local space.
  glm::vec3 center{0.0f};

  virtual ColliderShape WorldShape() const = 0;
  // WorldShape, kept from the last call while neither the pose of the node
  // or of an ancestor (Node::WorldPoseStamp) nor the collider's settings
  // changed; valid until the next call.
  const ColliderShape& CurrentWorldShape() const;
  const Bounds& CurrentWorldBounds() const;
  // The axis-aligned box around the world volume.
  Bounds WorldBounds() const;
  // The two volumes share a point (touching counts).
  bool Overlaps(const Collider& other) const;
  static bool ShapesOverlap(const ColliderShape& a, const ColliderShape& b);
  // Distance along the ray (direction of unit length) to the world volume's
  // surface, 0 when the origin is inside; none when the ray misses it.
  std::optional<float> Raycast(const Ray& ray) const { return RayDistance(ray, WorldShape()); }
  static std::optional<float> RayDistance(const Ray& ray, const ColliderShape& shape);
  static Bounds ShapeBounds(const ColliderShape& shape);
  int Layer() const;

 protected:
  // The settings besides `center` that the world shape is made from.
  virtual glm::vec3 ShapeSettings() const = 0;
  void OnEnable() final;
  void OnDisable() final;

 private:
  friend class Physics;
  std::uint64_t physicsId_ = 0;
  struct Cache {
    std::uint64_t stamp = 0;  // 0: nothing kept yet
    glm::vec3 center{0.0f};
    glm::vec3 settings{0.0f};
    ColliderShape shape;
    Bounds bounds;
  };
  mutable Cache cache_;
};

}  // namespace Mirvel::Engine
