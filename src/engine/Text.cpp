/*
 * Keeps a UI string with its layout settings and turns them into lines, a shown size and preferred
 * sizes through TextMetric. The string passes through a fixed chain: ShownText parses escapes and
 * expands styles, Measured strips the tags, and TextMetric measures or wraps what is left. Setters
 * that affect layout go through SetDirtyField, which drops both preferred-size memos and marks the
 * layout only when the value really changes. A new field that affects measuring has to be set the
 * same way, or the memos go stale.
 */
#include "engine/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/RectTransform.h"
#include "engine/TextMetric.h"

namespace Mirvel::Engine {

void Text::SetText(std::string text) { SetDirtyField(text_, text); }

// NaN and negative sizes become 0. A stored NaN would equal nothing, itself included, so each set
// would mark the layout again and the memo would never match.
void Text::SetFontSize(float size) { SetDirtyField(fontSize_, std::isnan(size) ? 0.0f : std::max(0.0f, size)); }

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) { SetDirtyField(horizontalOverflow_, mode); }

void Text::SetLineSpacing(float spacing) { SetDirtyField(lineSpacing_, spacing); }

void Text::SetSupportRichText(bool rich) { SetDirtyField(richText_, rich); }

void Text::SetResizeTextForBestFit(bool bestFit) { SetDirtyField(bestFit_, bestFit); }

void Text::SetResizeTextMinSize(int size) { SetDirtyField(resizeMin_, std::max(0, size)); }

void Text::SetResizeTextMaxSize(int size) { SetDirtyField(resizeMax_, std::max(0, size)); }

namespace {

// Reads left to right and consumes both characters of an escape, so two backslashes followed by n
// give a backslash and an n, not a line break. A lone backslash at the end, or before another
// character, is kept.
std::string Unescaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '\\' && (next == 'n' || next == 't' || next == '\\')) {
      out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void Text::SetParseEscapeCharacters(bool parse) { SetDirtyField(parseEscapes_, parse); }

void Text::SetStyleSheet(std::shared_ptr<const TextStyleSheet> sheet) { SetDirtyField(styleSheet_, sheet); }

// Escapes are parsed before styles are expanded, so backslashes inside style definitions stay as
// they are.
std::string Text::ShownText() const {
  std::string shown = parseEscapes_ ? Unescaped(text_) : text_;
  if (richText_ && styleSheet_) shown = styleSheet_->Expand(shown);
  return shown;
}

std::string Text::Measured() const {
  const std::string shown = ShownText();
  return richText_ ? TextMetric::StripRichText(shown) : shown;
}

float Text::WrapWidth() const {
  if (horizontalOverflow_ != HorizontalWrapMode::Wrap) return 0.0f;
  const RectTransform* rt = GetRectTransform();
  return rt ? std::max(0.0f, rt->Rect().width) : 0.0f;
}

float Text::ShownFontSize() const {
  if (!bestFit_) return fontSize_;
  const RectTransform* rt = GetRectTransform();
  if (!rt) return fontSize_;
  const Engine::Rect r = rt->Rect();
  const std::string measured = Measured();
  const float wrap = WrapWidth();
  const int lo = std::min(resizeMin_, resizeMax_);
  // Tries whole sizes downwards and stops at the first that fits: with 10 and 40 it measures 40 to
  // 11 and returns 10 unmeasured. Limits given in reverse order are swapped.
  for (int size = std::max(resizeMin_, resizeMax_); size > lo; --size) {
    const glm::vec2 need = TextMetric::Measure(measured, static_cast<float>(size), lineSpacing_, wrap);
    if (need.x <= r.width + 1e-4f && need.y <= r.height + 1e-4f) return static_cast<float>(size);
  }
  return static_cast<float>(lo);
}

std::vector<std::string> Text::Lines() const { return TextMetric::Lines(Measured(), ShownFontSize(), WrapWidth()); }

std::vector<std::string> Text::VisibleLines() const {
  std::vector<std::string> lines = Lines();
  const RectTransform* rt = GetRectTransform();
  if (verticalOverflow_ == VerticalWrapMode::Overflow || !rt) return lines;
  const float lineHeight = TextMetric::kLineHeight * ShownFontSize() * lineSpacing_;
  if (lineHeight <= 0.0f) return lines;
  // At size 14 and spacing 1 a line is 16.8 high, so a height of 50 shows 2 lines. The slack keeps
  // a height of exactly 3 lines from rounding down to 2.
  const auto fit = static_cast<std::size_t>(std::max(0.0f, std::floor(rt->Rect().height / lineHeight + 1e-4f)));
  if (lines.size() > fit) lines.resize(fit);
  return lines;
}

// The text is not part of the memo's key, because SetDirtyField clears valid when it changes.
// Width and height have separate memos as they are measured at different wrap widths.
float Text::PreferredAt(MeasureMemo& memo, float wrap, bool height) const {
  if (memo.valid && memo.fontSize == fontSize_ && memo.lineSpacing == lineSpacing_ && memo.wrap == wrap)
    return memo.value;
  const glm::vec2 size = TextMetric::Measure(Measured(), fontSize_, lineSpacing_, wrap);
  memo = {true, fontSize_, lineSpacing_, wrap, height ? size.y : size.x};
  return memo.value;
}

float Text::PreferredWidth() const { return PreferredAt(preferredWidth_, 0.0f, false); }

float Text::PreferredHeight() const { return PreferredAt(preferredHeight_, WrapWidth(), true); }

}  // namespace Mirvel::Engine
