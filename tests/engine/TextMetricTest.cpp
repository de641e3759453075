/*
 * Checks text measuring by itself in TextMetric and then as the Text component uses it. Widths
 * come from fixed advances per code point and heights from the number of lines, so the expected
 * values can be worked out by hand without a font. The component adds its rectangle, overflow
 * modes, rich text and best fit on top of the same measures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/TextMetric.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Lines = std::vector<std::string>;

TEST(TextMetric, MeasuresFixedAdvancesAndWrapsAtSpaces) {
  // A narrow character is half the font size wide, a wide one the full size, and a line is 1.2
  // times the size high. "Hello" at 20 is 5 x 10 = 50 by 24. A wrap width of 0 means no wrapping.
  // At size 10, "ab cd" is exactly 25 and stays on a line of 25, while a line of 22 holds four
  // letters (20) but not five (25). The width is that of the widest line, and the space at a wrap
  // is dropped.
  const struct {
    const char* label;
    std::string text;
    float fontSize, wrapWidth;
    Lines lines;
    float width, height;
  } cases[] = {
      {"one word", "Hello", 20, 0, {"Hello"}, 50, 24},
      {"no wrap without a width", "Hello world", 20, 0, {"Hello world"}, 110, 24},
      {"wraps at the space", "Hello world", 20, 60, {"Hello", "world"}, 50, 48},
      {"a line that just fits stays", "ab cd ef", 10, 25, {"ab cd", "ef"}, 25, 24},
      {"a word wider than the line breaks", "abcdefghij", 10, 22, {"abcd", "efgh", "ij"}, 20, 36},
      {"explicit breaks always break", "one\ntwo\n", 10, 0, {"one", "two", ""}, 15, 36},
      {"wide code points take a full em", "日本語", 10, 0, {"日本語"}, 30, 12},
      {"wide text wraps between code points", "日本語です", 10, 25, {"日本", "語で", "す"}, 20, 36},
      {"two-byte letters count once", "héllo", 10, 0, {"héllo"}, 25, 12},
      {"combining marks take no room", "e\xCC\x81", 10, 0, {"e\xCC\x81"}, 5, 12},
      {"an emoji is wide", "\xF0\x9F\x98\x80!", 10, 0, {"\xF0\x9F\x98\x80!"}, 15, 12},
      {"an invalid byte is one replacement", "a\xFF" "b", 10, 0, {"a\xEF\xBF\xBD" "b"}, 15, 12},
      {"a cut-off sequence is one replacement", "a\xE6\x97", 10, 0, {"a\xEF\xBF\xBD\xEF\xBF\xBD"}, 15, 12},
      {"empty text has no lines", "", 10, 100, {}, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextMetric::Lines(c.text, c.fontSize, c.wrapWidth), c.lines) << c.label;
    // Measured from the same input as the lines above, so wrapping and size cannot drift apart
    // unnoticed. The third argument is a line spacing of 1.
    const glm::vec2 size = TextMetric::Measure(c.text, c.fontSize, 1.0f, c.wrapWidth);
    EXPECT_FLOAT_EQ(size.x, c.width) << c.label;
    EXPECT_FLOAT_EQ(size.y, c.height) << c.label;
  }
}

TEST(TextMetric, RichTextTagsTakeNoRoomButOtherAngleBracketsDo) {
  EXPECT_EQ(TextMetric::StripRichText("<b>Hi</b> <color=#ff0000>you</color><size=40>!</size>"), "Hi you!");
  // Known tags are removed by name: <bold> is not one of them and stays, as does a lone angle
  // bracket.
  EXPECT_EQ(TextMetric::StripRichText("a < b <bold> <i>x</i>"), "a < b <bold> x");
}

// The member order matters, as each initializer uses the ones before it: the node needs the world,
// and the rectangle can be fetched once adding the Text has brought it along.
struct TextFixture {
  World world;
  Node* node = world.CreateNode("label");
  Text* text = node->AddComponent<Text>();
  RectTransform* rt = node->GetComponent<RectTransform>();
};

TEST(Text, PreferredWidthIgnoresTheRectangleAndPreferredHeightWrapsAtItsWidth) {
  TextFixture f;
  ASSERT_NE(f.rt, nullptr) << "a graphic brings its rectangle";
  f.text->SetFontSize(20);
  f.text->SetText("Hello big world");
  f.rt->SetSizeDelta({100, 10});
  // Fifteen characters at 10 each, although the rectangle is 100 wide. For the height, "Hello big"
  // takes 90 and fits, and the third word would make 150, so there are two lines of 24.
  EXPECT_FLOAT_EQ(f.text->PreferredWidth(), 150);
  EXPECT_FLOAT_EQ(f.text->PreferredHeight(), 48) << "\"Hello big\" and \"world\"";
  f.text->SetLineSpacing(1.5f);
  // Spacing multiplies the line height: 2 x 24 x 1.5 = 72, and later 36 for the single line.
  EXPECT_FLOAT_EQ(f.text->PreferredHeight(), 72);
  f.text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
  EXPECT_FLOAT_EQ(f.text->PreferredHeight(), 36) << "one line when it may run over";
  f.text->SetSupportRichText(true);
  f.text->SetText("<b>Hello</b>");
  EXPECT_FLOAT_EQ(f.text->PreferredWidth(), 50);
  f.text->SetSupportRichText(false);
  // With rich text off the tags count as ordinary characters: 12 x 10 = 120.
  EXPECT_FLOAT_EQ(f.text->PreferredWidth(), 120);
}

TEST(Text, VisibleLinesAreThoseThatFitTheHeightWhenTruncating) {
  TextFixture f;
  f.text->SetFontSize(10);
  f.text->SetText("aa bb cc dd");
  // Each two-letter word fills the width of 10, so there are four lines. Two take 24 of the 30
  // available and a third would need 36. Lines() still reports all four.
  f.rt->SetSizeDelta({10, 30});  // two lines of 12
  EXPECT_EQ(f.text->Lines(), (Lines{"aa", "bb", "cc", "dd"}));
  EXPECT_EQ(f.text->VisibleLines(), (Lines{"aa", "bb"}));
  f.text->SetVerticalOverflow(VerticalWrapMode::Overflow);
  EXPECT_EQ(f.text->VisibleLines().size(), 4u);
}

TEST(Text, BestFitTakesTheLargestWholeSizeThatFitsWithinItsBounds) {
  TextFixture f;
  f.text->SetText("abcd");
  f.text->SetFontSize(14);
  f.text->SetResizeTextMinSize(10);
  f.text->SetResizeTextMaxSize(40);
  // Four letters are twice the font size wide. In 60 x 40, size 31 would need 62, wrap, and then
  // be 74.4 high, so 30 is the largest that fits. In 10 x 10 even the minimum of 10 needs a width
  // of 20, and it is used regardless.
  const struct {
    glm::vec2 rect;
    float shown;
  } cases[] = {
      {{100, 100}, 40},  // capped by the maximum
      {{60, 40}, 30},    // 4 x 0.5 x 30 = 60 wide; larger sizes wrap into two lines
      {{100, 30}, 25},   // 1.2 x 25 = 30 high
      {{10, 10}, 10},    // nothing fits: the minimum
  };
  EXPECT_EQ(f.text->ShownFontSize(), 14) << "without best fit";
  f.text->SetResizeTextForBestFit(true);
  for (const auto& c : cases) {
    f.rt->SetSizeDelta(c.rect);
    EXPECT_EQ(f.text->ShownFontSize(), c.shown) << c.rect.x << " x " << c.rect.y;
  }
  // 4 x 0.5 x 14 = 28, although the text is shown at size 10 in the last rectangle. Layout based
  // on preferred sizes therefore does not depend on the fitted size.
  EXPECT_FLOAT_EQ(f.text->PreferredWidth(), 28) << "preferred sizes stay those of the font size";
}

}  // namespace
}  // namespace Mirvel::Engine
