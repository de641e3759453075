// Renderer: the component that would draw its node with its materials
// (nothing is drawn). A text renderer is a Renderer whose material carries
// the text colours ("_FaceColor", "_OutlineColor").
//
// A renderer has one material slot per sub-mesh (usually one) and refers to
// materials others may share. OwnMaterial() replaces the first slot's
// material by a copy on the first call and returns that copy later, so
// changing it never shows on other renderers; a clone shares the materials
// until it asks for its own. Materials live as long as someone holds them.
//
// WorldBounds is the box the renderer covers in the world; each kind of
// renderer gives its own, a plain Renderer a box of size zero at its node.
//
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/Bounds.h"
#include "engine/Component.h"
#include "engine/Material.h"

namespace Mirvel::Engine {

class Camera;

class Renderer : public Component {
 public:
  Renderer() = default;
  explicit Renderer(std::shared_ptr<Material> material);
  // A clone draws with the same materials until it asks for its own.
  Renderer(const Renderer& other) : Component(other), materials_(other.materials_), owned_(other.materials_.size()) {}

  // The first slot's material, possibly shared; none when unset.
  const std::shared_ptr<Material>& SharedMaterial() const;
  // One slot holding a (possibly shared) material; the renderer owns none.
  void SetSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  int MaterialCount() const { return static_cast<int>(materials_.size()); }

  // The first slot's own material, copied from the shared one on first use;
  // nullptr when the renderer has no material at all.
  Material* OwnMaterial() { return OwnMaterialAt(0); }
  // The same for every slot (an empty slot gives nullptr).
  std::vector<Material*> OwnMaterials();
  bool OwnsMaterial() const { return !owned_.empty() && owned_[0]; }

  virtual Bounds WorldBounds() const;
  // Active, enabled, and its world box inside or across the camera's view.
  bool IsVisibleFrom(const Camera& camera) const;

 private:
  Material* OwnMaterialAt(std::size_t slot);

  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> owned_;  // same length as materials_
};

}  // namespace Mirvel::Engine
