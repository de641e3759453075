/*
 * Builds JSON text by appending to out_ as the caller names members, writes values and opens and
 * closes containers. Each name or value first passes through BeforeValue, which places commas and
 * line breaks from two pieces of state: levels_, one entry per open container, and afterName_.
 * Nothing checks the order of calls, so the caller must pair Begin with End and give each name a
 * value. Take hands over the text and resets the writer.
 */
#include "data/JsonTextWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Mirvel::Data {

namespace {

// Lays out the shortest scientific digits ("d.ddde±x") that to_chars gives.
std::string Layout(const char* begin, const char* end) {
  std::string_view s(begin, static_cast<std::size_t>(end - begin));
  std::string out;
  if (!s.empty() && s.front() == '-') {
    out.push_back('-');
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  const std::string_view mantissa = s.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);

  // Exponents -5 to 14 are written plainly: 1.5e+02 gives 150.0, 1.2345e+03 gives 1234.5 and
  // 1.5e-05 gives 0.000015. Others keep an exponent of at least two digits: 1e+15 gives 1E+15 and
  // 2.5e-07 gives 2.5E-07.
  if (exponent >= -5 && exponent < 15) {
    if (exponent >= 0) {
      const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, intDigits);
        out.push_back('.');
        out.append(digits, intDigits);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('E');
  out.push_back(exponent < 0 ? '-' : '+');
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) out.push_back('0');
  out += std::to_string(magnitude);
  return out;
}

// T must stay the caller's type: the shortest digits for the float 0.1 are 0.1, but widened to
// double it would need many more.
template <class T>
std::string FormatShortest(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return Layout(buffer, result.ptr);
}

template <class T>
const char* NonFiniteName(T value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// Length of the UTF-8 sequence starting at s[i] and its code point; 0 when
// the bytes there are no well-formed sequence.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Keeps the loop below from reading past the end when the text stops inside a sequence.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // `min` refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence must
  // reach. Surrogates and values above 10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendHexEscape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out.push_back(kHex[(cp >> 4) & 0xF]);
  out.push_back(kHex[cp & 0xF]);
}

}  // namespace

std::string JsonTextWriter::FormatFloat(float value) { return FormatShortest(value); }
std::string JsonTextWriter::FormatDouble(double value) { return FormatShortest(value); }

void JsonTextWriter::AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
      // Advances one byte only, so a valid character right after the bad byte is kept.
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Control characters without a short form, DEL and 0x80 to 0x9F are escaped; other
        // characters are copied as their original bytes.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
          AppendHexEscape(out, cp);
        else
          out.append(s, i, n);
    }
    i += n;
  }
  out.push_back('"');
}

void JsonTextWriter::NewLine() {
  if (!indented_) return;
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

// A value right after a name takes no comma or line break, since Name has already placed them.
// Otherwise each entry but the first in its container gets a comma.
void JsonTextWriter::BeforeValue() {
  if (afterName_) {
    afterName_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.hasEntries) out_.push_back(',');
  level.hasEntries = true;
  NewLine();
}

void JsonTextWriter::Name(std::string_view name) {
  BeforeValue();
  AppendQuoted(out_, name);
  out_ += indented_ ? ": " : ":";
  // Set after BeforeValue, which would otherwise clear it. For a second member, the comma comes
  // before the name and the value follows the colon directly.
  afterName_ = true;
}

void JsonTextWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  levels_.push_back({});
}

// Needs an open level. The level is popped before NewLine so that the brace lines up with the
// parent's indent; an empty object stays {} on one line.
void JsonTextWriter::EndObject() {
  const bool had = levels_.back().hasEntries;
  levels_.pop_back();
  if (had) NewLine();
  out_.push_back('}');
}

void JsonTextWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  levels_.push_back({});
}

void JsonTextWriter::EndArray() {
  const bool had = levels_.back().hasEntries;
  levels_.pop_back();
  if (had) NewLine();
  out_.push_back(']');
}

void JsonTextWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonTextWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonTextWriter::Int(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonTextWriter::UInt(std::uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

// JSON has no number form for NaN or the infinities, so they are written as quoted names.
void JsonTextWriter::Float(float value) {
  BeforeValue();
  if (std::isfinite(value))
    out_ += FormatFloat(value);
  else
    AppendQuoted(out_, NonFiniteName(value));
}

void JsonTextWriter::Double(double value) {
  BeforeValue();
  if (std::isfinite(value))
    out_ += FormatDouble(value);
  else
    AppendQuoted(out_, NonFiniteName(value));
}

void JsonTextWriter::String(std::string_view utf8) {
  BeforeValue();
  AppendQuoted(out_, utf8);
}

std::string JsonTextWriter::Take() {
  if (indented_) out_.push_back('\n');
  std::string text = std::move(out_);
  // A moved-from string has no specified content, so it is cleared before the writer is used
  // again.
  out_.clear();
  levels_.clear();
  afterName_ = false;
  return text;
}

}  // namespace Mirvel::Data
