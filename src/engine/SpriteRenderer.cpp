/*
 * Remembers the Sprite last set beside the public texture, and uses its pivot only while the two
 * still match.
 */
#include "engine/SpriteRenderer.h"

#include "engine/Node.h"

namespace Mirvel::Engine {

void SpriteRenderer::SetSprite(std::shared_ptr<Sprite> shown) {
  shown_ = std::move(shown);
  sprite = shown_ ? shown_->Texture() : nullptr;
  if (shown_) size = shown_->Size();
}

std::shared_ptr<Sprite> SpriteRenderer::GetSprite() const {
  // Assigning `sprite` directly leaves shown_ behind; the comparison hides it, so LocalBounds
  // falls back to a centred pivot.
  return shown_ && shown_->Texture() == sprite ? shown_ : nullptr;
}

Bounds SpriteRenderer::LocalBounds() const {
  const glm::vec2 pivot = GetSprite() ? GetSprite()->Pivot() : glm::vec2(0.5f);
  return Bounds(glm::vec3((glm::vec2(0.5f) - pivot) * size, 0.0f), glm::vec3(size, 0.0f));
}

Bounds SpriteRenderer::WorldBounds() const { return LocalBounds().Transformed(GetNode().LocalToWorldMatrix()); }

}  // namespace Mirvel::Engine
