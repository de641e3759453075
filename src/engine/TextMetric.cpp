/*
 * Measures and wraps UTF-8 text with fixed advances, so no font data is needed. Lines decodes the
 * text to code points, splits it at line breaks, wraps each paragraph when a wrap width is given,
 * and encodes the results again. Measure builds on Lines, so measured sizes agree with the lines a
 * caller gets for the same arguments. Tags are not recognised while measuring; callers run
 * StripRichText first. Nothing is kept between calls.
 */
#include "engine/TextMetric.h"

#include <algorithm>
#include <array>

namespace Mirvel::Engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool InRange(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool IsZeroWidth(char32_t c) {
  return InRange(c, 0x0300, 0x036F) || InRange(c, 0x200B, 0x200D) || c == 0x2060 || InRange(c, 0xFE00, 0xFE0F) ||
         InRange(c, 0x20D0, 0x20FF) || c == 0xFEFF;
}

// U+303F lies inside the large CJK range but is a half-width character, hence its exclusion.
bool IsWide(char32_t c) {
  return InRange(c, 0x1100, 0x115F) || (InRange(c, 0x2E80, 0xA4CF) && c != 0x303F) || InRange(c, 0xAC00, 0xD7A3) ||
         InRange(c, 0xF900, 0xFAFF) || InRange(c, 0xFE30, 0xFE4F) || InRange(c, 0xFF00, 0xFF60) ||
         InRange(c, 0xFFE0, 0xFFE6) || InRange(c, 0x1F300, 0x1F64F) || InRange(c, 0x1F900, 0x1F9FF) ||
         InRange(c, 0x20000, 0x3FFFD);
}

constexpr float kFit = 1e-4f;  // float slack when a line just fits

// Yields at least one paragraph, and a trailing line break adds an empty one: "a\n" gives "a" and
// "". Carriage returns are dropped, so CRLF and LF text measure alike.
std::vector<std::u32string> SplitParagraphs(const std::u32string& text) {
  std::vector<std::u32string> out(1);
  for (char32_t c : text) {
    if (c == U'\n')
      out.emplace_back();
    else if (c != U'\r')
      out.back().push_back(c);
  }
  return out;
}

// Appends to out, which collects the lines of all paragraphs. At size 10 and wrap width 20 a
// narrow character takes 5, so "aaaa bb" becomes "aaaa" and "bb". An empty paragraph still adds
// one empty line, which keeps blank lines in the height.
void WrapParagraph(const std::u32string& paragraph, float fontSize, float wrapWidth,
                   std::vector<std::u32string>& out) {
  // Consecutive spaces produce empty words. Joining those back with a space restores the original
  // spacing within a line.
  std::vector<std::u32string> words(1);
  for (char32_t c : paragraph) {
    if (c == U' ')
      words.emplace_back();
    else
      words.back().push_back(c);
  }
  std::u32string line;
  bool lineStarted = false;
  auto flush = [&] {
    out.push_back(line);
    line.clear();
    lineStarted = false;
  };
  for (std::u32string& word : words) {
    if (lineStarted) {
      std::u32string candidate = line + U' ' + word;
      if (TextMetric::Width(candidate, fontSize) <= wrapWidth + kFit) {
        line = std::move(candidate);
        continue;
      }
      flush();
    }
    // Break a word too wide for a line of its own, at least one code point a line.
    while (TextMetric::Width(word, fontSize) > wrapWidth + kFit) {
      std::size_t n = 0;
      float w = 0.0f;
      // Zero-width code points add nothing to w, so a combining mark stays on the line of the base
      // character that just fitted.
      while (n < word.size() && w + TextMetric::Advance(word[n], fontSize) <= wrapWidth + kFit)
        w += TextMetric::Advance(word[n++], fontSize);
      // Without this minimum, a code point wider than the wrap width would give n = 0, erase
      // nothing and loop forever.
      n = std::max<std::size_t>(n, 1);
      line = word.substr(0, n);
      flush();
      word.erase(0, n);
    }
    // The rest of a broken word starts a line that later words may join: at size 10 and width 20,
    // "aaaaaa b" gives "aaaa" and "aa b".
    line = word;
    lineStarted = true;
  }
  if (lineStarted || out.empty()) out.push_back(line);
}

}  // namespace

// Reads the sequence length from the lead byte, then adds six bits per continuation byte: E2 82 AC
// becomes U+20AC. A failed sequence gives one replacement and moves on by a single byte, so
// decoding picks up again at the next valid lead byte. A cut-off E2 82 at the end therefore counts
// as two replacements.
std::u32string TextMetric::Decode(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Checks that the last continuation byte exists before the loop reads any of them.
    bool ok = i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(s[i + k]);
      if ((cont & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (cont & 0x3F);
    }
    // The min test rejects overlong forms, such as C0 80 for zero; surrogates and values above
    // U+10FFFF are refused as well.
    if (!ok || c < min || c > 0x10FFFF || InRange(c, 0xD800, 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string TextMetric::Encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Tag names match exactly, including case. Only size, color and material may carry a value, so
// "<b=1>" stays as text, as does a '<' with no '>' after it.
std::string TextMetric::StripRichText(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kTags = {"b", "i", "size", "color", "material"};
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view inner = text.substr(i + 1, close - i - 1);
        if (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
        const std::string_view name = inner.substr(0, inner.find('='));
        if (std::find(kTags.begin(), kTags.end(), name) != kTags.end() &&
            (name.size() == inner.size() || name == "size" || name == "color" || name == "material")) {
          i = close + 1;
          continue;
        }
      }
    }
    // After an unknown tag only the '<' is copied and scanning goes on right behind it, so "<x<b>"
    // still loses its "<b>" and gives "<x".
    out.push_back(text[i++]);
  }
  return out;
}

float TextMetric::Advance(char32_t c, float fontSize) {
  if (IsZeroWidth(c)) return 0.0f;
  return (IsWide(c) ? kWideAdvance : kAdvance) * fontSize;
}

float TextMetric::Width(std::u32string_view line, float fontSize) {
  float w = 0.0f;
  for (char32_t c : line) w += Advance(c, fontSize);
  return w;
}

std::vector<std::string> TextMetric::Lines(std::string_view text, float fontSize, float wrapWidth) {
  std::vector<std::string> out;
  // Splitting would turn empty text into one empty line and give it a line's height.
  if (text.empty()) return out;
  std::vector<std::u32string> lines;
  for (const std::u32string& paragraph : SplitParagraphs(Decode(text))) {
    if (wrapWidth > 0.0f)
      WrapParagraph(paragraph, fontSize, wrapWidth, lines);
    else
      lines.push_back(paragraph);
  }
  out.reserve(lines.size());
  for (const auto& l : lines) out.push_back(Encode(l));
  return out;
}

// Without wrapping, "ab\nc" at size 10 and spacing 1 measures 10 x 24: two characters of 5 each,
// and two lines of 12.
glm::vec2 TextMetric::Measure(std::string_view text, float fontSize, float lineSpacing, float wrapWidth) {
  const std::vector<std::string> lines = Lines(text, fontSize, wrapWidth);
  float width = 0.0f;
  for (const std::string& l : lines) width = std::max(width, Width(Decode(l), fontSize));
  return {width, static_cast<float>(lines.size()) * kLineHeight * fontSize * lineSpacing};
}

}  // namespace Mirvel::Engine
