/*
 * Lists a scene's root nodes as pointers that the scene still owns.
 */
#include "engine/Scene.h"

#include "engine/Node.h"

namespace Mirvel::Engine {

// Defined here because destroying the roots needs the complete Node type.
Scene::~Scene() = default;

std::vector<Node*> Scene::RootNodes() const {
  std::vector<Node*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

}  // namespace Mirvel::Engine
