#include <gtest/gtest.h>

#include <string>

#include "platform/localization/Culture.h"

namespace Mirvel::Platform::Localization {
namespace {

TEST(Culture, KnowsTheLanguagesIcuHasDataFor) {
  struct Case {
    const char* code;
    bool known;
  };
  const Case cases[] = {
      {"en", true},  {"de", true},       {"de-AT", true},   {"de_DE", true}, {"ar", true},    {"en-XX", true},
      {"xx", false}, {"qaa", false},     {"tlh", false},    {"", false},     {"english", false},
      {"!!", false}, {"de-DE-x-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Culture::IsKnown(c.code), c.known) << c.code;
  EXPECT_EQ(Culture::ForLanguageCode("de_AT", "en").Name(), "de-AT");
  EXPECT_EQ(Culture::ForLanguageCode("xx", "fr-CA").Name(), "fr-CA");
  EXPECT_EQ(Culture::ForLanguageCode("not a tag", "ja").Name(), "ja");
}

TEST(Culture, FormatsShortDatesWithTheCulturesOrderAndSeparators) {
  EXPECT_EQ(Culture::ForLanguageCode("en", "en").FormatShortDate(2023, 4, 5), "4/5/2023");
  const std::string de = Culture::ForLanguageCode("de", "en").FormatShortDate(2023, 4, 5);
  EXPECT_TRUE(de == "5.4.2023" || de == "05.04.2023") << de;
  const std::string ja = Culture::ForLanguageCode("ja", "en").FormatShortDate(2023, 4, 5);
  EXPECT_EQ(ja.rfind("2023/", 0), 0u) << ja;
  EXPECT_NE(Culture::ForLanguageCode("ar", "en").FormatShortDate(2023, 4, 5), "")
      << "Arabic has date data too";
  EXPECT_EQ(Culture::ForLanguageCode("en", "en").FormatShortDate(1890, 12, 31), "12/31/1890")
      << "historic years keep all four digits";
  EXPECT_EQ(Culture::ForLanguageCode("en", "en").FormatShortDate(2023, 2, 30), "") << "no such day";
  EXPECT_EQ(Culture::ForLanguageCode("en", "en").FormatShortDate(2023, 13, 1), "");
}

TEST(Culture, FormatsNumbersWithTheCulturesSeparatorsRoundingHalvesAwayFromZero) {
  struct Case {
    const char* code;
    double value;
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"en", 1.5, "0.0", "1.5"},     {"en", 1000.0, "0.0", "1000.0"}, {"en", 0.25, "0.0", "0.3"},
      {"en", -0.25, "0.0", "-0.3"},  {"en", 12.0, "0", "12"},         {"en", 1234.5, "#,##0.00", "1,234.50"},
      {"de", 1.5, "0.0", "1,5"},     {"de", 1234.5, "#,##0.00", "1.234,50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Culture::ForLanguageCode(c.code, "en").FormatNumber(c.value, c.pattern), c.expected)
        << c.code << " " << c.value << " " << c.pattern;
}

TEST(Culture, KnowsTheWritingDirection) {
  EXPECT_TRUE(Culture::ForLanguageCode("ar", "en").IsRightToLeft());
  EXPECT_TRUE(Culture::ForLanguageCode("he", "en").IsRightToLeft());
  EXPECT_FALSE(Culture::ForLanguageCode("en", "en").IsRightToLeft());
  EXPECT_FALSE(Culture::ForLanguageCode("de", "en").IsRightToLeft());
}

}  // namespace
}  // namespace Mirvel::Platform::Localization
