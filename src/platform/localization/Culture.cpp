#include "platform/localization/Culture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ures.h>

namespace Mirvel::Platform::Localization {

namespace {

// A locale for the tag, or a bogus one when the text is no BCP 47 tag.
icu::Locale ToLocale(std::string_view code) {
  std::string tag(code);
  for (char& c : tag)
    if (c == '_') c = '-';
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  // An empty tag is ICU's root locale, which names no language.
  if (U_FAILURE(status) || tag.empty()) locale.setToBogus();
  return locale;
}

std::string ToTag(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::string tag = locale.toLanguageTag<std::string>(status);
  return U_FAILURE(status) ? std::string() : tag;
}

bool HasData(const icu::Locale& locale) {
  if (locale.isBogus() || *locale.getLanguage() == '\0') return false;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, locale.getName(), &status);
  if (!bundle) return false;
  // Without data for the language ICU falls back to the process default
  // locale, whose language then differs from the one asked for.
  const char* actual = ures_getLocaleByType(bundle, ULOC_ACTUAL_LOCALE, &status);
  const bool known = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING && actual &&
                     icu::Locale(actual).getLanguage() == std::string_view(locale.getLanguage());
  ures_close(bundle);
  return known;
}

// Building a pattern generator costs about a third of a millisecond, so each
// culture's date pattern is made once per process.
bool ShortDatePattern(const std::string& tag, const icu::Locale& locale, icu::UnicodeString& pattern) {
  static std::mutex mutex;
  static std::map<std::string, icu::UnicodeString> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(tag); it != cache.end()) {
    pattern = it->second;
    return true;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return false;
  pattern = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
  if (U_FAILURE(status)) return false;
  cache.emplace(tag, pattern);
  return true;
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Building a formatter costs tens of microseconds, and ICU's formatters may
// not format on two threads at once: each thread keeps its own, per culture
// and pattern, made on first use. Cultures and patterns are few; the bound
// only keeps a stream of odd patterns from growing it without end.
constexpr std::size_t kMaxFormatters = 64;

struct DateFormatter {
  std::unique_ptr<icu::SimpleDateFormat> format;
  std::unique_ptr<icu::GregorianCalendar> calendar;
};

struct Formatters {
  // Null where the pattern or the locale was refused.
  std::map<std::string, std::unique_ptr<icu::DecimalFormat>, std::less<>> numbers;
  std::map<std::string, DateFormatter, std::less<>> dates;
};

Formatters& ThreadFormatters() {
  thread_local Formatters formatters;
  return formatters;
}

const icu::DecimalFormat* NumberFormatter(const std::string& tag, std::string_view pattern) {
  auto& numbers = ThreadFormatters().numbers;
  std::string key;
  key.reserve(tag.size() + 1 + pattern.size());
  key.append(tag).push_back('\n');
  key.append(pattern);
  if (auto it = numbers.find(key); it != numbers.end()) return it->second.get();
  if (numbers.size() >= kMaxFormatters) numbers.clear();
  UErrorCode status = U_ZERO_ERROR;
  auto symbols = std::make_unique<icu::DecimalFormatSymbols>(ToLocale(tag), status);
  std::unique_ptr<icu::DecimalFormat> format;
  if (U_SUCCESS(status)) {
    format = std::make_unique<icu::DecimalFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), symbols.release(), status);
    if (U_FAILURE(status))
      format.reset();
    else
      format->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
  }
  return numbers.emplace(std::move(key), std::move(format)).first->second.get();
}

DateFormatter* ShortDateFormatter(const std::string& tag) {
  auto& dates = ThreadFormatters().dates;
  if (auto it = dates.find(tag); it != dates.end()) return it->second.format ? &it->second : nullptr;
  if (dates.size() >= kMaxFormatters) dates.clear();
  const icu::Locale locale = ToLocale(tag);
  DateFormatter made;
  icu::UnicodeString pattern;
  if (ShortDatePattern(tag, locale, pattern)) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    // A calendar date has no time zone; formatting midnight UTC in UTC keeps
    // the day whatever zone the process runs in.
    auto calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
    if (U_SUCCESS(status)) {
      calendar->setLenient(false);
      format->setTimeZone(*icu::TimeZone::getGMT());
      made.format = std::move(format);
      made.calendar = std::move(calendar);
    }
  }
  DateFormatter& kept = dates.emplace(tag, std::move(made)).first->second;
  return kept.format ? &kept : nullptr;
}

}  // namespace

Culture Culture::ForLanguageCode(std::string_view languageCode, std::string_view fallbackCode) {
  const icu::Locale locale = ToLocale(languageCode);
  if (HasData(locale)) return Culture(ToTag(locale));
  const icu::Locale fallback = ToLocale(fallbackCode);
  return Culture(fallback.isBogus() ? std::string("und") : ToTag(fallback));
}

bool Culture::IsKnown(std::string_view languageCode) { return HasData(ToLocale(languageCode)); }

bool Culture::IsRightToLeft() const { return ToLocale(tag_).isRightToLeft(); }

std::string Culture::FormatShortDate(int year, int month, int day) const {
  DateFormatter* formatter = ShortDateFormatter(tag_);
  if (!formatter) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar& calendar = *formatter->calendar;
  calendar.clear();
  calendar.set(year, month - 1, day);
  const UDate date = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  formatter->format->format(date, out);
  return ToUtf8(out);
}

std::string Culture::WeekdayName(int year, int month, int day) const {
  const icu::Locale locale = ToLocale(tag_);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), locale, status);
  if (U_FAILURE(status)) return {};
  calendar.setLenient(false);
  calendar.clear();
  calendar.set(year, month - 1, day);
  const std::int32_t weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
  if (U_FAILURE(status)) return {};
  icu::DateFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return {};
  std::int32_t count = 0;
  const icu::UnicodeString* names =
      symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  // ICU's list starts with an empty entry, so Sunday (1) is names[1].
  if (!names || weekday < 1 || weekday >= count) return {};
  return ToUtf8(names[weekday]);
}

std::string Culture::FormatNumber(double value, std::string_view pattern) const {
  const icu::DecimalFormat* format = NumberFormatter(tag_, pattern);
  if (!format) return {};
  icu::UnicodeString out;
  format->format(value, out);
  return ToUtf8(out);
}

}  // namespace Mirvel::Platform::Localization
