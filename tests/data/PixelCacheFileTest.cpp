// The cached pixels of a CMS image: the exact bytes of a small file, the
// texture read back, and every kind of damaged or foreign file refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/PixelCacheFile.h"
#include "engine/Texture2D.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Engine::Color32;

// Eight different bytes, so the stored order can be seen: the file holds them lowest byte first,
// from 8 down to 1.
constexpr std::uint64_t kSource = 0x0102030405060708ull;

// Builds a string that may contain zero bytes, which would end an ordinary text literal early.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Two pixels side by side, then one above: 2 x 2 with the fourth transparent.
Engine::Texture2D Fixture() {
  return Engine::Texture2D(2, 2, std::vector<Color32>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 0}});
}

// Spelled out by hand and not produced by the encoder, so a change of the format shows. The magic
// is at offset 0, the version at 4, width at 8, height at 12, channels at 16, the source number at
// 20 and the pixels from 28. With 16 pixel bytes that makes 44.
std::string Expected() {
  return std::string("MVPX") + Bytes({1, 0, 0, 0}) + Bytes({2, 0, 0, 0}) + Bytes({2, 0, 0, 0}) +
         Bytes({4, 0, 0, 0}) + Bytes({8, 7, 6, 5, 4, 3, 2, 1}) + Bytes({1, 2, 3, 4, 5, 6, 7, 8}) +
         Bytes({9, 10, 11, 12, 0, 0, 0, 0});
}

// The test's name is part of the folder name, so tests of one run do not share files. The folder
// must be declared before the file path built from it.
struct PixelCacheFileTest : ::testing::Test {
  fs::path folder = fs::temp_directory_path() /
                    ("mirvel-pixels-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path file = folder / "img.texture.pixels";
  PixelCacheFileTest() { fs::create_directories(folder); }
  ~PixelCacheFileTest() override { fs::remove_all(folder); }
  void Write(const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The stream is closed when the function returns, so a read right after it sees all the bytes.
    out << bytes;
  }
};

TEST_F(PixelCacheFileTest, WritesTheExactBytesAndReadsTheSameTextureBack) {
  const Engine::Texture2D texture = Fixture();
  const std::string bytes = EncodePixelCache(texture, kSource);
  EXPECT_EQ(bytes, Expected());
  ASSERT_EQ(bytes.size(), PixelCacheHeader::kSize + 16u);

  Write(bytes);
  const PixelCacheRead read = ReadPixelCache(file, kSource);
  ASSERT_EQ(read.status, PixelCacheReadStatus::Ok);
  ASSERT_TRUE(read.texture);
  EXPECT_EQ(read.texture->Width(), 2);
  EXPECT_EQ(read.texture->Height(), 2);
  EXPECT_EQ(read.texture->Format(), Engine::TextureFormat::RGBA32);
  // The levels are 2 x 2 and 1 x 1. The file stores only the 16 bytes of the first, so the count
  // is not read from it.
  EXPECT_EQ(read.texture->MipmapCount(), 2) << "a mip chain, as the image decoder makes";
  EXPECT_EQ(read.texture->GpuPixels(), texture.GpuPixels());
  EXPECT_EQ(EncodePixelCache(*read.texture, kSource), bytes) << "written again, the same bytes";
}

TEST_F(PixelCacheFileTest, RefusesAFileThatIsCutOffLongerOfAnotherFormOrOfAnotherSource) {
  const std::string good = Expected();
  // Overwrites bytes in place and keeps the length at 44, so these rows are not caught by a file
  // that is simply too short or too long.
  auto with = [&](std::size_t at, std::initializer_list<int> values) {
    std::string out = good;
    out.replace(at, values.size(), Bytes(values));
    return out;
  };
  // Numbers are stored lowest byte first, so 0x01, 0x20 is a width of 0x2001, or 8193. The
  // overflow row sets width and height to 4294967295 each; multiplied together and by 4 channels
  // they exceed 64 bits, so a size check must not rely on the plain product.
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t source;
  } cases[] = {
      {"empty", "", kSource},
      {"the header only", good.substr(0, PixelCacheHeader::kSize), kSource},
      {"cut off in the header", good.substr(0, 11), kSource},
      {"one byte short", good.substr(0, good.size() - 1), kSource},
      {"one byte more", good + "x", kSource},
      {"another magic", with(0, {'M', 'V', 'P', 'Y'}), kSource},
      {"another version", with(4, {2}), kSource},
      {"three channels", with(16, {3}), kSource},
      {"zero width", with(8, {0}), kSource},
      {"a side beyond the limit", with(8, {0x01, 0x20, 0x00, 0x00}), kSource},
      {"width and height that overflow", with(8, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), kSource},
      {"another source file", good, kSource + 1},
  };
  for (const auto& c : cases) {
    Write(c.bytes);
    const PixelCacheRead read = ReadPixelCache(file, c.source);
    EXPECT_EQ(read.status, PixelCacheReadStatus::Refused) << c.what;
    EXPECT_FALSE(read.texture) << c.what;
  }
  fs::remove(file);
  // A file that is not there is told apart from one that is there but unusable.
  EXPECT_EQ(ReadPixelCache(file, kSource).status, PixelCacheReadStatus::Missing);
  EXPECT_EQ(ReadPixelCache(folder, kSource).status, PixelCacheReadStatus::Refused) << "a folder";
}

// A read texture lies over the file's pages: nothing is copied, it outlives
// the file being removed or replaced (the cache renames new files into
// place), and a write into it makes its own copy and leaves the file alone.
TEST_F(PixelCacheFileTest, TheTextureReadBackSharesTheFileAndOutlivesItsReplacement) {
  const std::string bytes = Expected();
  Write(bytes);
  PixelCacheRead kept = ReadPixelCache(file, kSource);
  ASSERT_EQ(kept.status, PixelCacheReadStatus::Ok);
  EXPECT_TRUE(kept.texture->SharesPixels());
  // A second, separate read of the same file, written to at the end to show that the first one
  // does not change with it.
  PixelCacheRead written = ReadPixelCache(file, kSource);
  ASSERT_EQ(written.status, PixelCacheReadStatus::Ok);

  const fs::path aside = folder / "img.texture.pixels.tmp";
  {
    // The inner block closes the stream before the rename, so the complete file is moved into
    // place.
    std::ofstream out(aside, std::ios::binary);
    out << EncodePixelCache(Engine::Texture2D(2, 2), kSource);
  }
  fs::rename(aside, file);
  EXPECT_EQ(kept.texture->GpuPixels(), Fixture().GpuPixels()) << "the replaced file's pixels stay";
  fs::remove(file);
  EXPECT_EQ(kept.texture->GetPixel(0, 1), (Color32{9, 10, 11, 12})) << "and after it is removed";

  // The first write gives this texture pixels of its own, so it stops sharing. The last check
  // encodes the other texture again to show that its pixels are still the original ones.
  ASSERT_TRUE(written.texture->SetPixel(0, 0, Color32{99, 99, 99, 99}));
  EXPECT_FALSE(written.texture->SharesPixels());
  EXPECT_EQ(written.texture->GetPixel(0, 0), (Color32{99, 99, 99, 99}));
  EXPECT_EQ(kept.texture->GetPixel(0, 0), (Color32{1, 2, 3, 4})) << "one texture's write is its own";
  EXPECT_EQ(EncodePixelCache(*kept.texture, kSource), bytes);
}

}  // namespace
}  // namespace Mirvel::Data
