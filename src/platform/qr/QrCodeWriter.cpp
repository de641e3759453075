/*
 * Encodes the text into a square matrix of modules, then paints an RGBA buffer by mapping each
 * output pixel back to the module it falls in. Sizes are checked before the buffer is allocated,
 * and an exception from the writer or from an allocation ends as nullopt.
 */
#include "platform/qr/QrCodeWriter.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>

namespace Mirvel::Platform::Qr {

namespace {

constexpr int kMaxPictureSide = 16384;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<QrPicture> EncodeQrPicture(std::string_view text, const QrPictureOptions& options) noexcept {
  try {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // Our own quiet zone and scale follow; the writer gives one pixel per module.
    writer.setMargin(0);
    if (!IsAscii(text)) writer.setEncoding(ZXing::CharacterSet::UTF8);
    const int scale = std::max(1, options.moduleScale);
    const int quiet = std::max(0, options.quietZoneModules);
    // Bounding the quiet zone first keeps the sum of 2 * quiet and the matrix width from
    // overflowing.
    if (scale > kMaxPictureSide || quiet > kMaxPictureSide) return std::nullopt;
    const ZXing::BitMatrix modules = writer.encode(std::string(text), 0, 0);
    const int side = modules.width() + 2 * quiet;
    // Dividing the limit avoids overflow in side * scale. With the default options 21 modules give
    // side 29, under 16384 / 4 = 4096, so the picture is 116 pixels wide.
    if (modules.width() < 1 || modules.width() != modules.height() || side > kMaxPictureSide / scale)
      return std::nullopt;

    QrPicture picture;
    picture.width = picture.height = side * scale;
    const std::uint8_t ground = options.inverted ? 0 : 255;
    picture.rgba.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4, ground);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                         static_cast<std::size_t>(x)) * 4];
        p[3] = 255;
        // With scale 4 and quiet zone 4, x = 15 gives module -1, still quiet zone, and x = 16
        // gives module 0.
        const int mx = x / scale - quiet, my = y / scale - quiet;
        if (mx < 0 || my < 0 || mx >= modules.width() || my >= modules.height() || !modules.get(mx, my)) continue;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 - ground);
      }
    return picture;
  } catch (...) {
    // The writer throws for text that does not fit.
    return std::nullopt;
  }
}

}  // namespace Mirvel::Platform::Qr
