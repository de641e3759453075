/*
 * Works out both boxes on each call, so a changed mesh or moved node shows at once.
 */
#include "engine/MeshRenderer.h"

#include "engine/Node.h"

namespace Mirvel::Engine {

Bounds MeshRenderer::LocalBounds() const { return mesh_ ? mesh_->GetBounds() : localBounds; }

Bounds MeshRenderer::WorldBounds() const { return LocalBounds().Transformed(GetNode().LocalToWorldMatrix()); }

}  // namespace Mirvel::Engine
