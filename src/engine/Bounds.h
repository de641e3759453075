// Bounds: an axis-aligned box in world (or local) units, kept as its centre
// and its size. Renderers, colliders and cameras' frustum tests use it.
//
// A plain value: copy it freely. A box of size zero is a point and still
// counts as a box (Encapsulate grows it from there).
//
// Thread rules: none (a value type).
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Engine {

struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 size{0.0f};

  Bounds() = default;
  Bounds(const glm::vec3& c, const glm::vec3& s) : center(c), size(s) {}
  static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max);

  glm::vec3 Extents() const { return size * 0.5f; }
  glm::vec3 Min() const { return center - size * 0.5f; }
  glm::vec3 Max() const { return center + size * 0.5f; }

  // Grows the box (never shrinks it) so that it holds the point or box too.
  void Encapsulate(const glm::vec3& point);
  void Encapsulate(const Bounds& other);
  // Closed boxes: touching faces count.
  bool Contains(const glm::vec3& point) const;
  bool Intersects(const Bounds& other) const;
  // The axis-aligned box around this box after the transform (a local box
  // placed in the world by a node's local-to-world matrix).
  Bounds Transformed(const glm::mat4& matrix) const;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace Mirvel::Engine
