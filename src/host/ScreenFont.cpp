/*
 * Measures and rasterises glyphs from two font files, read once when the shared instance is first
 * asked for. Ascent and Width work from the font's metrics at the exact size, while GlyphOf draws
 * a bitmap on first request and keeps it in a map for later ones. If either file fails, loaded_
 * goes false, the measures answer 0 and glyphs come back empty.
 */
#include "host/ScreenFont.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
// The only user of stb_truetype, so its implementation lives here.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Mirvel::App {

// stbtt_fontinfo keeps a pointer into the file's bytes, so both live together in one heap object
// and the bytes must not change after stbtt_InitFont.
struct ScreenFont::Face {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
};

namespace {

// Sizes are kept in quarter pixels: close sizes share glyphs.
int SizeKey(float pixelSize) { return static_cast<int>(std::lround(pixelSize * 4.0f)); }

}  // namespace

ScreenFont& ScreenFont::Shared() {
  static ScreenFont font;
  return font;
}

ScreenFont::ScreenFont() {
  loaded_ = true;
  const char* files[2] = {kScreenFontRegular, kScreenFontBold};
  for (int i = 0; i < 2; ++i) {
    auto face = std::make_unique<Face>();
    std::ifstream in(files[i], std::ios::binary);
    face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (face->bytes.empty() || !stbtt_InitFont(&face->info, face->bytes.data(), stbtt_GetFontOffsetForIndex(face->bytes.data(), 0))) {
      loaded_ = false;
      error_ = std::string("cannot read the font ") + files[i] + " (Debian package fonts-dejavu-core)";
      return;
    }
    stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
    faces_[i] = std::move(face);
  }
}

float ScreenFont::Ascent(bool bold, float pixelSize) const {
  if (!loaded_) return 0;
  const Face& f = *faces_[bold ? 1 : 0];
  return static_cast<float>(f.ascent) * stbtt_ScaleForPixelHeight(&f.info, pixelSize);
}

float ScreenFont::Width(bool bold, const std::u32string& line, float pixelSize) const {
  if (!loaded_) return 0;
  const Face& f = *faces_[bold ? 1 : 0];
  const float scale = stbtt_ScaleForPixelHeight(&f.info, pixelSize);
  float width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(line[i]), &advance, &bearing);
    width += static_cast<float>(advance) * scale;
    // Kerning belongs to a pair, so the last character adds none.
    if (i + 1 < line.size())
      width += static_cast<float>(stbtt_GetCodepointKernAdvance(&f.info, static_cast<int>(line[i]),
                                                                static_cast<int>(line[i + 1]))) * scale;
  }
  return width;
}

// The returned reference stays valid while other glyphs are added, because a std::map does not
// move its entries.
const Glyph& ScreenFont::GlyphOf(bool bold, char32_t c, float pixelSize) {
  static const Glyph kNone;
  if (!loaded_) return kNone;
  const auto key = std::make_tuple(bold, SizeKey(pixelSize), c);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  const Face& f = *faces_[bold ? 1 : 0];
  // The bitmap is made at the rounded size, not the asked one: 12.1 gives key 48 and is drawn at
  // 12.0, so whoever asks first does not decide how the shared glyph looks.
  const float scale = stbtt_ScaleForPixelHeight(&f.info, static_cast<float>(std::get<1>(key)) / 4.0f);
  Glyph g;
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(c), &advance, &bearing);
  g.advance = static_cast<float>(advance) * scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBitmapBox(&f.info, static_cast<int>(c), scale, scale, &x0, &y0, &x1, &y1);
  g.width = std::max(0, x1 - x0);
  g.height = std::max(0, y1 - y0);
  g.left = x0;
  // stb_truetype counts y downwards from the baseline, so a box starting at y0 = -9 has its top 9
  // pixels above it.
  g.top = -y0;
  g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
  if (g.width > 0 && g.height > 0)
    stbtt_MakeCodepointBitmap(&f.info, g.coverage.data(), g.width, g.height, g.width, scale, scale,
                              static_cast<int>(c));
  return glyphs_.emplace(key, std::move(g)).first->second;
}

}  // namespace Mirvel::App
