// The software renderer: depth decides what shows whatever the drawing
// order, triangles crossing the near plane keep their front part, faces
// turned to the light are brighter, previews keep a see-through background
// at the asked size, and a camera's view shows objects over its background.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/render/ModelPreview.h"
#include "platform/render/SoftwareRenderer.h"

namespace Mirvel::Platform::Render {
namespace {

using Engine::Color32;

// Row 0 is the bottom of the picture. The coordinates are not checked, so they must lie within the
// renderer's size.
Color32 At(const SoftwareRenderer& r, int x, int y) { return r.Pixels()[static_cast<std::size_t>(y) * r.Width() + x]; }

// A square facing the viewer at depth z (clip space is the identity here).
void Square(SoftwareRenderer& r, float z, float half, const glm::vec4& color) {
  const glm::vec3 v[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const std::uint32_t i[6] = {0, 1, 2, 0, 2, 3};
  // The last argument turns lighting off, so tests can expect the exact colour they pass in.
  r.DrawTriangles(v, i, {}, color, nullptr, false);
}

// The red square has the smaller z and is the nearer one. Drawing it first and then last shows
// that depth, not order, settles the overlap.
TEST(SoftwareRenderer, TheNearerSurfaceShowsWhateverTheOrder) {
  for (bool nearFirst : {true, false}) {
    SoftwareRenderer r(16, 16);
    r.Clear({0, 0, 0, 0});
    r.SetCamera(glm::mat4(1.0f), {0, 0, 1});
    if (nearFirst) Square(r, -0.5f, 0.5f, {1, 0, 0, 1});
    Square(r, 0.5f, 0.9f, {0, 0, 1, 1});
    if (!nearFirst) Square(r, -0.5f, 0.5f, {1, 0, 0, 1});
    EXPECT_EQ(At(r, 8, 8), (Color32{255, 0, 0, 255})) << nearFirst;
    // The middle of pixel 1 of 16 lies at 1.5 / 8 - 1 = -0.81, outside the near square (0.5) but
    // inside the far one (0.9). Pixel 0 lies at -0.94, outside both.
    EXPECT_EQ(At(r, 1, 1), (Color32{0, 0, 255, 255})) << "the far one around it";
    EXPECT_EQ(At(r, 0, 15).a, 0) << "outside both: the background";
  }
}

TEST(SoftwareRenderer, ATriangleCrossingTheNearPlaneKeepsItsFrontPart) {
  SoftwareRenderer r(32, 32);
  r.Clear({0, 0, 0, 0});
  // A left-handed view looks along +z, and the clip-space w of a point equals its z. The two
  // corners at z = -5 therefore have a negative w; dividing by it unclipped would flip them above
  // the horizon, to y = -1 / -5 = 0.2.
  const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
  r.SetCamera(projection, {0, 0, 1});
  // From behind the camera to far in front, on the floor below the eye.
  const glm::vec3 v[3] = {{-1, -1, -5}, {1, -1, -5}, {0, -1, 10}};
  const std::uint32_t i[3] = {0, 1, 2};
  r.DrawTriangles(v, i, {}, {1, 1, 1, 1}, nullptr, false);
  // With a 90 degree view the floor one unit down comes into sight at z = 1, where the triangle
  // still reaches 0.6 to each side, so some pixels must be drawn.
  EXPECT_GT(r.DrawnPixels(), 0);
  EXPECT_EQ(At(r, 16, 31).a, 0) << "nothing above the horizon";
}

TEST(SoftwareRenderer, FacesTurnedToTheLightAreBrighter) {
  SoftwareRenderer r(8, 8);
  r.Clear({0, 0, 0, 0});
  r.SetCamera(glm::mat4(1.0f), {0, 0, 1});
  Square(r, 0.0f, 1.0f, {1, 1, 1, 1});
  // Read now, because r is cleared and drawn again further down.
  const std::uint8_t facing = At(r, 4, 4).r;
  // The same square drawn lit, with the light grazing it.
  SoftwareRenderer g(8, 8);
  g.Clear({0, 0, 0, 0});
  // The second argument is the light direction. It runs almost along the square here, while r
  // keeps light that meets it head on.
  g.SetCamera(glm::mat4(1.0f), {1, 0, 0.1f});
  const glm::vec3 v[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const std::uint32_t i[6] = {0, 1, 2, 0, 2, 3};
  g.DrawTriangles(v, i, {}, {1, 1, 1, 1}, nullptr, true);
  r.Clear({0, 0, 0, 0});
  // The same corners, colour and camera matrix as in g, so only the light direction can make the
  // two pixels differ.
  r.DrawTriangles(v, i, {}, {1, 1, 1, 1}, nullptr, true);
  EXPECT_EQ(facing, 255);
  EXPECT_GT(At(r, 4, 4).r, At(g, 4, 4).r);
}

TEST(ModelPreview, APreviewHasTheAskedSizeAndASeeThroughBackground) {
  Engine::World world;
  Engine::World::Scope scope(world);
  Engine::Node* model = world.CreateNode("Model");
  auto* cube = model->AddComponent<Engine::MeshRenderer>(Engine::Mesh::CreateCube());
  auto material = std::make_shared<Engine::Material>();
  material->SetColor("_BaseColor", {0, 1, 0, 1});
  cube->SetSharedMaterial(material);
  // A wide and a square size, both from the same model.
  for (const auto& [w, h] : {std::pair{64, 48}, std::pair{32, 32}}) {
    const auto picture = RenderModelPreview(*model, w, h);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), w);
    EXPECT_EQ(picture->Height(), h);
    const auto& px = picture->GpuPixels();
    EXPECT_EQ(px.front(), (Color32{255, 255, 255, 0})) << "white with alpha 0 in the corner";
    // Index of the middle pixel: for 64 by 48 it is 24 * 64 + 32 = 1568.
    const Color32 middle = px[static_cast<std::size_t>(h / 2) * w + w / 2];
    EXPECT_EQ(middle.a, 255);
    // Shading may change the strength of the green, so only its lead over red is checked.
    EXPECT_GT(middle.g, middle.r) << "the model's colour";
  }
  ModelPreviewSettings opaque;
  opaque.transparentBackground = false;
  EXPECT_EQ(RenderModelPreview(*model, 8, 8, opaque)->GpuPixels().front().a, 255);
}

TEST(ModelPreview, ACameraViewShowsObjectsOverItsBackground) {
  Engine::World world;
  Engine::World::Scope scope(world);
  Engine::Node* eye = world.CreateNode("Camera");
  auto* camera = eye->AddComponent<Engine::Camera>();
  camera->pixelWidth = 40;
  camera->pixelHeight = 30;
  Engine::Node* box = world.CreateNode("Box");
  // Three units along +z, the way the camera looks, which puts the box in the middle of the view.
  box->SetLocalPosition({0, 0, 3});
  box->AddComponent<Engine::MeshRenderer>(Engine::Mesh::CreateCube());
  // All four pixels are alike, so stretching the background to 40 by 30 cannot change its colour.
  Engine::Texture2D background(2, 2, std::vector<Color32>(4, Color32{10, 20, 200, 255}));
  const CameraViewPicture picture = RenderCameraView(world, *camera, 40, 30, &background);
  ASSERT_TRUE(picture.texture);
  EXPECT_GT(picture.objectPixels, 0);
  const auto& px = picture.texture->GpuPixels();
  EXPECT_EQ(px.front(), (Color32{10, 20, 200, 255})) << "the background at the edge";
  // Row 15, column 20 of the 40 by 30 picture. The box has no material set, so the test asks only
  // for a colour other than the background's.
  EXPECT_NE(px[15 * 40 + 20], (Color32{10, 20, 200, 255})) << "the box in the middle";
}

}  // namespace
}  // namespace Mirvel::Platform::Render
