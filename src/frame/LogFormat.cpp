/*
 * Expands "{0}"-style templates in one left-to-right pass. FormatLogText copies plain characters,
 * hands an opening brace to ParsePlaceholder and asks the chosen LogArg for its text under the
 * parsed code; alignment is applied last, so it measures the formatted text. Bad input falls back
 * instead of failing: a malformed placeholder stays as text, and an unusable code gives the
 * argument's default text. The helpers share no state, but a parsed format is a view into the
 * caller's template and is valid only as long as that is.
 */
#include "frame/LogFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace Mirvel::General {

namespace {

// Bounds that keep a hostile or mistyped format from asking for huge output.
constexpr std::size_t kMaxIndexDigits = 9;
constexpr int kMaxAlignment = 1000;
constexpr int kMaxDigits = 100;

std::string ShortestDouble(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Without a precision, to_chars writes the shortest text that reads back as the same double, at
  // most 24 characters, so this buffer has room to spare.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string FixedDouble(double v, int decimals) {
  if (!std::isfinite(v)) return ShortestDouble(v);
  // The largest double has 309 integer digits; with a sign, a point and 100 decimals (kMaxDigits)
  // that makes 411 characters, which still fit.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return ShortestDouble(v);
  std::string s(buf, end);
  // "-0.00" reads as a negative amount that is not there.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Pads the digits after an optional leading '-' with zeros to `width` digits.
std::string PadIntegerPart(std::string s, int width) {
  const std::size_t signLen = (!s.empty() && s.front() == '-') ? 1 : 0;
  const std::size_t dot = s.find('.');
  // Only digits before the point count: "-7.5" at width 3 has one, so two zeros go in after the
  // sign and give "-007.5".
  const std::size_t intLen = (dot == std::string::npos ? s.size() : dot) - signLen;
  if (static_cast<int>(intLen) < width) s.insert(signLen, static_cast<std::size_t>(width) - intLen, '0');
  return s;
}

std::optional<int> ParseCount(std::string_view digits) {
  // Three digits at most, so n cannot overflow below. An empty count also gives nullopt; Text
  // tells a bare "F" from a bad "F1x" by the length of the code.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > kMaxDigits) return std::nullopt;
  return n;
}

// A zero pattern: one or more '0', optionally "." and one or more '0'.
bool ParseZeroPattern(std::string_view f, int& intDigits, int& decimals) {
  const std::size_t dot = f.find('.');
  const std::string_view whole = f.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : f.substr(dot + 1);
  if (whole.empty() || whole.find_first_not_of('0') != std::string_view::npos) return false;
  if (dot != std::string_view::npos && (frac.empty() || frac.find_first_not_of('0') != std::string_view::npos))
    return false;
  // Keeps the casts and FixedDouble's buffer in range. The outputs are written only on success, so
  // a rejected pattern leaves the caller's values alone.
  if (whole.size() > kMaxDigits || frac.size() > kMaxDigits) return false;
  intDigits = static_cast<int>(whole.size());
  decimals = static_cast<int>(frac.size());
  return true;
}

// The index is not checked against the number of arguments here; FormatLogText does that. The sign
// of alignment tells which side is padded.
struct Placeholder {
  std::size_t index = 0;
  int alignment = 0;
  std::string_view format;
  std::size_t end = 0;  // one past the closing brace
};

// Parses "{index[,alignment][:format]}" starting at the opening brace.
std::optional<Placeholder> ParsePlaceholder(std::string_view f, std::size_t open) {
  Placeholder p;
  std::size_t i = open + 1;
  const std::size_t digitsStart = i;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    // Nine digits reach at most 999999999, which fits even a 32-bit size_t; a tenth rejects the
    // placeholder.
    if (i - digitsStart >= kMaxIndexDigits) return std::nullopt;
    p.index = p.index * 10 + static_cast<std::size_t>(f[i] - '0');
    ++i;
  }
  // Past this test f[i] exists, which the reads of ',' , ':' and '}' below rely on.
  if (i == digitsStart || i >= f.size()) return std::nullopt;
  if (f[i] == ',') {
    ++i;
    bool negative = false;
    if (i < f.size() && f[i] == '-') {
      negative = true;
      ++i;
    }
    const std::size_t alignStart = i;
    int width = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      width = width * 10 + (f[i] - '0');
      // Tested after each digit, so width never passes 10009 and cannot overflow, however many
      // digits follow.
      if (width > kMaxAlignment) return std::nullopt;
      ++i;
    }
    if (i == alignStart || i >= f.size()) return std::nullopt;
    p.alignment = negative ? -width : width;
  }
  if (f[i] == ':') {
    const std::size_t formatStart = ++i;
    while (i < f.size() && f[i] != '}' && f[i] != '{') ++i;
    // An inner '{' ends the attempt, so in "{0:a{1}" the first brace becomes plain text and "{1}"
    // is still filled in.
    if (i >= f.size() || f[i] != '}') return std::nullopt;
    p.format = f.substr(formatStart, i - formatStart);
  }
  if (f[i] != '}') return std::nullopt;
  p.end = i + 1;
  return p;
}

}  // namespace

std::string LogArg::Text() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return std::to_string(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&value_)) return std::to_string(*u);
  return ShortestDouble(std::get<double>(value_));
}

std::string LogArg::Text(std::string_view format) const {
  if (format.empty() || std::holds_alternative<std::string>(value_)) return Text();
  const bool integer = !std::holds_alternative<double>(value_);
  const char kind = format.front();
  int intDigits = 0;
  int decimals = 0;
  if (kind == 'D' || kind == 'd') {
    const auto n = ParseCount(format.substr(1));
    if (!n && format.size() > 1) return Text();
    if (!integer) return Text();  // "D" is for integers only
    // The sign is not counted as a digit: "D3" turns -7 into "-007". A bare "D" pads to width 0,
    // which changes nothing.
    return PadIntegerPart(Text(), n.value_or(0));
  }
  if (kind == 'F' || kind == 'f') {
    const auto n = ParseCount(format.substr(1));
    if (!n && format.size() > 1) return Text();
    decimals = n.value_or(2);
    intDigits = 1;
  } else if (!ParseZeroPattern(format, intDigits, decimals)) {
    return Text();
  }
  // Integers stay out of double here, so values above 2^53 keep their exact digits; only codes
  // with decimals convert them.
  if (integer && decimals == 0) return PadIntegerPart(Text(), intDigits);
  double v = 0;
  if (const auto* i = std::get_if<std::int64_t>(&value_))
    v = static_cast<double>(*i);
  else if (const auto* u = std::get_if<std::uint64_t>(&value_))
    v = static_cast<double>(*u);
  else
    v = std::get<double>(value_);
  return PadIntegerPart(FixedDouble(v, decimals), intDigits);
}

std::string FormatLogText(std::string_view format, std::span<const LogArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    // Doubled braces are tested before placeholders, so "{{0}}" comes out as "{0}" and is not
    // replaced by an argument.
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      i += 2;
    } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out += '}';
      i += 2;
    } else if (c == '{') {
      const auto p = ParsePlaceholder(format, i);
      if (!p) {
        out += '{';  // not a placeholder: the brace is plain text
        ++i;
      } else if (p->index >= args.size()) {
        out.append(format.substr(i, p->end - i));  // no such argument: keep the placeholder visible
        i = p->end;
      } else {
        std::string text = args[p->index].Text(p->format);
        // Width is a minimum counted in bytes and longer text is not cut: "{0,5}" puts three
        // spaces before "42", "{0,-5}" puts them after.
        const std::size_t width = static_cast<std::size_t>(p->alignment < 0 ? -p->alignment : p->alignment);
        if (text.size() < width) {
          if (p->alignment > 0)
            text.insert(0, width - text.size(), ' ');
          else
            text.append(width - text.size(), ' ');
        }
        out += text;
        i = p->end;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace Mirvel::General
