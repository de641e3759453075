/*
 * Draws triangles on the CPU into a colour buffer with a depth buffer beside it. DrawMesh moves
 * vertices into world space, DrawTriangles computes flat lighting and clip positions, DrawClipped
 * cuts at the near plane, and Raster fills the pixels. Clear resets both buffers and the pixel
 * count, and SetCamera must come before the objects because its matrix and light are used as they
 * stand at each draw. Row 0 is the bottom row, matching v = 0 in the textures.
 */
#include "platform/render/SoftwareRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/Bounds.h"
#include "engine/Mesh.h"

namespace Mirvel::Platform::Render {
namespace {

// The light a face gets when it is edge-on to the light direction. A face whose normal is 60
// degrees off gets 0.4 + 0.6 * 0.5 = 0.7.
constexpr float kAmbient = 0.4f;

// At least one pixel per side keeps the buffers non-empty and the divisions by width and height
// valid.
int ClampSide(int side) { return std::clamp(side, 1, Engine::Texture2D::kMaxSize); }

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

glm::vec4 ToFloat(Engine::Color32 c) { return glm::vec4(c.r, c.g, c.b, c.a) / 255.0f; }

// Twelve triangles of the box's eight corners.
void BoxTriangles(const Engine::Bounds& box, std::vector<glm::vec3>& corners, std::vector<std::uint32_t>& indices) {
  const glm::vec3 lo = box.Min();
  const glm::vec3 hi = box.Max();
  corners.clear();
  // Each bit of i picks one axis: corner 5 (binary 101) is hi.x, lo.y, hi.z. The index list below
  // relies on this numbering.
  for (int i = 0; i < 8; ++i)
    corners.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
  indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
}

}  // namespace

glm::vec4 SampleBilinear(const Engine::Texture2D& texture, glm::vec2 uv) {
  const auto& px = texture.GpuPixels();
  const int w = texture.Width();
  const int h = texture.Height();
  // White is the neutral factor, so a texture with no pixels, or a wrong count of them, leaves the
  // surface its plain colour.
  if (px.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) || px.empty()) return glm::vec4(1.0f);
  // Texel centres lie at half positions. With a width of 4, u = 0.5 gives 1.5, an even mix of
  // texels 1 and 2; u = 0 gives -0.5, which the clamps below turn into texel 0 alone.
  const float fx = std::clamp(uv.x, 0.0f, 1.0f) * static_cast<float>(w) - 0.5f;
  const float fy = std::clamp(uv.y, 0.0f, 1.0f) * static_cast<float>(h) - 0.5f;
  const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, w - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, h - 1);
  const int x1 = std::min(x0 + 1, w - 1);
  const int y1 = std::min(y0 + 1, h - 1);
  const float tx = std::clamp(fx - static_cast<float>(x0), 0.0f, 1.0f);
  const float ty = std::clamp(fy - static_cast<float>(y0), 0.0f, 1.0f);
  auto at = [&](int x, int y) { return ToFloat(px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x]); };
  const glm::vec4 bottom = glm::mix(at(x0, y0), at(x1, y0), tx);
  const glm::vec4 top = glm::mix(at(x0, y1), at(x1, y1), tx);
  return glm::mix(bottom, top, ty);
}

// Members are initialised in the order the class declares them, so width_ and height_ must be
// declared before color_, and color_ before depth_.
SoftwareRenderer::SoftwareRenderer(int width, int height)
    : width_(ClampSide(width)),
      height_(ClampSide(height)),
      color_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      depth_(color_.size(), std::numeric_limits<float>::infinity()) {}

void SoftwareRenderer::Clear(Engine::Color32 color) {
  std::fill(color_.begin(), color_.end(), color);
  std::fill(depth_.begin(), depth_.end(), std::numeric_limits<float>::infinity());
  drawn_ = 0;
}

// Stretches the picture over the whole buffer and replaces what was there, alpha included. Depth
// and the drawn count stay as they are, so objects drawn later land in front and only they are
// counted.
void SoftwareRenderer::DrawBackground(const Engine::Texture2D& picture) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const glm::vec2 uv((static_cast<float>(x) + 0.5f) / static_cast<float>(width_),
                         (static_cast<float>(y) + 0.5f) / static_cast<float>(height_));
      const glm::vec4 c = SampleBilinear(picture, uv);
      color_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x] = {ToByte(c.r), ToByte(c.g),
                                                                                     ToByte(c.b), ToByte(c.a)};
    }
}

void SoftwareRenderer::SetCamera(const glm::mat4& viewProjection, const glm::vec3& lightDirection) {
  viewProjection_ = viewProjection;
  const float length = glm::length(lightDirection);
  // The lighting takes a dot product with this vector, so it must have unit length; a zero vector
  // falls back to light from straight above.
  lightDirection_ = length > 0.0f ? lightDirection / length : glm::vec3(0.0f, -1.0f, 0.0f);
}

void SoftwareRenderer::DrawMesh(const Engine::Mesh& mesh, const glm::mat4& model, const glm::vec4& color,
                                const Engine::Texture2D* texture) {
  std::vector<glm::vec3> world;
  if (mesh.Vertices().empty()) {
    std::vector<glm::vec3> corners;
    std::vector<std::uint32_t> indices;
    BoxTriangles(mesh.GetBounds(), corners, indices);
    for (const glm::vec3& c : corners) world.push_back(glm::vec3(model * glm::vec4(c, 1.0f)));
    DrawTriangles(world, indices, {}, color, nullptr);
    return;
  }
  world.reserve(mesh.Vertices().size());
  for (const glm::vec3& v : mesh.Vertices()) world.push_back(glm::vec3(model * glm::vec4(v, 1.0f)));
  // A uv list of another length cannot be matched to the vertices, so the mesh is then drawn
  // without its texture.
  const bool uvs = texture && mesh.UVs().size() == world.size();
  for (int s = 0; s < mesh.SubMeshCount(); ++s)
    DrawTriangles(world, mesh.Triangles(s), uvs ? std::span<const glm::vec2>(mesh.UVs()) : std::span<const glm::vec2>(),
                  color, uvs ? texture : nullptr);
}

void SoftwareRenderer::DrawTriangles(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                                     std::span<const glm::vec2> uvs, const glm::vec4& color,
                                     const Engine::Texture2D* texture, bool lit) {
  const bool withUvs = uvs.size() == vertices.size();
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const std::uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
    // A triangle with an index out of range is skipped, and the rest of the mesh is still drawn.
    if (ia >= vertices.size() || ib >= vertices.size() || ic >= vertices.size()) continue;
    const glm::vec3 normal = glm::cross(vertices[ib] - vertices[ia], vertices[ic] - vertices[ia]);
    const float area = glm::length(normal);
    // A triangle without area has no normal, and dividing by its length would give NaN; the
    // negated test catches NaN input too.
    if (!(area > 0.0f)) continue;
    // The absolute value lights both sides of a face alike, so the winding of the triangle does
    // not matter.
    const float light = !lit ? 1.0f : kAmbient + (1.0f - kAmbient) * std::abs(glm::dot(normal / area, lightDirection_));
    std::array<ClipVertex, 3> tri;
    const std::uint32_t idx[3] = {ia, ib, ic};
    for (int k = 0; k < 3; ++k)
      tri[k] = {viewProjection_ * glm::vec4(vertices[idx[k]], 1.0f), withUvs ? uvs[idx[k]] : glm::vec2(0.0f)};
    DrawClipped(tri.data(), 3, light, color, withUvs ? texture : nullptr);
  }
}

// Keeps what lies in front of the near plane (z >= -w), then fans.
void SoftwareRenderer::DrawClipped(const ClipVertex* v, std::size_t count, float light, const glm::vec4& color,
                                   const Engine::Texture2D* texture) {
  // Cutting a triangle with one plane leaves at most four corners.
  std::array<ClipVertex, 4> out;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const ClipVertex& a = v[i];
    const ClipVertex& b = v[(i + 1) % count];
    const float da = a.clip.z + a.clip.w;
    const float db = b.clip.z + b.clip.w;
    if (da >= 0.0f) out[n++] = a;
    if ((da >= 0.0f) != (db >= 0.0f)) {
      // The point where z + w reaches zero: distances 1 and -3 give t = 0.25. The signs differ
      // here, so the divisor is not zero.
      const float t = da / (da - db);
      out[n++] = {glm::mix(a.clip, b.clip, t), glm::mix(a.uv, b.uv, t)};
    }
  }
  for (std::size_t i = 1; i + 1 < n; ++i) Raster(out[0], out[i], out[i + 1], light, color, texture);
}

void SoftwareRenderer::Raster(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, float light,
                              const glm::vec4& color, const Engine::Texture2D* texture) {
  constexpr float kMinW = 1e-6f;
  // A corner can pass the near test with w at or close to zero, and the division by w needs a
  // positive value.
  if (a.clip.w < kMinW || b.clip.w < kMinW || c.clip.w < kMinW) return;
  struct Screen {
    float x, y, z, invW;
    glm::vec2 uvw;
  };
  auto project = [&](const ClipVertex& v) {
    const float invW = 1.0f / v.clip.w;
    // Maps -1..1 to the picture, so x = 0 lands at 100 in a width of 200. The uv is divided by w
    // as well, because only uv / w and 1 / w change linearly across the screen.
    return Screen{(v.clip.x * invW * 0.5f + 0.5f) * static_cast<float>(width_),
                  (v.clip.y * invW * 0.5f + 0.5f) * static_cast<float>(height_), v.clip.z * invW, invW, v.uv * invW};
  };
  const Screen p0 = project(a), p1 = project(b), p2 = project(c);
  const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (!(std::abs(area) > 1e-12f)) return;
  const int minX = std::max(0, static_cast<int>(std::floor(std::min({p0.x, p1.x, p2.x}))));
  const int maxX = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({p0.x, p1.x, p2.x}))));
  const int minY = std::max(0, static_cast<int>(std::floor(std::min({p0.y, p1.y, p2.y}))));
  const int maxY = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({p0.y, p1.y, p2.y}))));
  // The signed area cancels the sign of the edge products below, so inside weights are positive
  // for either winding.
  const float invArea = 1.0f / area;
  const glm::vec3 lit = glm::vec3(color) * light;
  for (int y = minY; y <= maxY; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    for (int x = minX; x <= maxX; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float w0 = ((p1.x - px) * (p2.y - py) - (p1.y - py) * (p2.x - px)) * invArea;
      const float w1 = ((p2.x - px) * (p0.y - py) - (p2.y - py) * (p0.x - px)) * invArea;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      const float z = w0 * p0.z + w1 * p1.z + w2 * p2.z;
      // The near plane was cut before; the far plane is tested here, pixel by pixel.
      if (z > 1.0f) continue;
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x;
      // At equal depth the surface drawn first stays.
      if (z >= depth_[at]) continue;
      glm::vec4 src(lit, color.a);
      if (texture) {
        const float invW = w0 * p0.invW + w1 * p1.invW + w2 * p2.invW;
        // Undoes the division by w. Halfway on screen between u = 0 at w = 1 and u = 1 at w = 2,
        // this gives 0.25 / 0.75, a third rather than a half.
        const glm::vec2 uv = (w0 * p0.uvw + w1 * p1.uvw + w2 * p2.uvw) / invW;
        const glm::vec4 t = SampleBilinear(*texture, uv);
        src = glm::vec4(glm::vec3(t) * lit, t.a * color.a);
      }
      // Fully transparent pixels write no depth either, so cut-out parts of a picture do not hide
      // what is drawn behind them later.
      if (src.a <= 0.0f) continue;
      Engine::Color32& dst = color_[at];
      if (src.a >= 0.999f) {
        dst = {ToByte(src.r), ToByte(src.g), ToByte(src.b), 255};
        depth_[at] = z;
      } else {
        // Translucent pixels mix with what is already there and leave the depth alone, so the
        // result depends on draw order: what lies behind has to be drawn first.
        const glm::vec4 d = ToFloat(dst);
        const glm::vec3 rgb = glm::vec3(src) * src.a + glm::vec3(d) * (1.0f - src.a);
        dst = {ToByte(rgb.r), ToByte(rgb.g), ToByte(rgb.b), ToByte(src.a + d.a * (1.0f - src.a))};
      }
      ++drawn_;
    }
  }
}

std::shared_ptr<Engine::Texture2D> SoftwareRenderer::ToTexture(bool readable) const {
  auto texture = std::make_shared<Engine::Texture2D>(width_, height_, color_, Engine::TextureFormat::RGBA32, false);
  // The second argument gives up the readable copy, hence the negation.
  texture->Apply(false, !readable);
  return texture;
}

}  // namespace Mirvel::Platform::Render
