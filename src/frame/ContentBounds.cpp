#include "frame/ContentBounds.h"

#include <optional>

#include "engine/MeshRenderer.h"
#include "engine/Node.h"

namespace Mirvel::Helpers {

void ContentBounds::RecalculateBounds() {
  Engine::Node& node = GetNode();
  // Starting from the node's position when the node has no renderer of its
  // own would stretch the box to the template's pivot and put the centre off
  // the content; the first renderer measured is the better seed.
  std::optional<Engine::Bounds> box;
  if (const auto* own = node.GetComponent<Engine::Renderer>()) box = Engine::MeshRenderer::BoundsOf(*own);
  for (const Engine::Renderer* r : node.GetComponentsInChildren<Engine::Renderer>(false)) {
    if (!r->Enabled()) continue;
    const Engine::Bounds part = Engine::MeshRenderer::BoundsOf(*r);
    if (box)
      box->Encapsulate(part);
    else
      box = part;
  }
  bounds = box ? *box : Engine::Bounds(node.Position(), glm::vec3(0.0f));
}

void ContentBounds::SetCenterPosition() {
  Engine::Node& node = GetNode();
  node.SetPosition(glm::vec3(0.0f));
  RecalculateBounds();
  const glm::vec3 offset = bounds.center;
  node.SetPosition(-offset);
  // The content moved with its node; keep the box describing it.
  bounds.center -= offset;
}

}  // namespace Mirvel::Helpers
