/*
 * Checks the two depth limits for nested JSON and XML text, and the cleaning that keeps control
 * characters out of log lines. The depth tests walk tables that pair a text with a limit and the
 * expected answer, and Deep builds texts at or past a given depth. The last test calls
 * PrintableText directly and then sees the same cleaning at work in what ConsoleLog stores.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/InputNesting.h"
#include "engine/Log.h"

namespace Mirvel::Engine {
namespace {

// The opens come first and then the closes, so the greatest depth equals levels: Deep("[", "]", 3)
// gives "[[[]]]".
std::string Deep(const std::string& open, const std::string& close, int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(InputNesting, JsonDepthCountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  } cases[] = {
      {"", 1, true},
      {"42", 0, true},
      {"[]", 1, true},
      {"[[]]", 1, false},
      {R"({"a":[{"b":1}]})", 3, true},
      {R"({"a":[{"b":1}]})", 2, false},
      {R"(["[[[[", "\"[[[["])", 1, true},   // brackets in strings, an escaped quote
      {R"(["\\", [[]]])", 2, false},         // an escaped backslash ends no string
      {"]]]]][[", 2, true},                  // stray closers give no credit
      {"]]]]][[[", 2, false},
      {Deep("[", "]", kMaxInputNesting), kMaxInputNesting, true},
      {Deep("[", "]", kMaxInputNesting + 1), kMaxInputNesting, false},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonNestingWithin(c.text, c.limit), c.within) << c.text;
  // The CMS list answer that once overflowed the stack.
  EXPECT_FALSE(JsonNestingWithin(R"({"data":[)" + Deep("[", "]", 60000) + "]}"));
}

// A self-closing tag adds no level: <c/> inside a and b passes a limit of 2, while <c></c> there
// makes a third level. A '>' inside a quoted attribute does not end its tag.
TEST(InputNesting, XmlDepthCountsOpenElements) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  } cases[] = {
      {"<a/>", 0, true},
      {"<a></a>", 1, true},
      {"<a><b></b></a>", 1, false},
      {"<?xml version=\"1.0\"?><a><b/><c x='>' y=\"/>\"/></a>", 1, true},
      {"<a><!-- <b><c> --><![CDATA[<d><e>]]></a>", 1, true},
      {"<!DOCTYPE a><a><b><c/></b></a>", 2, true},
      {"<a><b><c></c></b></a>", 2, false},
      {"<a><b></b><b></b><b></b></a>", 2, true},
      {Deep("<d:prop>", "</d:prop>", kMaxInputNesting + 1), kMaxInputNesting, false},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlNestingWithin(c.text, c.limit), c.within) << c.text;
  EXPECT_EQ(NestingRefusal(7), "the text is nested deeper than 7 levels");
}

TEST(InputNesting, LogLinesCarryNoControlCharacters) {
  EXPECT_EQ(PrintableText("key\n\x1b[2Jx\t\x7f"), "key??[2Jx??");
  ConsoleLog log;
  log.Write(LogLevel::Warning, "location \"a\nerror: forged\x1b[31m\"");
  // Stops the test here on a wrong count, since the next line reads the first entry.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "location \"a?error: forged?[31m\"");
  EXPECT_EQ(PrintableText("Grüße"), "Grüße");  // UTF-8 stays
}

}  // namespace
}  // namespace Mirvel::Engine
