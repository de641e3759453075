// Text: a UI graphic showing a string (UTF-8) in one font size, aligned in
// its rectangle, wrapped at the rectangle's width or let run over it.
// Sizes come from TextMetric's fixed-advance measure (see there), so layout
// that depends on text is deterministic.
//
// As a layout element it asks for: preferred width = the widest line with
// no wrapping; preferred height = the lines wrapped at the current
// rectangle width (when wrapping and that width > 0) times the line height;
// minimum 0; no flexible size. With best fit, the shown size is the largest
// whole size in [resizeTextMinSize, resizeTextMaxSize] at which the text
// fits the rectangle (the minimum when none does); the preferred sizes stay
// those of fontSize. Setters of layout-relevant values mark the layout.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Graphic.h"
#include "engine/ILayoutElement.h"
#include "engine/TextAnchor.h"
#include "engine/TextStyleSheet.h"

namespace Mirvel::Engine {

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// Style flags a text is shown with; any combination (Normal: none).
enum class FontStyles : std::uint32_t {
  Normal = 0, Bold = 1, Italic = 2, Underline = 4, LowerCase = 8, UpperCase = 16, SmallCaps = 32, Strikethrough = 64,
};
constexpr FontStyles operator|(FontStyles a, FontStyles b) {
  return static_cast<FontStyles>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasStyle(FontStyles styles, FontStyles flag) {
  return (static_cast<std::uint32_t>(styles) & static_cast<std::uint32_t>(flag)) != 0;
}

class Text : public Graphic, public ILayoutElement {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text);
  float FontSize() const { return fontSize_; }
  void SetFontSize(float size);
  TextAnchor Alignment() const { return alignment_; }
  void SetAlignment(TextAnchor alignment) { alignment_ = alignment; }
  HorizontalWrapMode HorizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode VerticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode mode) { verticalOverflow_ = mode; }
  float LineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float spacing);
  bool SupportRichText() const { return richText_; }
  void SetSupportRichText(bool rich);
  // Shows a backslash followed by n or t in the text as a line break or a
  // tab (two backslashes as one); the text itself stays as it was set.
  bool ParseEscapeCharacters() const { return parseEscapes_; }
  void SetParseEscapeCharacters(bool parse);
  // Kept for the render model (themes set them); the fixed-advance measure
  // ignores them, so they never change layout. Font: an asset name, "" for
  // the default font; character spacing: extra room between characters.
  const std::string& Font() const { return font_; }
  void SetFont(std::string font) { font_ = std::move(font); }
  FontStyles FontStyle() const { return fontStyle_; }
  void SetFontStyle(FontStyles style) { fontStyle_ = style; }
  float CharacterSpacing() const { return characterSpacing_; }
  void SetCharacterSpacing(float spacing) { characterSpacing_ = spacing; }

  // The named styles its rich text may use (<style="Name">); none: style
  // tags are shown as written. Shown text: the text as displayed before tags
  // are dropped (escapes parsed, styles expanded while rich text is on).
  const std::shared_ptr<const TextStyleSheet>& StyleSheet() const { return styleSheet_; }
  void SetStyleSheet(std::shared_ptr<const TextStyleSheet> sheet);
  std::string ShownText() const;

  bool ResizeTextForBestFit() const { return bestFit_; }
  void SetResizeTextForBestFit(bool bestFit);
  int ResizeTextMinSize() const { return resizeMin_; }
  void SetResizeTextMinSize(int size);
  int ResizeTextMaxSize() const { return resizeMax_; }
  void SetResizeTextMaxSize(int size);
  // The size the text is shown at: fontSize, or the best-fit size.
  float ShownFontSize() const;

  // The lines shown in the rectangle at the shown size, all of them
  // (Lines) or those that fit its height when truncating (VisibleLines).
  std::vector<std::string> Lines() const;
  std::vector<std::string> VisibleLines() const;

  float MinWidth() const override { return 0.0f; }
  float MinHeight() const override { return 0.0f; }
  float PreferredWidth() const override;
  float PreferredHeight() const override;
  float FlexibleWidth() const override { return -1.0f; }
  float FlexibleHeight() const override { return -1.0f; }

 private:
  std::string Measured() const;  // the text without rich-text tags
  float WrapWidth() const;       // 0: no wrapping
  template <class T>
  void SetDirtyField(T& field, const T& value) {
    if (field == value) return;
    field = value;
    preferredWidth_.valid = preferredHeight_.valid = false;
    SetLayoutDirty();
  }
  // The last preferred size asked for, kept while the text and the size,
  // spacing and wrap width it was measured at stay the same (layouts ask
  // every frame).
  struct MeasureMemo {
    bool valid = false;
    float fontSize = 0.0f, lineSpacing = 0.0f, wrap = 0.0f, value = 0.0f;
  };
  float PreferredAt(MeasureMemo& memo, float wrap, bool height) const;

  std::string text_;
  float fontSize_ = 14.0f;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
  float lineSpacing_ = 1.0f;
  bool richText_ = true;
  bool bestFit_ = false;
  int resizeMin_ = 10;
  int resizeMax_ = 40;
  std::string font_;
  FontStyles fontStyle_ = FontStyles::Normal;
  float characterSpacing_ = 0.0f;
  bool parseEscapes_ = false;
  std::shared_ptr<const TextStyleSheet> styleSheet_;
  mutable MeasureMemo preferredWidth_, preferredHeight_;
};

}  // namespace Mirvel::Engine
