// Sprite: a picture cut from a texture for flat display: a rectangle of the
// texture's pixels, a pivot (the point of the rectangle the sprite stands
// on, 0..1 from its bottom-left) and a scale in pixels per world unit.
//
// Made only through Create, which refuses what a renderer could not draw.
// Shares its texture (never copies pixels); a sprite without a name was made
// at run time, a named one came from content. Shared through
// std::shared_ptr. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Bounds.h"
#include "engine/Rect.h"
#include "engine/Texture2D.h"

namespace Mirvel::Engine {

class Sprite {
 public:
  static constexpr float kDefaultPixelsPerUnit = 100.0f;

  // nullptr (with a log line) for no texture, a rectangle that is empty or
  // not inside the texture, or pixelsPerUnit that is not above 0.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                        const glm::vec2& pivot = glm::vec2(0.5f),
                                        float pixelsPerUnit = kDefaultPixelsPerUnit);
  // The whole texture, pivot in the middle.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture);

  std::string name;

  const std::shared_ptr<Texture2D>& Texture() const { return texture_; }
  // In texture pixels; (0, 0) is the texture's bottom-left corner.
  const Rect& TextureRect() const { return rect_; }
  const glm::vec2& Pivot() const { return pivot_; }
  float PixelsPerUnit() const { return pixelsPerUnit_; }
  // The rectangle's corners in texture coordinates (0..1): min in xy, max in zw.
  glm::vec4 UVRect() const;
  // The drawn size in world units: the rectangle's pixels / pixelsPerUnit.
  glm::vec2 Size() const { return rect_.Size() / pixelsPerUnit_; }
  // The quad in the sprite's own units, the pivot at the origin (no depth).
  Bounds LocalBounds() const;
  // The rectangle's pixels, bottom row first, from the texture's CPU copy
  // (its corners rounded to whole pixels); false when the texture is not readable.
  bool GetPixels32(std::vector<Color32>& out) const;

 private:
  Sprite() = default;

  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  glm::vec2 pivot_{0.5f};
  float pixelsPerUnit_ = kDefaultPixelsPerUnit;
};

}  // namespace Mirvel::Engine
