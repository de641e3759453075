// QrCodeWriter: draws a QR code as an RGBA picture (the share-link image,
// and the codes tests and scenarios hold in front of the simulated camera).
// Each module becomes a square of `moduleScale` pixels, surrounded by a quiet
// zone of `quietZoneModules` modules; dark modules on light by default, or
// light on dark when inverted (as some printed station signs are).
// Thread rules: a pure function, safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Mirvel::Platform::Qr {

struct QrPictureOptions {
  int moduleScale = 4;       // pixels per module side; below 1 counts as 1
  int quietZoneModules = 4;  // the standard asks for 4; below 0 counts as 0
  bool inverted = false;     // light modules on a dark ground
};

// Rows top first, 4 bytes per pixel (R, G, B, A), fully opaque.
struct QrPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// nullopt when the text does not fit in a QR code or the picture would be
// wider than 16384 pixels. Text beyond ASCII is encoded as UTF-8 (with its
// ECI marker, so decoders read it back as such).
std::optional<QrPicture> EncodeQrPicture(std::string_view text, const QrPictureOptions& options = {}) noexcept;

}  // namespace Mirvel::Platform::Qr
