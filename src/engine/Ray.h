// Ray: a half line from an origin along a direction of length one. Cameras
// make them from screen points; physics queries take them.
//
// A plain value. The constructor normalises the direction (a zero direction
// stays zero, and such a ray hits nothing).
//
// Thread rules: none (a value type).
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Engine {

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};

  Ray() = default;
  Ray(const glm::vec3& o, const glm::vec3& d)
      : origin(o), direction(glm::dot(d, d) > 0 ? glm::normalize(d) : glm::vec3(0.0f)) {}
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace Mirvel::Engine
