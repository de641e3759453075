/*
 * Turns a year/month/day text into a checked calendar date and rewrites it through ICU in a
 * culture's short form. FormatForDisplay runs Parse first and falls back to its input text when
 * parsing or a checked ICU step fails. Parse works on a trimmed view that ReadPart eats from the
 * front, so the parts must be read in the order year, month, day. No state is kept between calls.
 */
#include "data/RecordDates.h"

#include <charconv>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Mirvel::Data::RecordDates {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads 1..maxDigits digits and the separator after them (none at the end).
bool ReadPart(std::string_view& s, int minDigits, int maxDigits, int& value, char separator) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  // The scan takes the whole run of digits, so an overlong part is refused, not split: "20235" as
  // a year gives n = 5, above 4. The limit also keeps the value far inside int, which is why the
  // result of from_chars goes unchecked.
  if (n < static_cast<std::size_t>(minDigits) || n > static_cast<std::size_t>(maxDigits)) return false;
  std::from_chars(s.data(), s.data() + n, value);
  s.remove_prefix(n);
  // A '\0' separator marks the last part, where leftover text such as the "x" in "5x" is a
  // failure.
  if (separator == '\0') return s.empty();
  if (s.empty() || s.front() != separator) return false;
  s.remove_prefix(1);
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs m in 1..12, since it indexes the table.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The culture's short-date pattern with its year widened to four digits,
// as the visitor-facing dates have always been shown.
icu::UnicodeString WidenYear(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern.charAt(i);
    // Quotes enclose literal text in an ICU pattern, and a y inside them must stay as it is. A
    // doubled quote flips the flag twice and so leaves it unchanged.
    if (c == u'\'') {
      quoted = !quoted;
      out.append(c);
      ++i;
      continue;
    }
    if (!quoted && c == u'y') {
      while (i < pattern.length() && pattern.charAt(i) == u'y') ++i;
      // A run of any length becomes one four-letter year: "dd.MM.yy" turns into "dd.MM.yyyy".
      out.append(u"yyyy");
      continue;
    }
    out.append(c);
    ++i;
  }
  return out;
}

}  // namespace

std::optional<Date> Parse(std::string_view text) {
  std::string_view s = Trim(text);
  Date d{};
  if (!ReadPart(s, 4, 4, d.year, '/') || !ReadPart(s, 1, 2, d.month, '/') || !ReadPart(s, 1, 2, d.day, '\0'))
    return std::nullopt;
  // The month is tested before DaysInMonth is called, and the short circuit keeps a bad month out
  // of its table. 2023/02/29 fails (29 > 28), 2024/02/29 passes.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month))
    return std::nullopt;
  return d;
}

std::string FormatForDisplay(std::string_view text, std::string_view cultureName) {
  const std::optional<Date> date = Parse(text);
  if (!date) return std::string(text);

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(std::string(cultureName), status);
  if (U_FAILURE(status) || locale.isBogus()) return std::string(text);

  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  // Also catches a null format, because dynamic_cast of null yields null.
  if (!simple) return std::string(text);
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  simple->applyPattern(WidenYear(pattern));

  // Midnight UTC, shown in UTC: the date never shifts with the device's zone.
  const icu::TimeZone* utc = icu::TimeZone::getGMT();
  simple->setTimeZone(*utc);
  icu::GregorianCalendar calendar(*utc, status);
  if (U_FAILURE(status)) return std::string(text);
  // A new calendar holds the current time; without clearing it, the time of day would remain after
  // the date is set.
  calendar.clear();
  // ICU counts months from 0, so April is passed as 3.
  calendar.set(date->year, date->month - 1, date->day);
  const UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return std::string(text);

  icu::UnicodeString shown;
  simple->format(when, shown);
  std::string out;
  shown.toUTF8String(out);
  return out;
}

}  // namespace Mirvel::Data::RecordDates
