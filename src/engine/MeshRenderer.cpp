#include "engine/MeshRenderer.h"

#include "engine/Node.h"

namespace Mirvel::Engine {

Bounds MeshRenderer::WorldBounds() const { return localBounds.Transformed(GetNode().LocalToWorldMatrix()); }

Bounds MeshRenderer::BoundsOf(const Renderer& renderer) {
  if (const auto* mesh = dynamic_cast<const MeshRenderer*>(&renderer)) return mesh->WorldBounds();
  return Bounds(renderer.GetNode().Position(), glm::vec3(0.0f));
}

}  // namespace Mirvel::Engine
