// The camera-image look: the panel's shader values change the camera image
// behind a camera view (and only it), neutral and bypassed looks leave it
// as it is, and values never set read as neutral.
#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/render/CameraImageLook.h"
#include "platform/render/ModelPreview.h"

namespace Mirvel::Platform::Render {
namespace {

using Engine::Color32;

// The look is applied in place to a list of pixels; a list of one gives the result for a single
// colour.
Color32 Looked(const CameraImageLook& look, Color32 c) {
  std::vector<Color32> px{c};
  ApplyCameraImageLook(px, look);
  return px[0];
}

TEST(CameraImageLook, EachValueChangesThePixelAsTheSliderSays) {
  const Color32 grey{100, 100, 100, 255}, reddish{200, 100, 50, 255};
  auto with = [](auto change) {
    CameraImageLook l;
    change(l);
    return l;
  };
  // Brightness 70 is 20 above the neutral 50, a fifth of 255: 100 + 51 = 151, while brightness 0
  // would go below black and stops at 0. Tint normal at 50% meets the tint halfway, so blue goes
  // from 100 to 178. Multiply takes 200, 100, 50 times 1, 0.5, 0, and screen leaves a channel
  // alone where the tint is 0 and fills it where the tint is 1.
  const struct {
    const char* what;
    CameraImageLook look;
    Color32 in, out;
  } cases[] = {
      {"neutral", {}, reddish, reddish},
      {"brightness 70", with([](auto& l) { l.brightness = 70; }), grey, {151, 151, 151, 255}},
      {"brightness 0", with([](auto& l) { l.brightness = 0; }), grey, {0, 0, 0, 255}},
      {"contrast 100", with([](auto& l) { l.contrast = 100; }), grey, {73, 73, 73, 255}},
      {"contrast 0", with([](auto& l) { l.contrast = 0; }), reddish, {128, 128, 128, 255}},
      {"saturation 0", with([](auto& l) { l.saturation = 0; }), reddish, {117, 117, 117, 255}},
      {"tint normal 50%", with([](auto& l) { l.tint = {0, 0, 1}; l.blendAmount = 50; }), grey, {50, 50, 178, 255}},
      {"tint multiply 100%", with([](auto& l) { l.tint = {1, 0.5f, 0}; l.blend = 1; l.blendAmount = 100; }), reddish,
       {200, 50, 0, 255}},
      {"tint screen 100%", with([](auto& l) { l.tint = {0, 0, 1}; l.blend = 2; l.blendAmount = 100; }), grey,
       {100, 100, 255, 255}},
      {"tint at amount 0", with([](auto& l) { l.tint = {0, 0, 1}; }), grey, grey},
      {"bypass", with([](auto& l) { l.brightness = 90; l.saturation = 0; l.bypass = true; }), reddish, reddish},
  };
  for (const auto& c : cases) {
    const Color32 got = Looked(c.look, c.in);
    // One step either way is allowed for rounding; alpha has to be exact.
    EXPECT_NEAR(got.r, c.out.r, 1) << c.what;
    EXPECT_NEAR(got.g, c.out.g, 1) << c.what;
    EXPECT_NEAR(got.b, c.out.b, 1) << c.what;
    EXPECT_EQ(got.a, 255) << c.what;
  }
}

TEST(CameraImageLook, ACameraViewShowsTheCameraImageWithTheWorldsLook) {
  Engine::World world;
  Engine::World::Scope scope(world);
  auto* camera = world.CreateNode("Camera")->AddComponent<Engine::Camera>();
  camera->pixelWidth = 8;
  camera->pixelHeight = 6;
  Engine::Texture2D image(2, 2, std::vector<Color32>(4, Color32{100, 100, 100, 255}));
  // Draws the view anew at each call, so it sees the values set just before. Pixel (4, 3) lies in
  // the middle of 8 by 6, and the test puts no model in front of the image.
  auto middle = [&] { return RenderCameraView(world, *camera, 8, 6, &image).texture->GetPixel(4, 3); };
  EXPECT_EQ(middle(), (Color32{100, 100, 100, 255})) << "nothing set: the plain image";
  auto& shader = General::GlobalShaderProperties::Of(world);
  shader.SetGlobalFloat("ca_brightness", 70);
  EXPECT_EQ(middle(), (Color32{151, 151, 151, 255})) << "brighter by a fifth of the range";
  shader.SetGlobalFloat("ca_bypass_all", 1);
  EXPECT_EQ(middle(), (Color32{100, 100, 100, 255})) << "bypass shows the plain image";
  shader.SetGlobalFloat("ca_bypass_all", 0);
  // Brightness is still 70 and works before the tint: 100 becomes 151, then red and green are
  // multiplied by 0 and blue by 1. Tint first would leave 51 in red and green.
  shader.SetGlobalColor("ca_tint_color", {0, 0, 1, 1});
  shader.SetGlobalInt("ca_blend", 1);
  shader.SetGlobalFloat("ca_blend_amount", 100);
  EXPECT_EQ(middle(), (Color32{0, 0, 151, 255})) << "multiplied by the blue tint";
  EXPECT_EQ(image.GetPixel(0, 0), (Color32{100, 100, 100, 255})) << "the camera image itself is left alone";
}

}  // namespace
}  // namespace Mirvel::Platform::Render
