// Mesh: the shape a MeshRenderer draws (nothing is drawn): vertex positions
// and texture coordinates, triangles per sub-mesh (one material slot each)
// and the box around the vertices in the mesh's own space.
//
// SetVertices recomputes the box; SetBounds sets it for a mesh whose
// vertices are not kept (an imported model keeps only its boxes). Shared
// through std::shared_ptr by every renderer that draws it; change a shared
// mesh only when all of them should follow. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Bounds.h"

namespace Mirvel::Engine {

class Mesh {
 public:
  explicit Mesh(std::string meshName = {}) : name(std::move(meshName)) {}

  // A 1 x 1 square in the x-y plane around the origin, facing -z, with
  // texture coordinates 0..1 from its bottom-left corner.
  static std::shared_ptr<Mesh> CreateQuad();
  // A 1 x 1 x 1 cube around the origin (24 vertices, 12 triangles).
  static std::shared_ptr<Mesh> CreateCube();

  std::string name;

  const std::vector<glm::vec3>& Vertices() const { return vertices_; }
  // Also recomputes the box; an empty list gives a box of size zero at the origin.
  void SetVertices(std::vector<glm::vec3> vertices);
  const std::vector<glm::vec2>& UVs() const { return uvs_; }
  void SetUVs(std::vector<glm::vec2> uvs) { uvs_ = std::move(uvs); }

  // At least one sub-mesh; SetSubMeshCount keeps the first ones' triangles.
  int SubMeshCount() const { return static_cast<int>(triangles_.size()); }
  void SetSubMeshCount(int count);
  // Three vertex indices per triangle. Refused (false, with a log line) for
  // a sub-mesh that does not exist, a count not divisible by 3 or an index
  // outside the vertices.
  bool SetTriangles(std::vector<std::uint32_t> indices, int subMesh = 0);
  // Empty for a sub-mesh that does not exist.
  const std::vector<std::uint32_t>& Triangles(int subMesh = 0) const;

  const Bounds& GetBounds() const { return bounds_; }
  void SetBounds(const Bounds& bounds) { bounds_ = bounds; }
  void RecalculateBounds();

 private:
  std::vector<glm::vec3> vertices_;
  std::vector<glm::vec2> uvs_;
  std::vector<std::vector<std::uint32_t>> triangles_{1};
  Bounds bounds_;
};

}  // namespace Mirvel::Engine
