/*
 * Checks and builds sprites, and maps their pixel rectangle to texture coordinates, local units
 * and whole pixels. Both Create overloads end in the same checks, which stop at the first failure
 * before a sprite is allocated. The other methods rely on the texture those checks made sure of.
 */
#include "engine/Sprite.h"

#include <cmath>

#include "engine/Log.h"

namespace Mirvel::Engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect, const glm::vec2& pivot,
                                       float pixelsPerUnit) {
  if (!texture) {
    Log::Warning("Sprite.Create needs a texture; load the picture first.");
    return nullptr;
  }
  const auto w = static_cast<float>(texture->Width());
  const auto h = static_cast<float>(texture->Height());
  // NaN makes every comparison below false and would slip through them, so it is refused here.
  const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                      std::isfinite(rect.height) && std::isfinite(pivot.x) && std::isfinite(pivot.y);
  if (!finite || rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 || rect.x + rect.width > w ||
      rect.y + rect.height > h) {
    Log::Warning("Sprite.Create: the rectangle (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                 std::to_string(rect.width) + " x " + std::to_string(rect.height) + ") is not inside the " +
                 std::to_string(texture->Width()) + " x " + std::to_string(texture->Height()) +
                 " texture \"" + texture->name + "\"; give a non-empty rectangle within it.");
    return nullptr;
  }
  // Infinity passes the first test, and dividing by it would shrink the sprite to nothing.
  if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) {
    Log::Warning("Sprite.Create: pixels per unit must be above 0.");
    return nullptr;
  }
  // std::make_shared cannot reach the private constructor.
  std::shared_ptr<Sprite> sprite(new Sprite());
  sprite->texture_ = std::move(texture);
  sprite->rect_ = rect;
  sprite->pivot_ = pivot;
  sprite->pixelsPerUnit_ = pixelsPerUnit;
  return sprite;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture) {
  // Passed on so that the other overload logs it; the lines below need a texture.
  if (!texture) return Create(nullptr, Rect{});
  const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  return Create(std::move(texture), whole);
}

glm::vec4 Sprite::UVRect() const {
  const glm::vec2 texSize(static_cast<float>(texture_->Width()), static_cast<float>(texture_->Height()));
  // A 64 x 32 rectangle at (32, 0) in a 128 x 64 texture gives (0.25, 0, 0.75, 0.5).
  return glm::vec4(rect_.Min() / texSize, rect_.Max() / texSize);
}

Bounds Sprite::LocalBounds() const {
  const glm::vec2 size = Size();
  // The quad's centre is offset from the pivot: size 2 x 4 with pivot (0.5, 0) puts it at (0, 2).
  return Bounds(glm::vec3((glm::vec2(0.5f) - pivot_) * size, 0.0f), glm::vec3(size, 0.0f));
}

bool Sprite::GetPixels32(std::vector<Color32>& out) const {
  const int x = static_cast<int>(std::lround(rect_.x));
  const int y = static_cast<int>(std::lround(rect_.y));
  // Rounding the far corner rather than the width lets rectangles that share an edge meet without
  // gap or overlap: x 0.4 and width 1.2 cover pixels 0 up to 2.
  const int right = static_cast<int>(std::lround(rect_.x + rect_.width));
  const int top = static_cast<int>(std::lround(rect_.y + rect_.height));
  return texture_->GetPixels32(x, y, right - x, top - y, out);
}

}  // namespace Mirvel::Engine
