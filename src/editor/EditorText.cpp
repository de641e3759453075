/*
 * Tests and converts short texts by plain loops over their characters, keeping no state between
 * calls. The two date functions fit together: what formatting writes for a real day of the years 1
 * to 9999, parsing reads back. Text that is no such date gives an empty optional.
 */
#include "editor/EditorText.h"

#include <cctype>
#include <cstdio>

namespace Mirvel::Editor {

namespace {

// tolower is undefined for negative values other than EOF, and a plain char can be negative.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The upper limit on digits also keeps the sum far from overflow. On false, `out` may hold a
// partial number.
bool ReadNumber(std::string_view part, std::size_t minDigits, std::size_t maxDigits, int& out) {
  if (part.size() < minDigits || part.size() > maxDigits) return false;
  out = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// `month` must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsBlank(std::string_view text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < part.size() && Lower(text[i + j]) == Lower(part[j])) ++j;
    if (j == part.size()) return true;
  }
  return false;
}

std::string FormatStoredDate(const EditorDate& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", date.year, date.month, date.day);
  return buffer;
}

std::optional<EditorDate> ParseStoredDate(std::string_view text) {
  const std::size_t a = text.find('/');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = text.find('/', a + 1);
  if (b == std::string_view::npos || text.find('/', b + 1) != std::string_view::npos) return std::nullopt;
  EditorDate date;
  if (!ReadNumber(text.substr(0, a), 4, 4, date.year) || !ReadNumber(text.substr(a + 1, b - a - 1), 1, 2, date.month) ||
      !ReadNumber(text.substr(b + 1), 1, 2, date.day))
    return std::nullopt;
  // The month is checked before DaysInMonth uses it as an index; the short circuit keeps that
  // order.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month))
    return std::nullopt;
  return date;
}

std::string WithoutLeadingZeros(std::string_view id) {
  // Stopping before the last character keeps one zero of "000"; an empty id stays empty.
  std::size_t i = 0;
  while (i + 1 < id.size() && id[i] == '0') ++i;
  return std::string(id.substr(i));
}

}  // namespace Mirvel::Editor
