#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Every pixel tells where it came from: red and green hold x, blue holds y.
Color32 Marker(int x, int y) {
  return Color32{static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
                 static_cast<std::uint8_t>(y), 255};
}

void FillMarkers(Texture2D& t) {
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) t.SetPixel(x, y, Marker(x, y));
}

TEST(Texture2D, MipLevelsFollowTheLongerSide) {
  struct Case {
    int width, height;
    bool mipChain;
    int levels;
  };
  const Case cases[] = {{1, 1, true, 1}, {256, 256, true, 9}, {300, 200, true, 9},
                        {2, 1, true, 2}, {300, 200, false, 1}, {1, 4096, true, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Texture2D t(c.width, c.height, TextureFormat::RGBA32, c.mipChain);
    EXPECT_EQ(t.MipmapCount(), c.levels);
  }
}

TEST(Texture2D, RowsAreStoredBottomRowFirst) {
  World world;
  Texture2D t(3, 2);
  EXPECT_EQ(t.GetPixel(2, 1), Color32{});  // starts transparent black
  FillMarkers(t);
  // Pixel (x, y) sits at y * width + x of the GPU copy.
  EXPECT_EQ(t.GpuPixels()[1 * 3 + 2], Marker(2, 1));
  std::vector<Color32> block;
  ASSERT_TRUE(t.GetPixels32(1, 0, 2, 2, block));
  EXPECT_EQ(block, (std::vector<Color32>{Marker(1, 0), Marker(2, 0), Marker(1, 1), Marker(2, 1)}));
  EXPECT_FALSE(t.GetPixels32(2, 0, 2, 1, block));  // one column too far
  EXPECT_TRUE(block.empty());
}

TEST(Texture2D, UnreadableTextureRefusesCpuAccessButKeepsItsGpuCopy) {
  World world;
  Texture2D t(4, 4);
  FillMarkers(t);
  t.Apply(true, true);
  ASSERT_FALSE(t.IsReadable());
  std::vector<Color32> out;
  EXPECT_FALSE(t.GetPixels32(out));
  EXPECT_FALSE(t.SetPixels32(std::vector<Color32>(16)));
  EXPECT_FALSE(t.SetPixel(0, 0, Color32{1, 2, 3, 4}));
  EXPECT_EQ(t.GetPixel(1, 1), Color32{});
  EXPECT_EQ(t.GpuPixels()[5], Marker(1, 1));
  EXPECT_TRUE(world.GetLog().Contains("not readable"));

  ASSERT_TRUE(t.Reinitialize(2, 3, TextureFormat::ARGB32, false));
  EXPECT_TRUE(t.IsReadable());
  EXPECT_EQ(t.Width(), 2);
  EXPECT_EQ(t.Height(), 3);
  EXPECT_EQ(t.Format(), TextureFormat::ARGB32);
  EXPECT_EQ(t.GpuPixels(), std::vector<Color32>(6));
}

// Pixels shared with their owner (a mapped cache file) are read in place;
// every kind of write makes them the texture's own first, so the owner's
// bytes never change, and the owner is let go with the last holder.
TEST(Texture2D, SharedPixelsAreReadInPlaceAndCopiedOnTheFirstWrite) {
  World world;
  const std::vector<Color32> source{Marker(0, 0), Marker(1, 0), Marker(0, 1), Marker(1, 1)};
  struct Case {
    const char* write;
    std::function<bool(Texture2D&)> apply;
    std::vector<Color32> after;  // empty: the size changed
  };
  const Case cases[] = {
      {"SetPixel", [](Texture2D& t) { return t.SetPixel(1, 0, Marker(9, 9)); },
       {Marker(0, 0), Marker(9, 9), Marker(0, 1), Marker(1, 1)}},
      {"SetPixels32", [](Texture2D& t) { return t.SetPixels32(std::vector<Color32>(4, Marker(7, 7))); },
       std::vector<Color32>(4, Marker(7, 7))},
      {"SetPixels32 of its own pixels", [](Texture2D& t) { return t.SetPixels32(t.GpuPixels()); },
       {Marker(0, 0), Marker(1, 0), Marker(0, 1), Marker(1, 1)}},
      {"Reinitialize", [](Texture2D& t) { return t.Reinitialize(3, 1, TextureFormat::ARGB32, false); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    auto owner = std::make_shared<std::vector<Color32>>(source);
    std::weak_ptr<std::vector<Color32>> watch = owner;
    auto t = std::make_unique<Texture2D>(2, 2, std::shared_ptr<const Color32>(owner, owner->data()));
    owner.reset();
    EXPECT_TRUE(t->SharesPixels());
    EXPECT_EQ(t->GpuPixels().data(), watch.lock()->data()) << "read where they lie";
    EXPECT_EQ(t->GetPixel(1, 1), Marker(1, 1));
    std::vector<Color32> block;
    ASSERT_TRUE(t->GetPixels32(1, 0, 1, 2, block));
    EXPECT_EQ(block, (std::vector<Color32>{Marker(1, 0), Marker(1, 1)}));
    EXPECT_EQ(t->GpuScaledCopy(2, 2, FilterMode::Point), source);

    ASSERT_TRUE(c.apply(*t));
    if (c.write != std::string("SetPixels32 of its own pixels")) {
      EXPECT_FALSE(t->SharesPixels());
      EXPECT_TRUE(watch.expired()) << "the owner is let go once the pixels are the texture's own";
    }
    if (!c.after.empty()) EXPECT_EQ(t->GpuPixels(), c.after);
    else EXPECT_EQ(t->GpuPixels(), std::vector<Color32>(3));
    if (auto still = watch.lock()) EXPECT_EQ(*still, source) << "the owner's pixels are never written";
    t.reset();
    EXPECT_TRUE(watch.expired());
  }
  // Without pixels behind the pointer: transparent black, owned.
  Texture2D none(2, 1, std::shared_ptr<const Color32>());
  EXPECT_FALSE(none.SharesPixels());
  EXPECT_EQ(none.GpuPixels(), std::vector<Color32>(2));
}

TEST(Texture2D, InvalidSizesAreRefused) {
  World world;
  Texture2D t(4, 4);
  for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {Texture2D::kMaxSize + 1, 1}}) {
    EXPECT_FALSE(Texture2D::IsValidSize(w, h));
    EXPECT_FALSE(t.Reinitialize(w, h, TextureFormat::RGBA32, true));
    EXPECT_TRUE(t.GpuScaledCopy(w, h, FilterMode::Bilinear).empty());
  }
  EXPECT_EQ(t.Width(), 4);
  EXPECT_EQ(t.Height(), 4);
  Texture2D clamped(0, 20000);
  EXPECT_EQ(clamped.Width(), 1);
  EXPECT_EQ(clamped.Height(), Texture2D::kMaxSize);
}

TEST(Texture2D, PointScalingRepeatsTheNearestTexel) {
  Texture2D t(2, 2);
  FillMarkers(t);
  const std::vector<Color32> up = t.GpuScaledCopy(4, 2, FilterMode::Point);
  EXPECT_EQ(up, (std::vector<Color32>{Marker(0, 0), Marker(0, 0), Marker(1, 0), Marker(1, 0), Marker(0, 1),
                                      Marker(0, 1), Marker(1, 1), Marker(1, 1)}));
}

TEST(Texture2D, BilinearScalingKeepsRegionsInPlace) {
  // Red left of x = 155, blue right of it, bottom row green: a transposed,
  // flipped or channel-shifted resample would move one of them.
  Texture2D t(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      t.SetPixel(x, y, y == 0 ? Color32{0, 255, 0, 255} : x < 155 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 128});
  const std::vector<Color32> out = t.GpuScaledCopy(30, 20, FilterMode::Bilinear);
  ASSERT_EQ(out.size(), 600u);
  auto at = [&out](int x, int y) { return out[static_cast<std::size_t>(y) * 30 + x]; };
  EXPECT_EQ(at(5, 10), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(at(25, 10), (Color32{0, 0, 255, 128}));
  EXPECT_GT(at(5, 0).g, 0);  // the green bottom row still shows at the bottom
  EXPECT_EQ(at(5, 19).g, 0);
  // The target pixel over the seam averages both sides.
  EXPECT_GT(at(15, 10).r, 0);
  EXPECT_GT(at(15, 10).b, 0);
  // Growing interpolates between neighbours.
  Texture2D pair(2, 1);
  pair.SetPixel(0, 0, Color32{0, 0, 0, 255});
  pair.SetPixel(1, 0, Color32{200, 0, 0, 255});
  const std::vector<Color32> grown = pair.GpuScaledCopy(4, 1, FilterMode::Bilinear);
  ASSERT_EQ(grown.size(), 4u);
  EXPECT_EQ(grown[0].r, 0);
  EXPECT_EQ(grown[3].r, 200);
  EXPECT_GT(grown[1].r, 0);
  EXPECT_LT(grown[1].r, grown[2].r);
  EXPECT_LT(grown[2].r, 200);
  // Uneven ratios both ways (stb's own checks once failed on some).
  for (auto [w, h] : {std::pair{683, 512}, {37, 27}, {451, 13}})
    EXPECT_EQ(Texture2D(1024, 768).GpuScaledCopy(w, h, FilterMode::Trilinear).size(), std::size_t(w) * h);
  // Same size is an exact copy.
  EXPECT_EQ(t.GpuScaledCopy(300, 200, FilterMode::Bilinear), t.GpuPixels());
}

}  // namespace
}  // namespace Mirvel::Engine
