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
  const icu::Locale locale = ToLocale(tag_);
  icu::UnicodeString pattern;
  if (!ShortDatePattern(tag_, locale, pattern)) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(pattern, locale, status);
  // A calendar date has no time zone; formatting midnight UTC in UTC keeps
  // the day whatever zone the process runs in.
  icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), locale, status);
  if (U_FAILURE(status)) return {};
  calendar.setLenient(false);
  calendar.clear();
  calendar.set(year, month - 1, day);
  const UDate date = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  format.setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString out;
  format.format(date, out);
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
  UErrorCode status = U_ZERO_ERROR;
  auto symbols = std::make_unique<icu::DecimalFormatSymbols>(ToLocale(tag_), status);
  if (U_FAILURE(status)) return {};
  icu::DecimalFormat format(icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())),
                            symbols.release(), status);
  if (U_FAILURE(status)) return {};
  format.setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
  icu::UnicodeString out;
  format.format(value, out);
  return ToUtf8(out);
}

}  // namespace Mirvel::Platform::Localization
