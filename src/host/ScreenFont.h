// ScreenFont: the real font screen pictures draw UI texts with: DejaVu Sans
// (regular and bold) from the Debian package fonts-dejavu-core, rasterised by
// stb_truetype without hinting, so a picture is the same on every machine
// that has the package. Glyphs are kept per font, pixel size and code point.
//
// One per process (Shared); main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Mirvel::App {

// The font files, by their Debian package path.
inline constexpr const char* kScreenFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kScreenFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Glyph {
  int width = 0, height = 0;
  int left = 0, top = 0;  // the bitmap's offset from the pen: right, and up from the baseline
  float advance = 0;
  std::vector<std::uint8_t> coverage;  // width x height, top row first
};

class ScreenFont {
 public:
  static ScreenFont& Shared();

  // False when the font files cannot be read (then texts are not drawn).
  bool Loaded() const { return loaded_; }
  const std::string& Error() const { return error_; }

  // Ascent above the baseline, in pixels, at a pixel size (ascent minus descent).
  float Ascent(bool bold, float pixelSize) const;
  float Width(bool bold, const std::u32string& line, float pixelSize) const;
  const Glyph& GlyphOf(bool bold, char32_t c, float pixelSize);

 private:
  ScreenFont();
  struct Face;
  std::unique_ptr<Face> faces_[2];
  bool loaded_ = false;
  std::string error_;
  std::map<std::tuple<bool, int, char32_t>, Glyph> glyphs_;
};

}  // namespace Mirvel::App
