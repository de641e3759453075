/*
 * Gives a sprite a drawn size one unit high and as wide as its picture's aspect asks, then carries
 * the drawn extent over to the box collider; Awake looks both components up once, and until it has
 * run UpdatePreferredSize returns at once.
 */
#include "ui/SpriteAspectFitter.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Texture2D.h"

namespace Mirvel::UI {

void SpriteAspectFitter::Awake() {
  Engine::Node& node = GetNode();
  if (auto* renderer = node.GetComponent<Engine::SpriteRenderer>())
    _spriteRendererComponent = renderer->Weak<Engine::SpriteRenderer>();
  if (auto* collider = node.GetComponent<Engine::BoxCollider>()) _boxCollider = collider->Weak<Engine::BoxCollider>();
  _isBoxColliderNotNull = _boxCollider.Get() != nullptr;
  _isSpriteRendererComponentNull = _spriteRendererComponent.Get() == nullptr;
}

void SpriteAspectFitter::UpdatePreferredSize() {
  if (_isSpriteRendererComponentNull) return;
  Engine::SpriteRenderer* renderer = _spriteRendererComponent.Get();
  if (!renderer || !renderer->sprite) return;
  const Engine::Texture2D& sprite = *renderer->sprite;
  // A 512 by 256 picture gives {2, 1}; the casts keep the division from being done in whole
  // numbers.
  renderer->size = {static_cast<float>(sprite.Width()) / static_cast<float>(sprite.Height()), 1.0f};
  if (!_isBoxColliderNotNull) return;
  Engine::BoxCollider* collider = _boxCollider.Get();
  if (!collider) return;
  // The world box's extent, brought back through the node's rotation and scale.
  const glm::vec3 worldSize = renderer->WorldBounds().size;
  // The w of 0 leaves the node's translation out, since this is an extent and not a point. A
  // rotation can turn components negative, hence the abs below.
  const glm::vec3 local = glm::vec3(GetNode().WorldToLocalMatrix() * glm::vec4(worldSize, 0.0f));
  collider->size = glm::abs(local);
}

}  // namespace Mirvel::UI
