/*
 * Builds simple shapes and guards the data a mesh holds. Both factory methods pass through the
 * public setters, so they follow the same order as any caller: vertices first, because
 * SetTriangles checks indices against the vertices already stored. Setting vertices also refreshes
 * the box, while a refused triangle list leaves the earlier one in place.
 */
#include "engine/Mesh.h"

#include <algorithm>

#include "engine/Log.h"

namespace Mirvel::Engine {

std::shared_ptr<Mesh> Mesh::CreateQuad() {
  auto mesh = std::make_shared<Mesh>("Quad");
  mesh->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
  mesh->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // Both triangles wind so that the cross product of their edges points to -z, the side the quad
  // faces.
  mesh->SetTriangles({0, 3, 1, 3, 0, 2});
  return mesh;
}

std::shared_ptr<Mesh> Mesh::CreateCube() {
  auto mesh = std::make_shared<Mesh>("Cube");
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;
  // Four vertices per face so that each face has its own texture corners.
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-0.5f, 0.5f}) {
      glm::vec3 normal(0.0f);
      normal[axis] = side;
      // u and v are half edges along the next two axes in cyclic order, so u x v points along
      // +axis. For axis 0 and side 0.5 the first corner is (0.5, -0.5, -0.5).
      glm::vec3 u(0.0f), v(0.0f);
      u[(axis + 1) % 3] = 0.5f;
      v[(axis + 2) % 3] = 0.5f;
      const auto base = static_cast<std::uint32_t>(vertices.size());
      vertices.push_back(normal - u - v);
      vertices.push_back(normal + u - v);
      vertices.push_back(normal - u + v);
      vertices.push_back(normal + u + v);
      uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
      // Wound so the face is seen from outside, whichever side it is on.
      if (side > 0)
        indices.insert(indices.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
      else
        indices.insert(indices.end(), {base, base + 3, base + 1, base, base + 2, base + 3});
    }
  }
  mesh->SetVertices(std::move(vertices));
  mesh->SetUVs(std::move(uvs));
  mesh->SetTriangles(std::move(indices));
  return mesh;
}

void Mesh::SetVertices(std::vector<glm::vec3> vertices) {
  vertices_ = std::move(vertices);
  RecalculateBounds();
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex rather than zero keeps the origin out of the box of a mesh that
  // lies away from it.
  glm::vec3 lo = vertices_.front(), hi = vertices_.front();
  for (const auto& v : vertices_) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

// Zero or a negative count becomes 1. Shrinking drops the last sub-meshes with their triangles;
// growing adds empty ones.
void Mesh::SetSubMeshCount(int count) { triangles_.resize(static_cast<std::size_t>(std::max(1, count))); }

bool Mesh::SetTriangles(std::vector<std::uint32_t> indices, int subMesh) {
  if (subMesh < 0 || subMesh >= SubMeshCount()) {
    Log::Warning("Mesh \"" + name + "\" has no sub-mesh " + std::to_string(subMesh) + "; call SetSubMeshCount first.");
    return false;
  }
  if (indices.size() % 3 != 0) {
    Log::Warning("Mesh \"" + name + "\": triangle indices come in threes; " + std::to_string(indices.size()) +
                 " were given.");
    return false;
  }
  for (std::uint32_t i : indices)
    if (i >= vertices_.size()) {
      Log::Warning("Mesh \"" + name + "\": index " + std::to_string(i) + " is outside the " +
                   std::to_string(vertices_.size()) + " vertices; set the vertices first.");
      return false;
    }
  triangles_[static_cast<std::size_t>(subMesh)] = std::move(indices);
  return true;
}

const std::vector<std::uint32_t>& Mesh::Triangles(int subMesh) const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<std::uint32_t> kNone;
  if (subMesh < 0 || subMesh >= SubMeshCount()) return kNone;
  return triangles_[static_cast<std::size_t>(subMesh)];
}

}  // namespace Mirvel::Engine
