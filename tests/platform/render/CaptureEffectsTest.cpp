// The effects laid on captures: the watermark sits in the lower-right
// corner with its shape kept, the per-frame overlay blends by the
// watermark's alpha and skips see-through pixels, and a camera's
// own enabled volume tints and brightens what it sees (bloom spreads only
// light above its threshold).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/PostProcessVolume.h"
#include "engine/World.h"
#include "platform/render/ModelPreview.h"
#include "platform/render/PostProcessing.h"
#include "platform/render/Watermark.h"

namespace Mirvel::Platform::Render {
namespace {

using Engine::Color32;

// Pixels are stored row after row, four to a row. The artwork is twice as wide as high, a shape
// the watermark has to keep.
std::shared_ptr<Engine::Texture2D> Artwork() {
  // 4 by 2: a see-through left column, the rest half-transparent red.
  std::vector<Color32> px(8, Color32{255, 0, 0, 128});
  // With four pixels to a row, indices 0 and 4 are x = 0 of the two rows.
  px[0] = px[4] = Color32{0, 0, 0, 0};
  return std::make_shared<Engine::Texture2D>(4, 2, std::move(px));
}

// Finds the box around the visible pixels of the composed mark and compares it with the expected
// place. Both sizes have a shorter side of 100, so the artwork measures the same in each and only
// the right edge moves: maxX is 196 for 200 by 100 and 96 for 100 by 200.
TEST(Watermark, TheArtworkSitsInTheLowerRightCornerKeepingItsShape) {
  // Landscape and portrait: the artwork is sized by the shorter side.
  for (auto [w, h] : {std::pair{200, 100}, std::pair{100, 200}}) {
    const auto mark = ComposeWatermark(*Artwork(), w, h);
    ASSERT_TRUE(mark);
    ASSERT_EQ(mark->Width(), w);
    ASSERT_EQ(mark->Height(), h);
    // The bounds start inside out, so a mark with no visible pixel leaves maxX at -1 and fails
    // below.
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (mark->GetPixel(x, y).a > 0) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    // 30 wide, 15 high, 3 from the right and bottom edges; the see-through
    // column (a quarter) leaves the left part empty.
    EXPECT_EQ(maxX, w - 3 - 1) << w;
    // Rows count from the bottom, so the lower edge of the artwork is the smallest y.
    EXPECT_EQ(minY, 3) << w;
    EXPECT_EQ(maxY, 3 + 15 - 1) << w;
    // For w = 200 the artwork spans x from 167. Its empty quarter is 7.5 pixels wide, so the first
    // visible pixel must lie from 168 to 174.
    EXPECT_GT(minX, w - 3 - 30) << w;
    EXPECT_LE(minX, w - 3 - 30 + 30 / 4) << w;
    EXPECT_EQ(mark->GetPixel(0, 0).a, 0);
  }
  // A picture without width gives no watermark.
  EXPECT_FALSE(ComposeWatermark(*Artwork(), 0, 10));
}

TEST(Watermark, TheOverlayBlendsByAlphaAndKeepsOnlyVisiblePixels) {
  const auto mark = ComposeWatermark(*Artwork(), 60, 40);
  ASSERT_TRUE(mark);
  std::vector<Color32> scene(60 * 40);
  // Red and green vary with the index, so each pixel is checked against its own scene colour. The
  // scene is opaque, which lets the alpha check below show that blending leaves frame alpha at
  // 255.
  for (std::size_t i = 0; i < scene.size(); ++i)
    scene[i] = {static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>(40 + i % 7), 90, 255};

  const WatermarkOverlay overlay = MakeWatermarkOverlay(*mark, 60, 40);
  std::size_t visible = 0;
  for (const Color32& p : mark->GpuPixels()) visible += p.a > 0;
  EXPECT_EQ(overlay.dots.size(), visible) << "see-through pixels cost nothing per frame";
  std::vector<Color32> frame = scene;
  LayOverlay(frame, overlay);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const Color32 m = mark->GpuPixels()[i], under = scene[i];
    // Ordinary alpha blending, rounded: mark red 255 at alpha 128 over scene red 100 gives (255 *
    // 128 + 100 * 127) / 255, about 178. At alpha 0 it returns the scene value, so the same check
    // covers pixels without a dot.
    auto mix = [&](int o, int u) { return static_cast<int>(std::lround((o * m.a + u * (255 - m.a)) / 255.0)); };
    const Color32 got = frame[i];
    // The differences of the three channels are added up, which leaves room for a rounding step of
    // one in each.
    ASSERT_LE(std::abs(got.r - mix(m.r, under.r)) + std::abs(got.g - mix(m.g, under.g)) +
                  std::abs(got.b - mix(m.b, under.b)),
              3)
        << i;
    ASSERT_EQ(got.a, 255);
  }
  // Scaled to another frame size it still marks the lower-right corner.
  const WatermarkOverlay half = MakeWatermarkOverlay(*mark, 30, 20);
  ASSERT_FALSE(half.dots.empty());
  // The remainder by the frame width 30 is the dot's column; it has to lie right of the middle.
  for (const auto& d : half.dots) EXPECT_GT(static_cast<int>(d.index % 30), 15);
  // Ten pixels cannot be the 30 by 20 frame the overlay was made for, which has 600.
  std::vector<Color32> wrong(10, Color32{1, 2, 3, 255});
  LayOverlay(wrong, half);
  EXPECT_EQ(wrong[0], (Color32{1, 2, 3, 255})) << "a frame of another size is left alone";
}

// Each channel is multiplied by its filter value and by two to the power of the exposure, then
// held within 0 to 255. At exposure 1, 200 becomes 400 and is cut to 255; a filter of -1 gives 0.
TEST(PostProcessing, ColourFilterAndExposureScaleEachPixel) {
  struct Case {
    glm::vec4 filter;
    float exposure;
    Color32 expected;
  } cases[] = {
      {{1, 1, 1, 1}, 0.0f, {100, 50, 200, 255}},
      {{1.2f, 1.0f, 0.5f, 1}, 0.0f, {120, 50, 100, 255}},
      {{1, 1, 1, 1}, 1.0f, {200, 100, 255, 255}},  // clamped
      {{1, 1, 1, 1}, -1.0f, {50, 25, 100, 255}},
      {{-1, 0, 1, 1}, 0.0f, {0, 0, 200, 255}},
  };
  for (const Case& c : cases) {
    std::vector<Color32> px(4, Color32{100, 50, 200, 255});
    Engine::VolumeProfile profile;
    profile.colorAdjustments = Engine::ColorAdjustmentsOverride{c.filter, c.exposure};
    ApplyVolumeProfile(px, 2, 2, profile);
    EXPECT_EQ(px[3], c.expected) << c.filter.r << " " << c.exposure;
  }
  std::vector<Color32> untouched(4, Color32{100, 50, 200, 255});
  // A profile with no overrides set must leave the pixels as they are.
  ApplyVolumeProfile(untouched, 2, 2, Engine::VolumeProfile{});
  EXPECT_EQ(untouched[0], (Color32{100, 50, 200, 255}));
}

TEST(PostProcessing, BloomSpreadsOnlyLightAboveItsThreshold) {
  const int n = 101;
  std::vector<Color32> px(n * n, Color32{100, 100, 100, 255});
  // Full white is 1.0, above the threshold 0.6, while the grey around it is 100 / 255, about 0.39,
  // and must add no glow.
  px[50 * n + 50] = {255, 255, 255, 255};
  Engine::VolumeProfile profile;
  profile.bloom = Engine::BloomOverride{4.0f, 0.6f};
  std::vector<Color32> glow = px;
  ApplyVolumeProfile(glow, n, n, profile);
  EXPECT_GT(glow[50 * n + 51].r, 100) << "next to the bright pixel";
  EXPECT_EQ(glow[5 * n + 5].r, 100) << "far away, and grey stays under the threshold";
  EXPECT_EQ(glow[50 * n + 50].r, 255);
}

TEST(PostProcessing, ACameraViewTakesTheCamerasOwnEnabledVolume) {
  Engine::World world;
  Engine::World::Scope scope(world);
  auto* camera = world.CreateNode("Camera")->AddComponent<Engine::Camera>();
  camera->pixelWidth = 8;
  camera->pixelHeight = 6;
  auto* elsewhere = world.CreateNode("Other")->AddComponent<Engine::PostProcessVolume>();
  // This filter would turn the picture black if the view took volumes from other nodes.
  elsewhere->profile->colorAdjustments = Engine::ColorAdjustmentsOverride{{0, 0, 0, 1}, 0.0f};
  Engine::Texture2D background(2, 2, std::vector<Color32>(4, Color32{100, 100, 100, 255}));
  // Renders anew on each call, so every check sees the volumes as they are then. No mesh is in the
  // world, so the middle pixel is plain background.
  auto middle = [&] { return RenderCameraView(world, *camera, 8, 6, &background).texture->GetPixel(4, 3); };
  EXPECT_EQ(middle(), (Color32{100, 100, 100, 255})) << "another node's volume is not the camera's";
  auto* volume = camera->GetNode().AddComponent<Engine::PostProcessVolume>();
  volume->profile->colorAdjustments = Engine::ColorAdjustmentsOverride{{1.5f, 1.0f, 0.5f, 1}, 0.0f};
  // The background's 100 in each channel, times 1.5, 1.0 and 0.5.
  EXPECT_EQ(middle(), (Color32{150, 100, 50, 255}));
  volume->SetEnabled(false);
  EXPECT_EQ(middle(), (Color32{100, 100, 100, 255}));
}

}  // namespace
}  // namespace Mirvel::Platform::Render
