/*
 * Converts between Unix milliseconds and the text of a database timestamp. Format clamps the
 * moment, has Engine::Clock split it into fields and prints them. Parse walks the text with one
 * cursor that the helpers Digits and Expect move forward, checks the field ranges, and turns the
 * fields back into milliseconds less the zone offset. A text must be consumed to its end, or it is
 * refused.
 */
#include "data/DatabaseTimestamp.h"

#include <algorithm>
#include <cstdio>

#include "engine/Clock.h"

namespace Mirvel::Data::DatabaseTimestamp {

namespace {

// 9999-12-31T23:59:59.999Z.
constexpr std::int64_t kLatestUnixMillis = 253402300799999LL;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; Parse tests the month earlier in the same
// condition, so the short circuit keeps a bad one out.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The cursor moves after all digits have passed, so a failed read leaves pos where it was,
  // though value may hold a partial number.
  pos += count;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string Format(std::int64_t unixMillisUtc) {
  const std::int64_t clamped = std::clamp(unixMillisUtc, kEarliestUnixMillis, kLatestUnixMillis);
  const Engine::DateTime t = Engine::Clock::FromUnixMillis(clamped);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::optional<std::int64_t> Parse(std::string_view text) {
  Engine::DateTime t;
  std::size_t pos = 0;
  if (!Digits(text, pos, 4, t.year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, t.month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, t.day))
    return std::nullopt;
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month))
    return std::nullopt;
  std::int64_t offsetMinutes = 0;
  if (pos < text.size()) {
    const char dateTimeSeparator = text[pos];
    if (dateTimeSeparator != 'T' && dateTimeSeparator != ' ') return std::nullopt;
    ++pos;
    // The dashed form ("T" only) separates the time with "-", the universal forms with ":".
    const char separator = pos + 2 < text.size() ? text[pos + 2] : ':';
    // In "2024-03-05T14-07-09Z" pos is now 11 and text[13] is "-", which selects the dashed form.
    // A text too short to have that character falls back to ":" and fails in the reads below.
    if (separator != ':' && !(separator == '-' && dateTimeSeparator == 'T')) return std::nullopt;
    if (!Digits(text, pos, 2, t.hour) || !Expect(text, pos, separator) || !Digits(text, pos, 2, t.minute) ||
        !Expect(text, pos, separator) || !Digits(text, pos, 2, t.second))
      return std::nullopt;
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    if (separator == '-') {
      if (!Expect(text, pos, 'Z') || pos != text.size()) return std::nullopt;
    } else {
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int scale = 100;
        const std::size_t first = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          // ".5" gives 500 ms. For ".1234" the digits add 100, 20 and 3, then scale reaches 0 and
          // further digits add nothing, so the fraction is cut, not rounded.
          t.millisecond += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == first) return std::nullopt;
      }
      if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
      } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int hours = 0;
        int minutes = 0;
        if (!Digits(text, pos, 2, hours) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minutes) || hours > 14 ||
            minutes > 59)
          return std::nullopt;
        offsetMinutes = sign * (hours * 60 + minutes);
      }
      if (pos != text.size()) return std::nullopt;
    }
  }
  // The fields are local to the offset, so it is subtracted: 14:07:09+02:00 has offsetMinutes 120
  // and names 12:07:09 UTC.
  return Engine::Clock::ToUnixMillis(t) - offsetMinutes * 60000;
}

}  // namespace Mirvel::Data::DatabaseTimestamp
