#include "engine/SpriteRenderer.h"

#include "engine/Node.h"

namespace Mirvel::Engine {

Bounds SpriteRenderer::LocalBounds() const { return Bounds(glm::vec3(0.0f), glm::vec3(size, 0.0f)); }

Bounds SpriteRenderer::WorldBounds() const { return LocalBounds().Transformed(GetNode().LocalToWorldMatrix()); }

}  // namespace Mirvel::Engine
