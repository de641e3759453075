// SpriteRenderer: a Renderer that draws a sprite as a flat quad in the
// node's x-y plane (nothing is drawn). `sprite` is the texture drawn and
// `size` the quad's drawn size in the node's local units. SetSprite draws a
// Sprite: its texture, its size in units and its pivot at the node. Setting
// `sprite` directly draws that whole texture centred on the node, and `size`
// then does not follow it by itself, so whoever swaps textures of other
// shapes sets it.
//
// A component of its node; keep Weak<SpriteRenderer>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/Bounds.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

namespace Mirvel::Engine {

class Texture2D;

class SpriteRenderer : public Renderer {
 public:
  SpriteRenderer() = default;
  SpriteRenderer(const SpriteRenderer&) = default;

  std::shared_ptr<Texture2D> sprite;
  glm::vec2 size{1.0f, 1.0f};

  // Draws `shown` (nullptr clears the texture too) and takes its size.
  void SetSprite(std::shared_ptr<Sprite> shown);
  // The Sprite drawn, or none when `sprite` was set to another texture since.
  std::shared_ptr<Sprite> GetSprite() const;

  // The quad in the node's local space (no depth), around the sprite's pivot.
  Bounds LocalBounds() const;
  // The quad placed by the node (axis-aligned around the turned quad).
  Bounds WorldBounds() const override;

 private:
  std::shared_ptr<Sprite> shown_;
};

}  // namespace Mirvel::Engine
