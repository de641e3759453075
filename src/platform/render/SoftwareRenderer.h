// SoftwareRenderer: a small rasteriser of our own for the pictures the app
// makes of 3D content (model previews for thumbnails, photos of the AR
// view): triangles with a depth buffer, flat diffuse lighting with an
// ambient part, textures sampled per pixel, alpha blended over what is
// there. Nothing here is tied to a window or a GPU.
//
// One renderer per picture: Clear, optionally DrawBackground, then any
// number of DrawMesh / DrawTriangles, then ToTexture. Triangles are clipped
// at the near plane and drawn from both sides.
//
// Plain object; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Texture2D.h"

namespace Mirvel::Engine {
class Mesh;
}

namespace Mirvel::Platform::Render {

class SoftwareRenderer {
 public:
  // Sides are clamped into 1..Texture2D::kMaxSize.
  SoftwareRenderer(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Every pixel `color`, the depth buffer empty.
  void Clear(Engine::Color32 color);
  // The picture stretched over the whole target (bilinear), behind everything.
  void DrawBackground(const Engine::Texture2D& picture);
  // Clip space from world space, and the direction the light travels in.
  void SetCamera(const glm::mat4& viewProjection, const glm::vec3& lightDirection);

  // The mesh's triangles (every sub-mesh) placed by `model`, in `color`
  // times the texture when one is given and the mesh has texture coordinates.
  // A mesh that keeps no vertices (only its box) is drawn as that box.
  void DrawMesh(const Engine::Mesh& mesh, const glm::mat4& model, const glm::vec4& color,
                const Engine::Texture2D* texture = nullptr);
  // Triangles of world-space corners, three indices each; uvs empty or one
  // per vertex. Unlit triangles show their colour as it is.
  void DrawTriangles(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                     std::span<const glm::vec2> uvs, const glm::vec4& color, const Engine::Texture2D* texture,
                     bool lit = true);

  // Pixels drawn since Clear (background excluded); tests and callers that
  // tell an empty picture from one showing something use it.
  std::int64_t DrawnPixels() const { return drawn_; }

  const std::vector<Engine::Color32>& Pixels() const { return color_; }  // bottom row first
  std::shared_ptr<Engine::Texture2D> ToTexture(bool readable) const;

 private:
  struct ClipVertex {
    glm::vec4 clip;
    glm::vec2 uv;
  };
  void DrawClipped(const ClipVertex* v, std::size_t count, float light, const glm::vec4& color,
                   const Engine::Texture2D* texture);
  void Raster(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, float light, const glm::vec4& color,
              const Engine::Texture2D* texture);

  int width_;
  int height_;
  std::vector<Engine::Color32> color_;
  std::vector<float> depth_;
  glm::mat4 viewProjection_{1.0f};
  glm::vec3 lightDirection_{0.0f, -1.0f, 0.0f};
  std::int64_t drawn_ = 0;
};

// Bilinear sample of a texture's pixels at texture coordinates (0..1, from
// the bottom-left; outside values are clamped).
glm::vec4 SampleBilinear(const Engine::Texture2D& texture, glm::vec2 uv);

}  // namespace Mirvel::Platform::Render
