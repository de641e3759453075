// Thumbnails and previews: the image service's thumbnail of a 4096 x 3072
// picture (a copy scaled to 512 high), and the software renderer's preview
// of a 10k-triangle model at 256 x 256. Goal: each under 20 ms on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "data/images/ThumbnailPictures.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/render/ModelPreview.h"

namespace {

using namespace Mirvel;

void BM_ImageThumbnail4096x3072(benchmark::State& state) {
  std::vector<Engine::Color32> pixels(4096u * 3072u);
  // The index is spread over the channels so that the picture is not one flat colour: red repeats
  // every 256 pixels, green changes every 256, and blue climbs to 191 by the last pixel. Pixel
  // 4096, the start of the second row, is 0, 16, 0.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16), 255};
  auto picture = std::make_shared<Engine::Texture2D>(4096, 3072, std::move(pixels));
  for (auto _ : state) {
    // The source picture is shared by all iterations; each makes a new copy and releases it, so
    // both are timed.
    auto thumbnail = Data::Thumbnails::ScaledCopy(picture, 512, true);
    benchmark::DoNotOptimize(thumbnail);
  }
}
BENCHMARK(BM_ImageThumbnail4096x3072)->Unit(benchmark::kMillisecond);

// A sphere of 71 x 71 quads: 10082 triangles.
std::shared_ptr<Engine::Mesh> Sphere(int rings) {
  std::vector<glm::vec3> vertices;
  std::vector<std::uint32_t> triangles;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j <= rings; ++j) {
      // theta runs from pole to pole and phi once round. The last column repeats the first one's
      // positions to close the seam, giving 72 x 72 = 5184 vertices for 71 rings.
      const float theta = 3.14159265f * i / rings, phi = 6.2831853f * j / rings;
      vertices.emplace_back(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < rings; ++j) {
      // b lies one row below a. For i = 1, j = 0 and 71 rings, a = 72 and b = 144, giving
      // triangles 72, 144, 73 and 73, 144, 145. In the two pole rows one triangle of each quad
      // collapses to practically no area but still counts.
      const std::uint32_t a = i * (rings + 1) + j, b = a + rings + 1;
      triangles.insert(triangles.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  auto mesh = std::make_shared<Engine::Mesh>("sphere");
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(std::move(triangles));
  return mesh;
}

void BM_ModelPreview10kTriangles256(benchmark::State& state) {
  Engine::World world;
  Engine::World::Scope scope(world);
  Engine::Node* model = world.CreateNode("Model");
  auto mesh = Sphere(71);
  model->AddComponent<Engine::MeshRenderer>(mesh);
  // The list holds three indices per triangle: 30246 / 3 = 10082.
  state.counters["triangles"] = static_cast<double>(mesh->Triangles().size() / 3);
  for (auto _ : state) {
    auto picture = Platform::Render::RenderModelPreview(*model, 256, 256);
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_ModelPreview10kTriangles256)->Unit(benchmark::kMillisecond);

}  // namespace
