/*
 * Checks how log text is built from a format string and a list of arguments. Each table row is
 * formatted and compared with the text expected, and none of the broken formats may throw. The
 * last test goes through the Logger, where the result gets a time stamp and becomes a line of the
 * log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LogFakes.h"
#include "engine/World.h"
#include "frame/LogFormat.h"
#include "frame/Logger.h"

namespace Mirvel::General {
namespace {

struct Case {
  const char* format;
  std::vector<LogArg> args;
  const char* expected;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NO_THROW(out = FormatLogText(c.format, c.args)) << c.format;
    EXPECT_EQ(out, c.expected) << "format: " << c.format;
  }
}

// Arguments are picked by index, so one may be used twice or not at all; a null prints as nothing,
// and the largest and smallest 64-bit integers keep every digit.
TEST(LogFormat, ReplacesPlaceholdersByIndex) {
  ExpectAll({
      {"Signed in as {0}", {"guide@example.org"}, "Signed in as guide@example.org"},
      {"{1} before {0}, {0} again", {"a", "b"}, "b before a, a again"},
      {"{0}{1}{2}", {1, -2, 3.5}, "1-23.5"},
      {"flag {0}, {1}", {true, false}, "flag True, False"},
      {"none: [{0}]", {nullptr}, "none: []"},
      {"char {0}", {'x'}, "char x"},
      {"{0} {1}", {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min()},
       "18446744073709551615 -9223372036854775808"},
      {"{0} {1}", {0.1, 1e20}, "0.1 1e+20"},
      {"no placeholders", {"unused"}, "no placeholders"},
      {"", {}, ""},
  });
}

TEST(LogFormat, EscapedBracesWriteOneBrace) {
  ExpectAll({
      {"{{0}}", {"x"}, "{0}"},
      {"{{{0}}}", {"x"}, "{x}"},
      {"json {{\"id\":{0}}}", {5}, "json {\"id\":5}"},
  });
}

// A brace pair that can't be resolved is copied as it stands and scanning goes on inside it: in
// {0:{1}} the outer part stays text, {1} becomes b, and the result is {0:b}.
TEST(LogFormat, StrayBracesAndMissingArgumentsStayAsText) {
  ExpectAll({
      {"{", {}, "{"},
      {"}", {}, "}"},
      {"}{", {"a"}, "}{"},
      {"open {0", {"a"}, "open {0"},
      {"{x}", {"a"}, "{x}"},
      {"{}", {"a"}, "{}"},
      {"{-1}", {"a"}, "{-1}"},
      {"{ 0}", {"a"}, "{ 0}"},
      {"{5}", {"a", "b"}, "{5}"},
      {"{0} and {1}", {"only"}, "only and {1}"},
      {"{1:000} kept whole", {"a"}, "{1:000} kept whole"},
      {"{0,}", {"a"}, "{0,}"},
      {"{0:{1}}", {"a", "b"}, "{0:b}"},
      {"{0,99999}", {"a"}, "{0,99999}"},
      {"{99999999999999999999}", {"a"}, "{99999999999999999999}"},
      {"tail }", {}, "tail }"},
  });
}

// Zero counts are minimum widths, so 1234 under 000 stays whole; the sign comes on top. A value
// that rounds to zero loses its minus: -0.001 gives 0.00. Formats that do not fit the argument,
// such as D3 on 1.5, are ignored.
TEST(LogFormat, AlignmentAndNumberFormats) {
  ExpectAll({
      {"[{0,5}]", {"ab"}, "[   ab]"},
      {"[{0,-5}]", {"ab"}, "[ab   ]"},
      {"[{0,1}]", {"longer"}, "[longer]"},
      {"#{0:000}", {7}, "#007"},
      {"#{0:000}", {1234}, "#1234"},
      {"#{0:000}", {-7}, "#-007"},
      {"{0:D4}", {42}, "0042"},
      {"{0:d}", {42}, "42"},
      {"{0:F2}", {3.14159}, "3.14"},
      {"{0:F}", {2.0}, "2.00"},
      {"{0:F1}", {7}, "7.0"},
      {"{0:0.00}", {-0.001}, "0.00"},
      {"{0:000.0}", {3.26}, "003.3"},
      {"{0,6:000}", {5}, "   005"},
      {"{0:000}", {"text"}, "text"},
      {"{0:D3}", {1.5}, "1.5"},
      {"{0:X}", {255}, "255"},
      {"{0:}", {9}, "9"},
  });
}

TEST(LogFormat, FormatToUIRecordsTheFormattedLineAndNeverThrows) {
  Engine::World world;
  Testing::OpenTheLog();
  Logger::LogFormatToUI(Logger::LogType::Logic, "Uploaded {0} of {1} files", {3, 4});
  Logger::LogFormatToUI(Logger::LogType::Logic, "Broken {0} {");
  const auto lines = Logger::Lines(Logger::LogType::Logic);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[00:00:00] Uploaded 3 of 4 files");
  EXPECT_EQ(lines[1], "[00:00:00] Broken {0} {");
}

}  // namespace
}  // namespace Mirvel::General
