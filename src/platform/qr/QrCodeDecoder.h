// QrCodeDecoder: finds a QR code in a 32-bit camera picture and returns its
// text, with zxing-cpp. The picture is read as it lies in memory (rows in
// order, no padding); the decoder never reads past width x height x 4 bytes
// and refuses a shorter buffer.
// Guarantees: never throws; any decoder failure reads as "no code".
// Thread rules: a pure function, safe on any thread (the QR decoding thread
// calls it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Mirvel::Platform::Qr {

// Where the colour channels sit in each 4-byte pixel.
enum class QrPixelLayout { RGBA = 0, BGRA = 1, ARGB = 2 };

struct QrDecodeOptions {
  bool autoRotate = true;    // also look at the picture turned a quarter
  bool tryHarder = true;     // slower, finds small or blurred codes
  bool tryInverted = false;  // also look for light-on-dark codes
  bool qrCodeOnly = true;    // false: any symbology the decoder knows
  // The rows are stored bottom up (texture layout, as the AR camera
  // conversion delivers them when asked to mirror). zxing-cpp 1.4 reads no
  // mirrored codes, so such a picture must be read in that order.
  bool bottomRowFirst = false;
};

// The text of the first code found (UTF-8), or nullopt: nothing found, sides
// below 1 or above 16384, or fewer bytes than the picture needs.
std::optional<std::string> DecodeQrCode(std::span<const std::uint8_t> pixels, int width, int height,
                                        QrPixelLayout layout, const QrDecodeOptions& options = {}) noexcept;

}  // namespace Mirvel::Platform::Qr
