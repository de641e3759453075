/*
 * Gives the theme reader a value nested 60000 arrays deep and expects it to be refused with a
 * single issue that names the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ThemeFile.h"

namespace Mirvel::UI {
namespace {

TEST(ThemeFile, AThemeNestedTooDeeplyIsRefusedWithTheReason) {
  ThemeConfiguration theme;
  std::vector<General::ConfigIssue> issues;
  // The brackets balance, so the depth is the only thing wrong with the text.
  const std::string deep = R"({"colors":)" + std::string(60000, '[') + std::string(60000, ']') + "}";
  EXPECT_EQ(ThemeFile::ReadText(deep, "deep.theme.json", theme, issues), ThemeReadResult::MalformedJson);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_NE(issues[0].text.find("nested deeper than"), std::string::npos) << issues[0].text;
}

}  // namespace
}  // namespace Mirvel::UI
