/*
 * Checks the text that the JSON writer produces, first its number and string formatting through
 * static functions and then whole documents built by calls in sequence. Numbers are tested with
 * fixed examples and with random floats that must survive a round trip. The layout test sends the
 * same calls to an indenting and a compact writer, so only the white space may differ.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "data/JsonTextWriter.h"

namespace Mirvel::Data {
namespace {

TEST(JsonTextWriter, FloatsAreShortestWithAPointOrAnExponent) {
  // Plain digits are used from 0.00001 up to below 1E+15 and an exponent outside that range, with
  // a sign and at least two digits. Whole numbers get ".0", and negative zero keeps its sign.
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},
      {1.0f, "1.0"},
      {-2.5f, "-2.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.333f, "0.333"},
      {16777216.0f, "16777216.0"},
      {16777217.0f, "16777216.0"},  // not a float: rounds to its neighbour
      {123456.79f, "123456.79"},
      {0.00001f, "0.00001"},
      {0.000012345f, "0.000012345"},
      {1e-6f, "1E-06"},
      {1e-7f, "1E-07"},
      {-1.5e-9f, "-1.5E-09"},
      {1e14f, "100000000000000.0"},
      {1e15f, "1E+15"},
      {1.5e20f, "1.5E+20"},
      {3.4028235e38f, "3.4028235E+38"},
      {FLT_MIN, "1.1754944E-38"},
      {std::numeric_limits<float>::denorm_min(), "1E-45"},
      {7.038531e-26f, "7.038531E-26"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(JsonTextWriter::FormatFloat(value), text) << text;
}

TEST(JsonTextWriter, DoublesFollowTheSameLayout) {
  // The limits are those of the float texts: 123456789012345.0 stays plain, while one more digit
  // reaches 1E+15 and switches to an exponent. Three-digit exponents are written in full.
  const std::pair<double, const char*> cases[] = {
      {48.137154, "48.137154"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {-33.8688, "-33.8688"},
      {1e-5, "0.00001"},
      {1e300, "1E+300"},
      {5e-324, "5E-324"},
      {123456789012345.0, "123456789012345.0"},
      {1234567890123456.0, "1.234567890123456E+15"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(JsonTextWriter::FormatDouble(value), text) << text;
}

// Every finite float reads back bit for bit from its text, and the text is
// a JSON number with a point or an exponent.
TEST(JsonTextWriter, FloatTextsReadBackToTheSameBits) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(20240305);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Random bits also hit NaN and the infinities, which have no JSON number form; the layout test
    // covers those.
    if (!std::isfinite(value)) continue;
    const std::string text = JsonTextWriter::FormatFloat(value);
    ASSERT_NE(text.find_first_of(".E"), std::string::npos) << text;
    float back = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    // Parsing stops at the first character that does not fit, so the end is checked to make sure
    // that the whole text was read.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    std::uint32_t backBits;
    std::memcpy(&backBits, &back, sizeof back);
    // Bits are compared because 0.0 == -0.0 holds, and a lost sign would pass an ordinary
    // comparison.
    ASSERT_EQ(backBits, bits) << text;
  }
}

std::string Quoted(std::string_view s) {
  std::string out;
  JsonTextWriter::AppendQuoted(out, s);
  return out;
}

TEST(JsonTextWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\path", R"("C:\\path")"},
      {"a/b", "\"a/b\""},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"del\x7f", R"("del\u007f")"},
      {"next\xC2\x85line", R"("next\u0085line")"},
      {"Grüß 日本語 🎧 \xE2\x80\xA8", "\"Grüß 日本語 🎧 \xE2\x80\xA8\""},
      // Not UTF-8: each offending byte becomes U+FFFD, so the text still reads.
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"cut\xE6\x97", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong\xC0\x80", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Quoted(in), out) << out;
}

TEST(JsonTextWriter, IndentedAndCompactLayouts) {
  // Covers a nested object, empty containers inside an array, null, and two values that JSON
  // numbers cannot express.
  auto write = [](JsonTextWriter& w) {
    w.BeginObject();
    w.Name("a");
    w.BeginArray();
    w.Int(1);
    w.BeginObject();
    w.EndObject();
    w.BeginArray();
    w.EndArray();
    w.EndArray();
    w.Name("b");
    w.BeginObject();
    w.Name("c");
    w.Null();
    w.Name("d");
    // Not-a-number and the infinities become quoted words, which keeps the document valid JSON.
    w.Float(std::numeric_limits<float>::quiet_NaN());
    w.Name("e");
    w.Double(-std::numeric_limits<double>::infinity());
    w.EndObject();
    w.EndObject();
  };
  JsonTextWriter indented;
  write(indented);
  // Two spaces per level, empty containers on one line, and a line break at the very end.
  EXPECT_EQ(indented.Take(),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": null,\n"
            "    \"d\": \"NaN\",\n"
            "    \"e\": \"-Infinity\"\n"
            "  }\n"
            "}\n");
  // Passing false removes the indentation, the space after the colon and the final line break.
  JsonTextWriter compact(false);
  write(compact);
  EXPECT_EQ(compact.Take(), R"({"a":[1,{},[]],"b":{"c":null,"d":"NaN","e":"-Infinity"}})");
}

}  // namespace
}  // namespace Mirvel::Data
