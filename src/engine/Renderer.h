// Renderer: the component that would draw its node with a material (nothing
// is drawn). A text renderer is a Renderer whose material carries the text
// colours ("_FaceColor", "_OutlineColor").
//
// A renderer refers to a material others may share. OwnMaterial() replaces it
// by a copy on the first call and returns that copy later, so changing it
// never shows on other renderers; a clone shares the material until it asks
// for its own. Materials live as long as someone holds them.
//
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Material.h"

namespace Mirvel::Engine {

class Renderer : public Component {
 public:
  Renderer() = default;
  explicit Renderer(std::shared_ptr<Material> material) : material_(std::move(material)) {}
  // A clone draws with the same material until it asks for its own.
  Renderer(const Renderer& other) : Component(other), material_(other.material_) {}

  // The material this renderer draws with now, possibly shared; none when unset.
  const std::shared_ptr<Material>& SharedMaterial() const { return material_; }
  // Points the renderer at a (possibly shared) material; it no longer owns one.
  void SetSharedMaterial(std::shared_ptr<Material> material);
  // This renderer's own material, copied from the shared one on first use;
  // nullptr when the renderer has no material at all.
  Material* OwnMaterial();
  bool OwnsMaterial() const { return owned_; }

 private:
  std::shared_ptr<Material> material_;
  bool owned_ = false;
};

}  // namespace Mirvel::Engine
