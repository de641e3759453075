/*
 * Builds a node, then its renderer, then a collider sized to the mesh, and returns null when the
 * world creates no node.
 */
#include "engine/Primitive.h"

#include <memory>

#include "engine/BoxCollider.h"
#include "engine/MeshRenderer.h"
#include "engine/World.h"

namespace Mirvel::Engine {

Node* CreatePrimitive(World& world, PrimitiveType type, Node* parent) {
  const bool cube = type == PrimitiveType::Cube;
  Node* node = world.CreateNode(cube ? "Cube" : "Quad", parent);
  if (!node) return nullptr;
  auto* renderer = node->AddComponent<MeshRenderer>(cube ? Mesh::CreateCube() : Mesh::CreateQuad());
  // A new material per call, so tinting one primitive leaves the others alone.
  renderer->SetSharedMaterial(std::make_shared<Material>("Default-Material"));
  auto* collider = node->AddComponent<BoxCollider>();
  collider->size = cube ? glm::vec3(1.0f) : glm::vec3(1.0f, 1.0f, 0.0f);
  return node;
}

}  // namespace Mirvel::Engine
