/*
 * Feeds a sprite's pixel size into layout and works out the rectangle the sprite covers. Sprite
 * and type changes return early when nothing differs, so repeated calls queue no rebuild.
 * DrawnRect reads the node's rectangle afresh on each call and stores nothing.
 */
#include "engine/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/RectTransform.h"
#include "engine/Texture2D.h"

namespace Mirvel::Engine {

void Image::SetSprite(std::shared_ptr<Texture2D> sprite) {
  if (sprite == sprite_) return;
  sprite_ = std::move(sprite);
  SetLayoutDirty();
}

void Image::SetType(ImageType type) {
  if (type == type_) return;
  type_ = type;
  SetLayoutDirty();
}

void Image::SetFillAmount(float amount) {
  // std::clamp would pass NaN through, since its comparisons are all false, so NaN becomes 0
  // first.
  fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

float Image::PreferredWidth() const { return sprite_ ? static_cast<float>(sprite_->Width()) : 0.0f; }

float Image::PreferredHeight() const { return sprite_ ? static_cast<float>(sprite_->Height()) : 0.0f; }

Engine::Rect Image::DrawnRect() const {
  const RectTransform* rt = GetRectTransform();
  const Engine::Rect r = rt ? rt->Rect() : Engine::Rect{};
  if (!preserveAspect_ || !sprite_ || r.width <= 0 || r.height <= 0) return r;
  const float spriteRatio = static_cast<float>(sprite_->Width()) / static_cast<float>(sprite_->Height());
  const float rectRatio = r.width / r.height;
  Engine::Rect out = r;
  // A relatively wider sprite keeps the full width, otherwise the full height. A 64x64 sprite in a
  // 200x100 rectangle has ratio 1 against 2, so the width becomes 100 and x moves right by 50.
  if (spriteRatio > rectRatio) {
    out.height = r.width / spriteRatio;
    out.y = r.y + (r.height - out.height) * 0.5f;
  } else {
    out.width = r.height * spriteRatio;
    out.x = r.x + (r.width - out.width) * 0.5f;
  }
  return out;
}

}  // namespace Mirvel::Engine
