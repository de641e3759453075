#include "engine/Renderer.h"

namespace Mirvel::Engine {

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  owned_ = false;
}

Material* Renderer::OwnMaterial() {
  if (!material_) return nullptr;
  if (!owned_) {
    material_ = std::make_shared<Material>(*material_);
    owned_ = true;
  }
  return material_.get();
}

}  // namespace Mirvel::Engine
