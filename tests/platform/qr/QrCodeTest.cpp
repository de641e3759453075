// Real QR pictures from our writer, read back by our decoder in the layouts,
// orientations and polarities a camera delivers, and pictures with no code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/qr/QrCodeDecoder.h"
#include "platform/qr/QrCodeWriter.h"

namespace Mirvel::Platform::Qr {
namespace {

enum class Turn { None, QuarterClockwise, MirroredVertically };

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

// Moves each RGBA pixel's channels to where `layout` wants them.
Picture InLayout(const QrPicture& source, QrPixelLayout layout) {
  // The copy gives the right size; the channels are then read from source, so writing into out
  // can't overwrite one that is still needed.
  Picture out{source.width, source.height, source.rgba};
  for (std::size_t i = 0; i < out.bytes.size(); i += 4) {
    const std::uint8_t r = source.rgba[i], g = source.rgba[i + 1], b = source.rgba[i + 2], a = source.rgba[i + 3];
    std::uint8_t* p = &out.bytes[i];
    switch (layout) {
      case QrPixelLayout::RGBA: p[0] = r, p[1] = g, p[2] = b, p[3] = a; break;
      case QrPixelLayout::BGRA: p[0] = b, p[1] = g, p[2] = r, p[3] = a; break;
      case QrPixelLayout::ARGB: p[0] = a, p[1] = r, p[2] = g, p[3] = b; break;
    }
  }
  return out;
}

// Moves whole pixels and never looks inside them, so it works in any layout. For a picture 3 wide
// and 2 high, a quarter turn gives 2 wide and 3 high: the top left pixel (0, 0) goes to (1, 0) and
// (2, 1) goes to (0, 2). The vertical mirror keeps the size and swaps rows, so y 0 becomes y 1.
Picture Turned(const Picture& in, Turn turn) {
  if (turn == Turn::None) return in;
  Picture out{turn == Turn::QuarterClockwise ? in.height : in.width,
              turn == Turn::QuarterClockwise ? in.width : in.height, std::vector<std::uint8_t>(in.bytes.size())};
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const int tx = turn == Turn::QuarterClockwise ? in.height - 1 - y : x;
      const int ty = turn == Turn::QuarterClockwise ? x : in.height - 1 - y;
      std::copy_n(&in.bytes[(static_cast<std::size_t>(y) * in.width + x) * 4], 4,
                  &out.bytes[(static_cast<std::size_t>(ty) * out.width + tx) * 4]);
    }
  return out;
}

struct ReadCase {
  // Becomes part of the test's name, where GoogleTest allows letters, digits and underscores only,
  // so no spaces.
  const char* name;
  std::string text;
  // How the code is drawn; tryInverted below is what the decoder is asked to look for.
  bool invertedCode;
  QrPixelLayout layout;
  Turn turn;
  bool tryInverted;
  bool expectFound;
};

class QrCodeReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(QrCodeReadTest, ReadsWhatTheWriterDrew) {
  const ReadCase& c = GetParam();
  QrPictureOptions drawing;
  drawing.inverted = c.invertedCode;
  const std::optional<QrPicture> code = EncodeQrPicture(c.text, drawing);
  ASSERT_TRUE(code.has_value());
  const Picture picture = Turned(InLayout(*code, c.layout), c.turn);

  QrDecodeOptions options;
  options.tryInverted = c.tryInverted;
  // A mirrored picture has its last row first, and the decoder is told so; a quarter turn is not
  // announced and has to be found.
  options.bottomRowFirst = c.turn == Turn::MirroredVertically;
  const std::optional<std::string> text = DecodeQrCode(picture.bytes, picture.width, picture.height, c.layout, options);
  if (c.expectFound) {
    EXPECT_EQ(text, c.text);
  } else {
    EXPECT_EQ(text, std::nullopt);
  }
}

// The inverted code appears with and without tryInverted, and the last row makes sure that asking
// for inverted codes doesn't lose plain ones.
INSTANTIATE_TEST_SUITE_P(
    Pictures, QrCodeReadTest,
    ::testing::Values(
        ReadCase{"PlainRgba", "abc#007", false, QrPixelLayout::RGBA, Turn::None, false, true},
        ReadCase{"PlainBgra", "abc#007", false, QrPixelLayout::BGRA, Turn::None, false, true},
        ReadCase{"PlainArgb", "abc#007", false, QrPixelLayout::ARGB, Turn::None, false, true},
        ReadCase{"Utf8Text", "Bahnhofstraße #12 – Süd", false, QrPixelLayout::RGBA, Turn::None, false, true},
        ReadCase{"TurnedAQuarter", "abc#007", false, QrPixelLayout::RGBA, Turn::QuarterClockwise, false, true},
        ReadCase{"BottomRowFirstLikeTheCameraConversion", "abc#007", false, QrPixelLayout::RGBA,
                 Turn::MirroredVertically, false, true},
        ReadCase{"InvertedFoundWhenAsked", "abc#007", true, QrPixelLayout::BGRA, Turn::None, true, true},
        ReadCase{"InvertedIgnoredOtherwise", "abc#007", true, QrPixelLayout::RGBA, Turn::None, false, false},
        ReadCase{"PlainStillFoundWhenInvertedAsked", "007", false, QrPixelLayout::ARGB, Turn::None, true, true}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

Picture Filled(int width, int height, const auto& colourAt) {
  Picture out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t v = colourAt(x, y);
      std::uint8_t* p = &out.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return out;
}

// A flat grey, a ramp and a chessboard. The ramp reaches 238 at x 119 and so never wraps round in
// a byte; the chessboard has module-like squares of 8 pixels but no finder pattern. Looking for
// inverted codes as well gives the decoder more chances to be wrong.
TEST(QrCodeDecoderTest, PicturesWithoutACodeReadAsNothing) {
  QrDecodeOptions options;
  options.tryInverted = true;
  const Picture pictures[] = {
      Filled(120, 90, [](int, int) { return std::uint8_t{200}; }),
      Filled(120, 90, [](int x, int) { return static_cast<std::uint8_t>(x * 2); }),
      Filled(128, 128, [](int x, int y) { return static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) ? 0 : 255); }),
  };
  for (const Picture& p : pictures)
    EXPECT_EQ(DecodeQrCode(p.bytes, p.width, p.height, QrPixelLayout::RGBA, options), std::nullopt);
}

// One byte short of the picture, a width of zero, and an empty buffer where a single pixel needs
// four bytes: each gives nothing.
TEST(QrCodeDecoderTest, RefusesABufferThatDoesNotHoldThePicture) {
  const std::optional<QrPicture> code = EncodeQrPicture("abc#007");
  ASSERT_TRUE(code.has_value());
  std::vector<std::uint8_t> bytes = code->rgba;
  bytes.pop_back();
  EXPECT_EQ(DecodeQrCode(bytes, code->width, code->height, QrPixelLayout::RGBA), std::nullopt);
  EXPECT_EQ(DecodeQrCode(code->rgba, 0, code->height, QrPixelLayout::RGBA), std::nullopt);
  EXPECT_EQ(DecodeQrCode({}, 1, 1, QrPixelLayout::RGBA), std::nullopt);
}

// With a scale of 3 and a quiet zone of 2 modules the margin is 2 * 3 = 6 pixels and the side (21
// + 4) * 3 = 75. Pixels 0 to 5 on the diagonal are ground, and 6 to 8 are the first module, so
// both of its corners are checked.
TEST(QrCodeWriterTest, DrawsModulesAtTheirScaleInsideTheQuietZone) {
  QrPictureOptions options;
  options.moduleScale = 3;
  options.quietZoneModules = 2;
  for (const bool inverted : {false, true}) {
    options.inverted = inverted;
    const std::optional<QrPicture> code = EncodeQrPicture("007", options);
    ASSERT_TRUE(code.has_value());
    // The smallest QR code has 21 modules a side.
    EXPECT_EQ(code->width, (21 + 2 * 2) * 3);
    EXPECT_EQ(code->height, code->width);
    ASSERT_EQ(code->rgba.size(), static_cast<std::size_t>(code->width) * code->height * 4);
    const auto grey = [&](int x, int y) { return code->rgba[(static_cast<std::size_t>(y) * code->width + x) * 4]; };
    const std::uint8_t ground = inverted ? 0 : 255;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(grey(i, i), ground) << "quiet zone, inverted " << inverted;
    // A finder pattern's corner module starts right after the quiet zone.
    EXPECT_EQ(grey(6, 6), 255 - ground);
    EXPECT_EQ(grey(8, 8), 255 - ground);
    EXPECT_EQ(code->rgba[3], 255);
  }
}

// Digits pack tightest in a QR code and the largest one holds 7089 of them, so 8000 characters
// can't fit in any mode.
TEST(QrCodeWriterTest, TextTooLongForAnyCodeGivesNothing) {
  EXPECT_EQ(EncodeQrPicture(std::string(8000, 'x')), std::nullopt);
}

}  // namespace
}  // namespace Mirvel::Platform::Qr
