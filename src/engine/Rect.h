// Rect: a 2D rectangle given by its minimum corner (x, y) and its size, in
// whatever plane units the caller uses (screen pixels, UI units, texture
// pixels). Debug drawing and screen-space helpers take it.
//
// A plain value; a negative size is kept as given (Min/Max sort the corners).
//
// Thread rules: none (a value type).
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Engine {

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  static Rect FromMinMax(const glm::vec2& min, const glm::vec2& max) {
    return Rect{min.x, min.y, max.x - min.x, max.y - min.y};
  }
  glm::vec2 Min() const { return glm::min(glm::vec2(x, y), glm::vec2(x + width, y + height)); }
  glm::vec2 Max() const { return glm::max(glm::vec2(x, y), glm::vec2(x + width, y + height)); }
  glm::vec2 Center() const { return glm::vec2(x + width * 0.5f, y + height * 0.5f); }
  glm::vec2 Size() const { return glm::vec2(width, height); }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace Mirvel::Engine
