// TextMetric: the fixed-advance text measure of the headless UI model, so
// every layout that depends on text is the same on every machine.
//
//   advance     0.5 x font size per code point; 1.0 x for East-Asian wide
//               and fullwidth code points (CJK, Hangul, kana, fullwidth
//               forms, emoji); 0 for combining marks, zero-width joiners
//               and variation selectors
//   line height 1.2 x font size x line spacing; a text of n lines is n line
//               heights high (empty text: 0 x 0)
//   wrapping    only when a wrap width > 0 is given: greedy at spaces (the
//               space at a break is dropped); a word wider than the width
//               is broken between code points; '\n' always breaks
//
// Text is UTF-8; an invalid byte counts as one U+FFFD. Rich-text tags
// (<b> <i> <size=..> <color=..> <material=..> and their closings) take no
// room when richText is set. Thread rules: none (pure functions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace Mirvel::Engine {

class TextMetric {
 public:
  static constexpr float kAdvance = 0.5f;
  static constexpr float kWideAdvance = 1.0f;
  static constexpr float kLineHeight = 1.2f;

  static std::u32string Decode(std::string_view utf8);
  static std::string Encode(std::u32string_view text);
  static std::string StripRichText(std::string_view text);
  static float Advance(char32_t c, float fontSize);
  static float Width(std::u32string_view line, float fontSize);

  // The lines as laid out (see above), in UTF-8.
  static std::vector<std::string> Lines(std::string_view text, float fontSize, float wrapWidth);
  // (widest line, lines x line height).
  static glm::vec2 Measure(std::string_view text, float fontSize, float lineSpacing, float wrapWidth);
};

}  // namespace Mirvel::Engine
