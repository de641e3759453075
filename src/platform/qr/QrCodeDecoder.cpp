/*
 * Looks for a barcode in a picture of four bytes per pixel and gives its text, or none when
 * nothing is found or the input does not fit. The pixels are checked against the stated size,
 * wrapped in a ZXing view without a copy and read once; if that fails and the options ask for it,
 * a negative of the luminance is read with the same hints.
 */
#include "platform/qr/QrCodeDecoder.h"

// Text as UTF-8 (this zxing-cpp gives wide strings unless asked).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <vector>

namespace Mirvel::Platform::Qr {

namespace {

// At this limit a row takes 65536 bytes and a picture 1 GiB, so the int row stride cannot
// overflow.
constexpr int kMaxSide = 16384;

ZXing::ImageFormat FormatOf(QrPixelLayout layout) {
  switch (layout) {
    case QrPixelLayout::RGBA: return ZXing::ImageFormat::RGBX;
    case QrPixelLayout::BGRA: return ZXing::ImageFormat::BGRX;
    case QrPixelLayout::ARGB: return ZXing::ImageFormat::XRGB;
  }
  return ZXing::ImageFormat::XRGB;
}

std::optional<std::string> TextOf(const ZXing::Result& result) {
  if (!result.isValid()) return std::nullopt;
  return result.text();
}

// This zxing-cpp has no inverted search of its own: decode the negative of
// the picture's luminance instead.
std::vector<std::uint8_t> InvertedLuminance(const ZXing::ImageView& view) {
  std::vector<std::uint8_t> lum(static_cast<std::size_t>(view.width()) * static_cast<std::size_t>(view.height()));
  const ZXing::ImageFormat format = view.format();
  const int r = ZXing::RedIndex(format), g = ZXing::GreenIndex(format), b = ZXing::BlueIndex(format);
  std::size_t i = 0;
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x) {
      // The view applies the row stride, so a bottom-first picture is copied out top row first and
      // the negative needs no stride of its own.
      const std::uint8_t* p = view.data(x, y);
      lum[i++] = static_cast<std::uint8_t>(255 - ZXing::RGBToLum(p[r], p[g], p[b]));
    }
  return lum;
}

}  // namespace

std::optional<std::string> DecodeQrCode(std::span<const std::uint8_t> pixels, int width, int height,
                                        QrPixelLayout layout, const QrDecodeOptions& options) noexcept {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  // A 640 by 480 picture needs 1228800 bytes; a longer buffer is accepted and its tail ignored.
  if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return std::nullopt;
  try {
    ZXing::DecodeHints hints;
    hints.setTryRotate(options.autoRotate);
    hints.setTryHarder(options.tryHarder);
    // An empty format set makes ZXing look for every format it supports.
    hints.setFormats(options.qrCodeOnly ? ZXing::BarcodeFormats(ZXing::BarcodeFormat::QRCode)
                                        : ZXing::BarcodeFormats());
    const ZXing::ImageFormat format = FormatOf(layout);
    const int rowStride = width * 4;
    // For bottom-first pixels the view starts at the last row in memory and steps backwards. At
    // 640 by 480 that is byte 479 * 2560 = 1226240, with a stride of -2560.
    const ZXing::ImageView view =
        options.bottomRowFirst
            ? ZXing::ImageView(pixels.data() + static_cast<std::size_t>(height - 1) * rowStride, width, height, format,
                               -rowStride)
            : ZXing::ImageView(pixels.data(), width, height, format);
    if (auto text = TextOf(ZXing::ReadBarcode(view, hints))) return text;
    if (!options.tryInverted) return std::nullopt;
    const std::vector<std::uint8_t> negative = InvertedLuminance(view);
    return TextOf(ZXing::ReadBarcode(ZXing::ImageView(negative.data(), width, height, ZXing::ImageFormat::Lum), hints));
  } catch (...) {
    // Decoder errors (out of range, bad allocation, ...) count as an attempt
    // that found nothing: the caller's scan must go on.
    return std::nullopt;
  }
}

}  // namespace Mirvel::Platform::Qr
