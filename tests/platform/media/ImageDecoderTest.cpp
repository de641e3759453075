/*
 * Exercises decoding of image bytes and files into textures, and the reading of a picture's size
 * and format from its header. Pictures are mostly built in memory with the stb writers or as bare
 * headers, and the decoder's status, error text and pixels are compared with what went in. Source
 * pixels are listed top row first while the texture is read bottom row first, so expected
 * coordinates are flipped vertically. Tests in which a decode succeeds declare an Engine::World
 * first. With the address sanitizer, atomics shared with allocator hooks also record the largest
 * allocation during one decode.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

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
// Full colour with alpha 128 tells straight alpha from premultiplied, which would give 128 in the
// colour channels too.
constexpr Color32 kHalfWhite{255, 255, 255, 128};

// Top row red, green; bottom row blue, half-transparent white.
std::vector<std::uint8_t> TwoByTwoPng() {
  // Four different colours, so flipped rows, mirrored columns or swapped red and blue each change
  // at least one expected pixel.
  return EncodePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
}

// Binary mode keeps bytes such as the 0D 0A in a PNG signature from being translated on platforms
// that do so. The stream closes on return, so the file is complete before it is decoded.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG signature and header chunk claiming a size, with no pixel data.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores sizes big-endian, so the highest byte goes first: 20000 is 0x4E20 and becomes 00 00
  // 4E 20.
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  // The CRC is left at zero instead of being computed, so tests built on this header rely on the
  // size being accepted without a CRC check.
  for (std::uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);  // depth, RGBA, methods, CRC
  return b;
}

TEST(ImageDecoder, DecodesToABottomRowFirstReadableTexture) {
  Engine::World world;
  const DecodedImage image = DecodeImageBytes(TwoByTwoPng());
  ASSERT_EQ(image.status, ImageDecodeStatus::Ok) << image.error;
  // Asserted rather than expected, because the next line dereferences it.
  ASSERT_TRUE(image.texture);
  const Engine::Texture2D& t = *image.texture;
  EXPECT_EQ(t.Width(), 2);
  EXPECT_EQ(t.Height(), 2);
  EXPECT_TRUE(t.IsReadable());
  EXPECT_EQ(t.Format(), Engine::TextureFormat::RGBA32);
  // The 2 x 2 level plus one of 1 x 1.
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
  // The name is the file name without folder or extension.
  EXPECT_EQ(image.texture->name, "marker");
  EXPECT_EQ(image.texture->GetPixel(0, 1), kRed);
}

TEST(ImageDecoder, AFileThatCannotBeReadIsReadFailed) {
  TempDir dir;
  // A folder exists, and on Linux it can even be opened for reading, so checking for existence or
  // a successful open would not be enough to catch it.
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
  // Half of the file still begins with the PNG signature, so it is recognisable as a PNG but stops
  // before its closing chunk.
  truncated.resize(truncated.size() / 2);
  // No bytes at all, plain text, and a picture that starts properly but ends early. The order
  // matters: cases[1] is written to a file below.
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
  // This file can be read, so the fault lies in its contents and the status must be NotAnImage,
  // not ReadFailed.
  WriteFile(dir / "garbage.png", cases[1]);
  EXPECT_EQ(DecodeImageFile(dir / "garbage.png").status, ImageDecodeStatus::NotAnImage);
}

TEST(ImageDecoder, ASideOrAnAreaBeyondTheLimitsIsRefusedAsTooLarge) {
  Engine::World world;
  struct Case {
    int width, height;
    ImageDecodeStatus status;
  };
  // One side stays at 1 so that the area is tiny and only the side limit can refuse the picture.
  // The first case sits exactly on the limit, the others one pixel past it.
  const Case cases[] = {{ImageLimits::kMaxSide, 1, ImageDecodeStatus::Ok},
                        {ImageLimits::kMaxSide + 1, 1, ImageDecodeStatus::TooLarge},
                        {1, ImageLimits::kMaxSide + 1, ImageDecodeStatus::TooLarge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Widening the first factor makes the whole product a size_t rather than an int.
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height * 4, 200);
    const DecodedImage image = DecodeImageBytes(EncodePng(c.width, c.height, pixels));
    EXPECT_EQ(image.status, c.status) << image.error;
    if (c.status != ImageDecodeStatus::Ok) EXPECT_NE(image.error.find("at most 8192 pixels a side"), std::string::npos) << image.error;
  }
  // The area: 8192 x 4096 is the largest picture of that width.
  EXPECT_TRUE(ImageLimits{}.Allow(8192, 4096));
  // One row more than 8192 x 4096 = 33,554,432 pixels is already too many, though both sides are
  // within the side limit.
  EXPECT_FALSE(ImageLimits{}.Allow(8192, 4097));
  // Neither side comes near 8192, but 36,000,000 pixels are over the area limit.
  EXPECT_FALSE(ImageLimits{}.Allow(6000, 6000));
  // There is no pixel data behind this header, so TooLarge rather than NotAnImage shows that the
  // size is judged before the data is looked at.
  EXPECT_EQ(DecodeImageBytes(PngHeaderOnly(8192, 4097)).status, ImageDecodeStatus::TooLarge);
}

TEST(ImageDecoder, AHugeSizeInTheHeaderIsRefusedBeforeDecoding) {
  // 20000 x 10000 would need 800 MB if decoding were attempted.
  const std::vector<std::uint8_t> bytes = PngHeaderOnly(20000, 10000);
  const ImageHeader header = ReadImageHeader(bytes);
  // Reading a header reports the size as it stands, even one over the limits; it is
  // DecodeImageBytes that applies them.
  EXPECT_EQ(header.status, ImageDecodeStatus::Ok);
  EXPECT_EQ(header.format, ImageFormat::Png);
  EXPECT_EQ(header.width, 20000);
  EXPECT_EQ(header.height, 10000);
  const DecodedImage image = DecodeImageBytes(bytes);
  EXPECT_EQ(image.status, ImageDecodeStatus::TooLarge);
  EXPECT_NE(image.error.find("20000 x 10000"), std::string::npos) << image.error;
}

// A file that cannot be opened yields an empty vector, not an error, so callers assert the size or
// the exact bytes before relying on the result.
std::vector<std::uint8_t> Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "images" / name, std::ios::binary);
  // istreambuf_iterator takes every byte raw, where istream_iterator would skip those that look
  // like whitespace, such as 0x0A or 0x20.
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Without this the giant-picture test still checks status and error text, but measures no
// allocations.
#define MIRVEL_HAS_ALLOCATOR_HOOKS 1
#endif
#endif

#ifdef MIRVEL_HAS_ALLOCATOR_HOOKS
// The largest single allocation while `recording` is on, from the sanitizer's hooks.
std::atomic<bool> recording{false};
std::atomic<std::size_t> largestAllocation{0};
// Runs inside the allocator on whichever thread allocates, so it keeps to atomics; allocating here
// would enter the hook again.
void OnMalloc(const volatile void*, std::size_t size) {
  if (!recording.load(std::memory_order_relaxed)) return;
  std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
  // Keeps a maximum without a lock. A failed exchange reloads `seen`, so with size 300 and seen
  // 100, if another thread has just stored 500, `seen` becomes 500 and the loop ends without
  // lowering it.
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
// Empty because frees are not measured; the hooks are installed as a pair.
void OnFree(const volatile void*) {}
#endif

// 19 bytes of TGA header claiming 16384 x 16384 pixels: decoding it once took
// seconds and 2 GiB. It is refused from its header, before any pixel memory.
TEST(ImageDecoder, ANineteenByteHeaderClaimingAGiantPictureIsRefusedWithoutAllocatingForIt) {
  const std::vector<std::uint8_t> bytes = Fixture("HugeHeader.tga");
  ASSERT_EQ(bytes.size(), 19u);
  const ImageHeader header = ReadImageHeader(bytes);
  ASSERT_EQ(header.status, ImageDecodeStatus::Ok) << header.error;
  EXPECT_EQ(header.format, ImageFormat::Tga);
  EXPECT_EQ(header.width, 16384);
  EXPECT_EQ(header.height, 16384);
#ifdef MIRVEL_HAS_ALLOCATOR_HOOKS
  // Static, so a repeated run of the test in one process does not install the hooks again. They
  // stay in place afterwards, and `recording` decides whether they count.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  ASSERT_TRUE(installed);
  recording = true;
  {
    std::vector<std::uint8_t> probe(1u << 20, 1);  // the hooks see what is allocated
    EXPECT_EQ(probe.back(), 1);
  }
  // Proves that the hooks are really called; otherwise the bound checked after the decode would
  // hold with nothing measured.
  ASSERT_GE(largestAllocation.load(), 1u << 20);
  // Cleared between probe and decode, or the probe's 1 MiB would break the 64 KiB bound.
  largestAllocation = 0;
#endif
  const DecodedImage image = DecodeImageBytes(bytes);
#ifdef MIRVEL_HAS_ALLOCATOR_HOOKS
  recording = false;
  // Even one RGBA row of the claimed picture, 16384 x 4 = 65536 bytes, would fail this, while
  // small allocations such as the error text still fit.
  EXPECT_LT(largestAllocation.load(), 64u * 1024u) << "no allocation for the pixels it claims";
#endif
  EXPECT_EQ(image.status, ImageDecodeStatus::TooLarge);
  EXPECT_FALSE(image.texture);
  EXPECT_NE(image.error.find("16384 x 16384"), std::string::npos) << image.error;
}

// 9 bytes that made the old decoder write out of bounds, even when it was
// asked only for the size (a Huffman table marker whose length runs past the end).
TEST(ImageDecoder, ANineByteJpegWithATruncatedTableIsRefused) {
  const std::vector<std::uint8_t> bytes = Fixture("DhtOverrun.jpg");
  // The exact bytes are asserted so that a missing or altered fixture cannot pass as a correct
  // refusal.
  ASSERT_EQ(bytes, (std::vector<std::uint8_t>{0xff, 0xd8, 0xff, 0xc4, 0x7b, 0x00, 0x00, 0xff, 0xc4}));
  const ImageHeader header = ReadImageHeader(bytes);
  EXPECT_EQ(header.status, ImageDecodeStatus::NotAnImage);
  // The format is reported even though the picture is refused, which lets the error text name
  // JPEG.
  EXPECT_EQ(header.format, ImageFormat::Jpeg);
  const DecodedImage image = DecodeImageBytes(bytes);
  EXPECT_EQ(image.status, ImageDecodeStatus::NotAnImage);
  EXPECT_NE(image.error.find("JPEG"), std::string::npos) << image.error;
}

std::vector<std::uint8_t> Encoded(int (*write)(stbi_write_func*, void*, int, int, int, const void*), int channels,
                                  const std::vector<std::uint8_t>& pixels, int width, int height) {
  std::vector<std::uint8_t> out;
  // The writer may deliver the file in several pieces, so each is appended. The vector travels
  // through the context pointer because a lambda with captures would not convert to the plain
  // function pointer.
  write([](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  }, &out, width, height, channels, pixels.data());
  return out;
}

// Every format decodes to the picture it holds, bottom row first.
TEST(ImageDecoder, EachFormatDecodesToItsPicture) {
  Engine::World world;
  // Top row red, green; bottom row blue, white.
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const auto bmp = [](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_bmp_to_func(f, c, w, h, n, d);
  };
  const auto tga = [](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_tga_to_func(f, c, w, h, n, d);
  };
  // The JPEG writer takes an extra quality argument; fixing it here fits the shared signature, and
  // 100 keeps the loss small.
  const auto jpg = [](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_jpg_to_func(f, c, w, h, n, d, 100);
  };
  // A 1 x 1 GIF of one red pixel.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                                         ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ImageFormat format;
    int width;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"PNG", EncodePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}), ImageFormat::Png, 2, 0},
      {"BMP", Encoded(bmp, 3, rgb, 2, 2), ImageFormat::Bmp, 2, 0},
      {"TGA", Encoded(tga, 3, rgb, 2, 2), ImageFormat::Tga, 2, 0},
      {"JPEG", Encoded(jpg, 3, rgb, 2, 2), ImageFormat::Jpeg, 2, 80},
      {"GIF", gif, ImageFormat::Gif, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only bytes are passed, so the format has to be found from the contents, without a file
    // extension.
    EXPECT_EQ(ReadImageHeader(c.bytes).format, c.format);
    const DecodedImage image = DecodeImageBytes(c.bytes);
    ASSERT_EQ(image.status, ImageDecodeStatus::Ok) << image.error;
    ASSERT_EQ(image.texture->Width(), c.width);
    // The top row is y = 1 in the 2 x 2 pictures and y = 0 in the 1 x 1 GIF.
    const Color32 topLeft = image.texture->GetPixel(0, image.texture->Height() - 1);
    // Even at the JPEG tolerance of 80, red must be at least 175 and the other channels at most
    // 80, so swapped channels or rows still fail.
    EXPECT_NEAR(topLeft.r, 255, c.tolerance);
    EXPECT_NEAR(topLeft.g, 0, c.tolerance);
    EXPECT_NEAR(topLeft.b, 0, c.tolerance);
    // Exact even for JPEG: sources without an alpha channel must come out fully opaque.
    EXPECT_EQ(topLeft.a, 255);
    if (c.width == 2) {
      const Color32 bottomLeft = image.texture->GetPixel(0, 0);
      EXPECT_NEAR(bottomLeft.b, 255, c.tolerance);
      EXPECT_NEAR(bottomLeft.r, 0, c.tolerance);
    }
  }
}

// Pictures whose data ends early are refused, never padded out with black or grey.
TEST(ImageDecoder, APictureCutShortIsRefused) {
  Engine::World world;
  std::vector<std::uint8_t> pixels(64 * 64 * 3);
  // Values run 0, 7, 14 up to 252, then 259 wraps to 3. Neighbouring pixels differ, so run-length
  // coding cannot shrink the picture to almost nothing and half the file really lacks rows.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  const auto tga = [](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_tga_to_func(f, c, w, h, n, d);
  };
  const auto jpg = [](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_jpg_to_func(f, c, w, h, n, d, 90);
  };
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 90);
  // Taken by value because the elements of the list are const and the copy is cut below.
  for (std::vector<std::uint8_t> bytes :
       {Encoded(tga, 3, pixels, 64, 64), Encoded(jpg, 3, pixels, 64, 64), EncodePng(64, 64, rgba)}) {
    // The whole file must decode first, or refusing its half would say nothing about the cut.
    ASSERT_EQ(DecodeImageBytes(bytes).status, ImageDecodeStatus::Ok);
    bytes.resize(bytes.size() / 2);
    const DecodedImage image = DecodeImageBytes(bytes);
    EXPECT_EQ(image.status, ImageDecodeStatus::NotAnImage) << ReadImageHeader(bytes).error;
    EXPECT_FALSE(image.error.empty());
  }
}

}  // namespace
}  // namespace Mirvel::Platform::Media
