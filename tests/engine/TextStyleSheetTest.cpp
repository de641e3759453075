/*
 * Checks how style tags turn into the rich text they stand for, first through a sheet's Expand
 * alone, then through a Text component that is given a sheet. Both tests use the same two-style
 * sheet, so the expected strings can be read off its opening and closing parts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/TextStyleSheet.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TextStyleSheet Sheet() {
  TextStyleSheet sheet;
  // A style is its name, the text put in for the opening tag and the text put in for its close.
  // Title's close undoes its two tags in reverse order, which keeps nested output well formed.
  sheet.styles = {{"Title", "<b><size=48>", "</size></b>"}, {"Link", "<color=#1F6FEBFF>", "</color>"}};
  return sheet;
}

TEST(TextStyleSheet, ExpandsTheStylesItNamesAndLeavesTheRestAsWritten) {
  const struct {
    const char* label;
    std::string text, shown;
  } cases[] = {
      {"quoted name", R"(<style="Title">Old town</style>)", "<b><size=48>Old town</size></b>"},
      {"bare name", "<style=Link>map</style>", "<color=#1F6FEBFF>map</color>"},
      {"nested: each close ends the innermost", R"(<style="Title">a <style="Link">b</style> c</style>)",
       "<b><size=48>a <color=#1F6FEBFF>b</color> c</size></b>"},
      {"a style the sheet lacks stays", R"(<style="Body">x</style>)", R"(<style="Body">x</style>)"},
      {"names match exactly", "<style=title>x", "<style=title>x"},
      {"a close with none open stays", "x</style>", "x</style>"},
      {"an unclosed tag stays", "<style=Title", "<style=Title"},
      {"no tags", "plain", "plain"},
  };
  const TextStyleSheet sheet = Sheet();
  for (const auto& c : cases) EXPECT_EQ(sheet.Expand(c.text), c.shown) << c.label;
}

TEST(TextStyleSheet, ATextWithASheetShowsAndMeasuresTheExpandedStyle) {
  World world;
  auto* text = world.CreateNode("t")->AddComponent<Text>();
  text->SetText(R"(<style="Title">Hi</style>)");
  EXPECT_EQ(text->ShownText(), R"(<style="Title">Hi</style>)") << "without a sheet the tags are as written";
  text->SetStyleSheet(std::make_shared<const TextStyleSheet>(Sheet()));
  EXPECT_EQ(text->ShownText(), "<b><size=48>Hi</size></b>");
  // ShownText still holds the expanded rich-text tags; Lines has them parsed away.
  EXPECT_EQ(text->Lines(), std::vector<std::string>{"Hi"}) << "the tags themselves are not shown";
  // The sheet stays set, so turning rich text off is alone enough to bring the raw string back.
  text->SetSupportRichText(false);
  EXPECT_EQ(text->ShownText(), R"(<style="Title">Hi</style>)") << "plain text knows no styles";
}

}  // namespace
}  // namespace Mirvel::Engine
