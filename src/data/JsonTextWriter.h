// JsonTextWriter: writes JSON text in exactly the layout the app's stored
// formats use, so the bytes never depend on a library's number formatting.
// The caller makes the calls in document order; the writer adds separators,
// line breaks and indentation (see Layout below).
//
// Owner: whoever writes; one writer per text, used once (Take ends it).
// Thread rules: no shared state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Data {

// Layout. Indented: two spaces per level, one member or element per line, a
// blank after each colon, "[]" and "{}" for empty containers, "\n" line ends
// (also after the last line). Compact: no blanks or line breaks.
// Strings are UTF-8; only the quotation mark, the backslash and control
// characters (U+0000-U+001F, U+007F-U+009F) are escaped; bytes that are not
// UTF-8 are written as U+FFFD, so the text always reads back. Non-finite
// numbers have no JSON form; they are written as the strings "NaN",
// "Infinity" and "-Infinity", which the database reader takes back.
class JsonTextWriter {
 public:
  explicit JsonTextWriter(bool indented = true) : indented_(indented) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next member's name; a value call must follow.
  void Name(std::string_view name);

  void Null();
  void Bool(bool value);
  void Int(std::int64_t value);
  // Whole numbers above the signed 64-bit range, digit for digit.
  void UInt(std::uint64_t value);
  void Float(float value);
  void Double(double value);
  void String(std::string_view utf8);

  // The finished text. The writer is empty afterwards.
  std::string Take();

  // The shortest decimal text that reads back to the same value, always with
  // a decimal point or an exponent. Plain notation for magnitudes from 1e-5
  // up to (not including) 1e15: "1.0", "0.1", "-2.5", "16777216.0",
  // "0.00001", "-0.0". Outside that range: the mantissa's digits, with a
  // point only when there are several, "E", a sign and at least two exponent
  // digits: "1E-07", "3.4028235E+38", "1.5E+20". For finite values only.
  static std::string FormatFloat(float value);
  static std::string FormatDouble(double value);
  // Appends `utf8` as a JSON string literal, quotes included.
  static void AppendQuoted(std::string& out, std::string_view utf8);

 private:
  void BeforeValue();
  void NewLine();

  struct Level {
    bool hasEntries = false;
  };
  bool indented_;
  bool afterName_ = false;
  std::vector<Level> levels_;
  std::string out_;
};

}  // namespace Mirvel::Data
