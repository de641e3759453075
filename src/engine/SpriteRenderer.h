// SpriteRenderer: a Renderer that draws a sprite (a shared texture) as a flat
// quad in the node's x-y plane (nothing is drawn). `size` is the quad's drawn
// size in the node's local units, centred on the node; it does not follow
// the sprite by itself, so whoever swaps sprites of other shapes sets it.
//
// A component of its node; keep Weak<SpriteRenderer>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/Bounds.h"
#include "engine/Renderer.h"

namespace Mirvel::Engine {

class Texture2D;

class SpriteRenderer : public Renderer {
 public:
  SpriteRenderer() = default;
  SpriteRenderer(const SpriteRenderer&) = default;

  std::shared_ptr<Texture2D> sprite;
  glm::vec2 size{1.0f, 1.0f};

  // The quad in the node's local space (no depth).
  Bounds LocalBounds() const;
  // The quad placed by the node (axis-aligned around the turned quad).
  Bounds WorldBounds() const;
};

}  // namespace Mirvel::Engine
