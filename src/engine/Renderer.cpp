/*
 * Keeps two parallel lists: the material in each slot, and whether that material is this
 * renderer's own copy. Setting materials clears the flags. Asking for an own material copies the
 * shared one once and sets the flag, so later calls return the same copy.
 */
#include "engine/Renderer.h"

#include "engine/Camera.h"
#include "engine/Node.h"

namespace Mirvel::Engine {

Renderer::Renderer(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }

const std::shared_ptr<Material>& Renderer::SharedMaterial() const {
  static const std::shared_ptr<Material> kNone;
  return materials_.empty() ? kNone : materials_.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  // A null material still makes a slot: MaterialCount() is then 1, while OwnMaterial() gives
  // nullptr.
  materials_.assign(1, std::move(material));
  owned_.assign(1, false);
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  owned_.assign(materials_.size(), false);
}

Material* Renderer::OwnMaterialAt(std::size_t slot) {
  if (slot >= materials_.size() || !materials_[slot]) return nullptr;
  if (!owned_[slot]) {
    // Other holders keep the shared material; only this slot moves to the copy.
    materials_[slot] = std::make_shared<Material>(*materials_[slot]);
    owned_[slot] = true;
  }
  return materials_[slot].get();
}

std::vector<Material*> Renderer::OwnMaterials() {
  std::vector<Material*> out;
  for (std::size_t i = 0; i < materials_.size(); ++i) out.push_back(OwnMaterialAt(i));
  return out;
}

Bounds Renderer::WorldBounds() const { return Bounds(GetNode().Position(), glm::vec3(0.0f)); }

bool Renderer::IsVisibleFrom(const Camera& camera) const {
  return IsActiveAndEnabled() && camera.IsVisible(WorldBounds());
}

}  // namespace Mirvel::Engine
