#include <gtest/gtest.h>

#include <fstream>

#include "MediaTestSupport.h"
#include "engine/World.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::Platform::Media {
namespace {

using Engine::Color32;
using Testing::EncodePng;
using Testing::TempDir;

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kHalfWhite{255, 255, 255, 128};

// Top row red, green; bottom row blue, half-transparent white.
std::vector<std::uint8_t> TwoByTwoPng() {
  return EncodePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG signature and header chunk claiming a size, with no pixel data.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  for (std::uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);  // depth, RGBA, methods, CRC
  return b;
}

TEST(ImageDecoder, DecodesToABottomRowFirstReadableTexture) {
  Engine::World world;
  const DecodedImage image = DecodeImageBytes(TwoByTwoPng());
  ASSERT_EQ(image.status, ImageDecodeStatus::Ok) << image.error;
  ASSERT_TRUE(image.texture);
  const Engine::Texture2D& t = *image.texture;
  EXPECT_EQ(t.Width(), 2);
  EXPECT_EQ(t.Height(), 2);
  EXPECT_TRUE(t.IsReadable());
  EXPECT_EQ(t.Format(), Engine::TextureFormat::RGBA32);
  EXPECT_EQ(t.MipmapCount(), 2);
  EXPECT_EQ(t.GetPixel(0, 0), kBlue) << "(0, 0) is the bottom-left corner";
  EXPECT_EQ(t.GetPixel(1, 0), kHalfWhite);
  EXPECT_EQ(t.GetPixel(0, 1), kRed);
  EXPECT_EQ(t.GetPixel(1, 1), kGreen);
}

TEST(ImageDecoder, DecodesAFileAndNamesTheTextureAfterIt) {
  Engine::World world;
  TempDir dir;
  WriteFile(dir / "marker.png", TwoByTwoPng());
  const DecodedImage image = DecodeImageFile(dir / "marker.png");
  ASSERT_EQ(image.status, ImageDecodeStatus::Ok) << image.error;
  EXPECT_EQ(image.texture->name, "marker");
  EXPECT_EQ(image.texture->GetPixel(0, 1), kRed);
}

TEST(ImageDecoder, AFileThatCannotBeReadIsReadFailed) {
  TempDir dir;
  std::filesystem::create_directories(dir / "folder.png");
  for (const auto& path : {dir / "missing.png", dir / "folder.png"}) {
    SCOPED_TRACE(path.string());
    const DecodedImage image = DecodeImageFile(path);
    EXPECT_EQ(image.status, ImageDecodeStatus::ReadFailed);
    EXPECT_FALSE(image.texture);
    EXPECT_FALSE(image.error.empty());
  }
}

TEST(ImageDecoder, BytesThatAreNoImageAreRefused) {
  std::vector<std::uint8_t> truncated = TwoByTwoPng();
  truncated.resize(truncated.size() / 2);
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, truncated};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const DecodedImage image = DecodeImageBytes(cases[i]);
    EXPECT_EQ(image.status, ImageDecodeStatus::NotAnImage);
    EXPECT_FALSE(image.texture);
    EXPECT_FALSE(image.error.empty());
  }

  TempDir dir;
  WriteFile(dir / "garbage.png", cases[1]);
  EXPECT_EQ(DecodeImageFile(dir / "garbage.png").status, ImageDecodeStatus::NotAnImage);
}

TEST(ImageDecoder, ASideAboveTheTextureLimitIsRefused) {
  Engine::World world;
  struct Case {
    int width, height;
    bool ok;
  };
  const Case cases[] = {{Engine::Texture2D::kMaxSize, 1, true},
                        {Engine::Texture2D::kMaxSize + 1, 1, false},
                        {1, Engine::Texture2D::kMaxSize + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height * 4, 200);
    const DecodedImage image = DecodeImageBytes(EncodePng(c.width, c.height, pixels));
    EXPECT_EQ(image.status, c.ok ? ImageDecodeStatus::Ok : ImageDecodeStatus::NotAnImage) << image.error;
    if (!c.ok) EXPECT_NE(image.error.find("at most 16384"), std::string::npos) << image.error;
  }
}

TEST(ImageDecoder, AHugeSizeInTheHeaderIsRefusedBeforeDecoding) {
  // 20000 x 10000 would need 800 MB if decoding were attempted.
  const DecodedImage image = DecodeImageBytes(PngHeaderOnly(20000, 10000));
  EXPECT_EQ(image.status, ImageDecodeStatus::NotAnImage);
  EXPECT_NE(image.error.find("20000 x 10000"), std::string::npos) << image.error;
}

}  // namespace
}  // namespace Mirvel::Platform::Media
