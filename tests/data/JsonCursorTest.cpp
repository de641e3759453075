/*
 * Holds two JSON readers against each other: the cursor and the tree parse must accept and refuse
 * the same texts and produce the same values. The first tests compare only the verdict, on
 * hand-picked edge cases and then on a sample database and a short text that are cut or altered
 * byte by byte. The last one reads whole documents with both and walks the two trees side by side.
 * No expected verdict is written down, so a mistake shared by both readers would go unnoticed
 * here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/JsonCursor.h"
#include "data/JsonTree.h"

namespace Mirvel::Data::JsonTree {
namespace {

// Opened in binary so that line ends arrive unchanged on every platform. A missing file gives an
// empty string, which is why the cut test checks for that first.
std::string Golden() {
  std::ifstream in(std::string(MIRVEL_FIXTURES_DIR) + "/database/small.json", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Both readers must agree on what is JSON: the cursor reads the database, the
// tree's parse gives the message for what the cursor refuses.
void ExpectSameVerdict(const std::string& text) {
  // The text in the message is limited to 80 characters, as some inputs are whole databases.
  EXPECT_EQ(Cursor::Accepts(text), Parse(text).value.has_value()) << "[" << text.substr(0, 80) << "]";
}

TEST(JsonCursor, AcceptsWhatTheTreeParseAccepts) {
  // One level apart, so a limit that differs by one between the readers at this depth shows up.
  const std::string deep200 = std::string(200, '[') + std::string(200, ']');
  const std::string deep201 = std::string(201, '[') + std::string(201, ']');
  const char* cases[] = {
      "", " ", "{}", "[]", "\xEF\xBB\xBF{}", "\xEF\xBB{}", "{} ", "{}x", "{},", "[1,]", "[,1]", "{\"a\":1,}",
      "{\"a\" 1}", "{a:1}", "{\"a\":1 \"b\":2}", "true", "tru", "nul", "null", "false", "falsey",
      "0", "-0", "01", "-", "-a", "1.", "1.5", ".5", "1e", "1e+", "1e-5", "1E5", "+1", "1e308", "1.7976931348623157e308",
      "1.7976931348623159e308", "1e309", "-1e309", "1e-400", "0e99999999999999999999", "18446744073709551615",
      "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
      "\"\"", "\"a\\\"b\"", "\"\\u0000\"", "\"\\u00e9\"", "\"\\ud83c\\udfa7\"", "\"\\ud800\"", "\"\\udc00\"",
      "\"\\ud800\\u0041\"", "\"\\uZZZZ\"", "\"\\x\"", "\"\\/\"", "\"tab\there\"", "\"\x7f\"", "\"\xC3\xA9\"", "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF0\x9F\x8E\xA7\"", "\"\xE2\x82\"", "\"\xFF\"", "\"open",
      "{\"a\":[1,{\"b\":null}],\"a\":2}", "[1 2]", "[\"\xE9\"]", "{\"\xE9\":1}", "{\"k\\n\":1}",
  };
  for (const char* text : cases) ExpectSameVerdict(text);
  ExpectSameVerdict(deep200);
  ExpectSameVerdict(deep201);
  // The length of 11 is given because the text holds a zero byte, at which a plain C string would
  // end.
  ExpectSameVerdict(std::string("{\"a\":\"x\0y\"}", 11));
  // Four hundred nines exceed the largest double, about 1.8e308, and contain neither a point nor
  // an exponent.
  ExpectSameVerdict("{\"a\":" + std::string(400, '9') + "}");
}

TEST(JsonCursor, AgreesOnEveryCutAndChangedByte) {
  const std::string golden = Golden();
  ASSERT_FALSE(golden.empty());
  ExpectSameVerdict(golden);
  // Samples the cuts at 0, 499, 998 and so on; the short text below is cut at each byte instead.
  for (std::size_t at = 0; at < golden.size(); at += 499) ExpectSameVerdict(golden.substr(0, at));

  // Every construct of the grammar in a short text, each byte cut and changed.
  const std::string text =
      "\xEF\xBB\xBF {\"stations\": [{\"stationID\": \"001\", \"latitude\": -48.137154, \"n\": 12, \"e\": 1.5E-7,\n"
      "\"z\": 0, \"big\": 18446744073709551615, \"t\": \"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xA7 \\u00e9\\ud83c\\udfa7\\n\\\"\",\n"
      "\"ok\": true, \"no\": false, \"none\": null, \"list\": [], \"map\": {}, \"v\": {\"x\": 1e2}}]}\n";
  // Structural characters, parts of numbers and escapes, control characters, and bytes above 0x7F
  // that break up UTF-8 sequences.
  const char replacements[] = {'"', '\\', ',', ':', '}', ']', '{', '[', '0', '1', 'e', '-', '+', '.', ' ', 'u',
                               'x', '\x01', '\x7f', '\x80', '\xC3', '\xED', '\xF4'};
  ExpectSameVerdict(text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    ExpectSameVerdict(text.substr(0, at));
    for (const char c : replacements) {
      // A fresh copy each time, so exactly one byte differs from the valid text.
      std::string changed = text;
      changed[at] = c;
      ExpectSameVerdict(changed);
    }
  }
}

bool SameTree(const Value& a, const Value& b) {
  // Equal counts are settled here, so the loops below can index both sides with one bound.
  if (a.kind != b.kind || a.count != b.count) return false;
  switch (a.kind) {
    case Value::Kind::Bool: return a.boolean == b.boolean;
    case Value::Kind::Integer: return a.integer == b.integer;
    case Value::Kind::Unsigned: return a.unsignedInteger == b.unsignedInteger;
    // Floats are compared by their text like strings, so a difference in the digits kept counts
    // even if the number would be equal.
    case Value::Kind::Float:
    case Value::Kind::String: return a.Text() == b.Text();
    case Value::Kind::Array:
      for (std::size_t i = 0; i < a.count; ++i)
        if (!SameTree(a.Items()[i], b.Items()[i])) return false;
      return true;
    case Value::Kind::Object:
      // Members are compared by position, so order matters and a repeated name such as "x" twice
      // must be kept twice by both readers.
      for (std::size_t i = 0; i < a.count; ++i)
        if (a.Members()[i].name != b.Members()[i].name || !SameTree(a.Members()[i].value, b.Members()[i].value))
          return false;
      return true;
    case Value::Kind::Null: return true;
  }
  // Reached only if the kind holds a value outside the enumeration.
  return false;
}

TEST(JsonCursor, ReadsTheValuesTheTreeParseReads) {
  const std::string texts[] = {
      Golden(),
      R"({"n": [0, -0, 7, -7, 18446744073709551615, 18446744073709551616, -9223372036854775808,
               -9223372036854775809, 1.50, 2e3, -0.0], "s": ["", "plain", "a\"b\\c\/d\b\f\n\r\t", "\u00e9\ud83c\udfa7",
               "Grüß"], "d": {"x": 1, "x": 2}, "e": {}, "a": [], "l": [true, false, null], "\u0041": 1})",
  };
  for (const std::string& text : texts) {
    const ParseResult tree = Parse(text);
    // Both texts must be valid, or the comparison would have no tree to read.
    ASSERT_TRUE(tree.value) << tree.error;
    Storage storage;
    Cursor cursor(text);
    Value value;
    ASSERT_TRUE(cursor.Read(storage, value));
    ASSERT_TRUE(cursor.Finish());
    EXPECT_TRUE(SameTree(*tree.value, value)) << text.substr(0, 80);
  }
}

}  // namespace
}  // namespace Mirvel::Data::JsonTree
