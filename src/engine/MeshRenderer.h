// MeshRenderer: a Renderer that draws a mesh (nothing is drawn): it carries
// the mesh's box in the node's local space, which gives the renderer its
// world bounds for visibility tests and content measuring.
//
// BoundsOf gives the world bounds of any renderer: a mesh renderer's box
// placed by its node, and for other renderers (which carry no box) a box of
// size zero at their node's position.
//
// A component of its node; keep Weak<MeshRenderer>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include "engine/Bounds.h"
#include "engine/Renderer.h"

namespace Mirvel::Engine {

class MeshRenderer : public Renderer {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(const Bounds& meshBounds) : localBounds(meshBounds) {}
  MeshRenderer(const MeshRenderer&) = default;

  // The mesh's box in the node's local space (a unit cube by default).
  Bounds localBounds{glm::vec3(0.0f), glm::vec3(1.0f)};

  // The local box placed by the node (axis-aligned around the turned box).
  Bounds WorldBounds() const;
  static Bounds BoundsOf(const Renderer& renderer);
};

}  // namespace Mirvel::Engine
