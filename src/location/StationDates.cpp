/*
 * Turns the text of a station's window into date-times and sets the station's active flag from
 * them. Parse runs the ISO, slashed and culture readers in turn, each from the start of the
 * trimmed text, and the first to accept the whole of it wins. The readers move a Cursor along and
 * check ranges before returning. Moments with a zone are moved to local time, so the window test
 * can compare plain fields with a local now.
 */
#include "location/StationDates.h"

#include <array>
#include <cctype>
#include <string>
#include <tuple>

#include "data/StationRecord.h"
#include "platform/localization/Culture.h"

namespace Mirvel::Location::StationDates {

namespace {

// A small cursor over the text; every reader leaves it unchanged on failure.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool AtEnd() const { return i >= s.size(); }
  bool Peek(char c) const { return i < s.size() && s[i] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++i;
    return true;
  }
  // Exactly `minDigits`..`maxDigits` ASCII digits.
  bool Number(int minDigits, int maxDigits, int& out) {
    // Progress is kept in j and committed at the end, so a longer run of digits fails as a whole
    // instead of being split: with 1 to 2 digits allowed, "12/" gives 12 but "123" gives nothing.
    std::size_t j = i;
    int value = 0;
    while (j < s.size() && j - i < static_cast<std::size_t>(maxDigits) && std::isdigit(static_cast<unsigned char>(s[j]))) {
      value = value * 10 + (s[j] - '0');
      ++j;
    }
    if (j - i < static_cast<std::size_t>(minDigits)) return false;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) return false;  // too many digits
    out = value;
    i = j;
    return true;
  }
};

// The result is a view into the caller's characters. The casts are needed because isspace is
// undefined for negative values, which the bytes of non-ASCII text can be.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is checked before it indexes kDays. 29 February passes in 2032 and 2000 but not in
// 2100, which divides by 100 and not by 400.
bool ValidDate(int y, int m, int d) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

bool ValidTime(const Engine::DateTime& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// "HH:mm[:ss[.fff]]" with `sep` between the fields.
bool Time(Cursor& c, char sep, Engine::DateTime& out) {
  // The cursor is a copy, but out is written field by field, so a failed call can leave some of
  // its fields changed. Absent seconds keep the value out came with.
  Cursor k = c;
  if (!k.Number(1, 2, out.hour) || !k.Take(sep) || !k.Number(2, 2, out.minute)) return false;
  if (k.Take(sep) && !k.Number(2, 2, out.second)) return false;
  if (k.Take('.') || k.Take(',')) {
    int fraction = 0;
    Cursor f = k;
    if (!f.Number(1, 9, fraction)) return false;
    // The digits are counted by cursor because leading zeros vanish from the number: ".05" gives 5
    // with two digits and becomes 50 ms, ".5" becomes 500, and ".123456" is cut to 123.
    std::size_t digits = f.i - k.i;
    while (digits > 3) { fraction /= 10; --digits; }
    while (digits < 3) { fraction *= 10; ++digits; }
    out.millisecond = fraction;
    k = f;
  }
  c = k;
  return ValidTime(out);
}

// A zone suffix: "Z", "+HH:mm", "+HHmm" or "+HH"; offset in minutes east of UTC.
bool Zone(Cursor& c, std::optional<int>& offsetMinutes) {
  if (c.Take('Z') || c.Take('z')) {
    offsetMinutes = 0;
    return true;
  }
  // Without a suffix the offset stays empty, which differs from 0: empty means already local, 0
  // means UTC and still to be converted.
  if (!c.Peek('+') && !c.Peek('-')) return true;
  const int sign = c.s[c.i] == '-' ? -1 : 1;
  Cursor k = c;
  ++k.i;
  int hours = 0, minutes = 0;
  if (!k.Number(2, 2, hours)) return false;
  if (k.Take(':')) {
    if (!k.Number(2, 2, minutes)) return false;
  } else if (!k.AtEnd()) {
    if (!k.Number(2, 2, minutes)) return false;
  }
  if (hours > 14 || minutes > 59) return false;
  // The sign covers hours and minutes alike: "-03:30" gives -(3 * 60 + 30) = -210.
  offsetMinutes = sign * (hours * 60 + minutes);
  c = k;
  return true;
}

// Shifting a millisecond count carries over day, month and year ends by itself. 10:00 at +02:00
// with a local offset of 60 is 08:00 UTC and so 09:00 local.
Engine::DateTime ToLocal(const Engine::DateTime& t, int zoneOffsetMinutes, int localUtcOffsetMinutes) {
  const std::int64_t utc = Engine::Clock::ToUnixMillis(t) - std::int64_t{zoneOffsetMinutes} * 60000;
  return Engine::Clock::FromUnixMillis(utc + std::int64_t{localUtcOffsetMinutes} * 60000);
}

std::optional<Engine::DateTime> ParseIso(std::string_view text, int localOffset) {
  Cursor c{text};
  Engine::DateTime t;
  if (!c.Number(4, 4, t.year) || !c.Take('-') || !c.Number(2, 2, t.month) || !c.Take('-') ||
      !c.Number(2, 2, t.day))
    return std::nullopt;
  if (!ValidDate(t.year, t.month, t.day)) return std::nullopt;
  std::optional<int> zone;
  if (c.Take('T') || c.Take('t') || c.Take(' ')) {
    // The database writes its timestamps with "-" between the time fields.
    Cursor dashed = c;
    // The dashed reading counts only if a Z follows it; otherwise the time is read again with
    // colons from the same place.
    if (Time(dashed, '-', t) && (dashed.Peek('Z') || dashed.Peek('z'))) {
      c = dashed;
    } else {
      // The failed attempt may have stored fields already: on "10:30" it reads the hour before it
      // misses the dash.
      t.hour = t.minute = t.second = t.millisecond = 0;
      if (!Time(c, ':', t)) return std::nullopt;
    }
    if (!Zone(c, zone)) return std::nullopt;
  }
  if (!c.AtEnd()) return std::nullopt;
  if (zone) return ToLocal(t, *zone, localOffset);
  return t;
}

// An optional " HH:mm[:ss]" after a date; true when the rest is empty or such a time.
bool OptionalTrailingTime(Cursor& c, Engine::DateTime& t) {
  if (c.AtEnd()) return true;
  if (!c.Take(' ') && !c.Take('T')) return false;
  while (c.Take(' ')) {
  }
  // A zone is not accepted here: in "2030/05/01 10:00Z" the Z stays unread and the text is
  // refused.
  return Time(c, ':', t) && c.AtEnd();
}

std::optional<Engine::DateTime> ParseSlashed(std::string_view text) {
  Cursor c{text};
  Engine::DateTime t;
  if (!c.Number(4, 4, t.year) || !c.Take('/') || !c.Number(1, 2, t.month) || !c.Take('/') ||
      !c.Number(1, 2, t.day))
    return std::nullopt;
  if (!ValidDate(t.year, t.month, t.day) || !OptionalTrailingTime(c, t)) return std::nullopt;
  return t;
}

// The culture's field order and separator, learnt from a sample date whose
// fields are told apart by their values.
struct CultureForm {
  std::array<char, 3> order{};  // 'y', 'M', 'd'
  std::string separator;
  bool ok = false;
};

// Formats 22 November 2033 and recognises each number by its value, even a year shortened to 33.
// "22.11.2033" gives the order d, M, y and the separator ".". The form stays not ok when fewer
// than three numbers appear, as with a month written as a name, or when a number is none of those
// expected.
CultureForm LearnForm(const Platform::Localization::Culture& culture) {
  CultureForm form;
  const std::string sample = culture.FormatShortDate(2033, 11, 22);
  Cursor c{sample};
  int field = 0;
  while (!c.AtEnd() && field < 3) {
    int value = 0;
    if (c.Number(1, 4, value)) {
      char kind = value == 2033 || value == 33 ? 'y' : value == 11 ? 'M' : value == 22 ? 'd' : '?';
      if (kind == '?') return form;
      form.order[field++] = kind;
      continue;
    }
    if (field == 1 && form.separator.empty()) {
      // The separator is what stands between the first and second field.
      std::size_t j = c.i;
      while (j < sample.size() && !std::isdigit(static_cast<unsigned char>(sample[j]))) ++j;
      form.separator = sample.substr(c.i, j - c.i);
      c.i = j;
      continue;
    }
    // Passes over text before the first number and between the second and third, so a differing
    // second separator goes unnoticed.
    ++c.i;
  }
  form.ok = field == 3 && !form.separator.empty();
  return form;
}

std::optional<Engine::DateTime> ParseCulture(std::string_view text, const Platform::Localization::Culture& culture) {
  const CultureForm form = LearnForm(culture);
  if (!form.ok) return std::nullopt;
  // The culture's separator, trimmed of blanks ("2033. 11. 22." in Korean).
  const std::string_view sep = Trim(form.separator);
  Cursor c{text};
  Engine::DateTime t;
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      while (c.Take(' ')) {
      }
      // Near the end of the text substr returns a shorter piece, so a missing separator is a plain
      // mismatch. A separator of blanks alone has been trimmed to nothing and matches anywhere.
      if (c.s.substr(c.i, sep.size()) != sep) return std::nullopt;
      c.i += sep.size();
      while (c.Take(' ')) {
      }
    }
    int value = 0;
    switch (form.order[f]) {
      case 'y':
        // Four digits are required even where the culture's short form writes two, so no century
        // has to be guessed.
        if (!c.Number(4, 4, value)) return std::nullopt;
        t.year = value;
        break;
      case 'M':
        if (!c.Number(1, 2, value)) return std::nullopt;
        t.month = value;
        break;
      default:
        if (!c.Number(1, 2, value)) return std::nullopt;
        t.day = value;
        break;
    }
  }
  // A closing separator as some cultures write it ("22.11.2033." in Hungarian).
  if (!sep.empty() && c.s.substr(c.i, sep.size()) == sep) c.i += sep.size();
  if (!ValidDate(t.year, t.month, t.day) || !OptionalTrailingTime(c, t)) return std::nullopt;
  return t;
}

}  // namespace

std::optional<Engine::DateTime> Parse(std::string_view text, const Platform::Localization::Culture& culture,
                                      int localUtcOffsetMinutes) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // The culture comes last because its reading depends on the field order: "05/04/2030" is 5 April
  // with d, M, y but 4 May with M, d, y.
  if (auto t = ParseIso(text, localUtcOffsetMinutes)) return t;
  if (auto t = ParseSlashed(text)) return t;
  return ParseCulture(text, culture);
}

// The first differing field from the year down decides. Neither value carries a zone, so both must
// be in the same local time.
int Compare(const Engine::DateTime& a, const Engine::DateTime& b) {
  const auto ta = std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond);
  const auto tb = std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond);
  return ta < tb ? -1 : tb < ta ? 1 : 0;
}

// Both ends belong to the window: with a to-date of "2030-05-01T12:00" the station is still active
// at 12:00:00.000 and not a millisecond later. An empty to-date does not parse and so sets no
// limit.
bool IsActiveInWindow(std::string_view fromDateTime, std::string_view toDateTime, const Engine::DateTime& localNow,
                      const Platform::Localization::Culture& culture, int localUtcOffsetMinutes) {
  if (Trim(fromDateTime).empty()) return true;
  if (auto from = Parse(fromDateTime, culture, localUtcOffsetMinutes); from && Compare(*from, localNow) > 0)
    return false;
  if (auto to = Parse(toDateTime, culture, localUtcOffsetMinutes); to && Compare(*to, localNow) < 0) return false;
  return true;
}

bool ApplyDateWindow(Data::StationRecord& station, const Engine::DateTime& localNow,
                     const Platform::Localization::Culture& culture, int localUtcOffsetMinutes) {
  if (Trim(station.fromDateTime).empty() && Trim(station.toDateTime).empty()) return false;
  // This replaces the stored flag even when there is just a to-date or no date parses; the result
  // is then true.
  station.active = IsActiveInWindow(station.fromDateTime, station.toDateTime, localNow, culture, localUtcOffsetMinutes);
  return true;
}

}  // namespace Mirvel::Location::StationDates
