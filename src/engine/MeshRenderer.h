// MeshRenderer: a Renderer that draws a mesh (nothing is drawn). Its box in
// the node's local space is the mesh's box, or `localBounds` while it has no
// mesh; placed by the node, that gives the renderer its world bounds for
// visibility tests and content measuring.
//
// BoundsOf gives the world bounds of any renderer (Renderer::WorldBounds).
//
// A component of its node; keep Weak<MeshRenderer>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Bounds.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"

namespace Mirvel::Engine {

class MeshRenderer : public Renderer {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(const Bounds& meshBounds) : localBounds(meshBounds) {}
  explicit MeshRenderer(std::shared_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {}
  MeshRenderer(const MeshRenderer&) = default;

  // The box used while no mesh is set (a unit cube by default).
  Bounds localBounds{glm::vec3(0.0f), glm::vec3(1.0f)};

  // Shared with every renderer of the same mesh; a clone draws the same one.
  const std::shared_ptr<Mesh>& GetMesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

  // The mesh's box, or localBounds without a mesh.
  Bounds LocalBounds() const;
  // The local box placed by the node (axis-aligned around the turned box).
  Bounds WorldBounds() const override;
  static Bounds BoundsOf(const Renderer& renderer) { return renderer.WorldBounds(); }

 private:
  std::shared_ptr<Mesh> mesh_;
};

}  // namespace Mirvel::Engine
