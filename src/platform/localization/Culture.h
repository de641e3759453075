// Culture: the formatting conventions of one language, from ICU's locale data:
// short numeric dates, numbers with the culture's digits and separators, and
// the writing direction.
//
// A small value (the BCP 47 tag). The ICU formatters behind it are made once
// per thread, culture and pattern and then reused. ICU data are those
// installed with the library, so exact texts may differ between ICU versions.
// Thread rules: any thread; instances are immutable.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace Mirvel::Platform::Localization {

class Culture {
 public:
  // The culture of `languageCode` ("en", "de-AT"; "_" read as "-"), or of
  // `fallbackCode` when ICU has no data for that language or the code is no
  // language tag at all.
  static Culture ForLanguageCode(std::string_view languageCode, std::string_view fallbackCode);
  // True when ICU has locale data for the code's language.
  static bool IsKnown(std::string_view languageCode);

  // BCP 47 tag, such as "de-AT".
  const std::string& Name() const { return tag_; }
  bool IsRightToLeft() const;
  // The culture's numeric date with the full year (ICU skeleton "yMd"): "4/5/2023"
  // in English, "5.4.2023" in German. Empty for a date that does not exist.
  std::string FormatShortDate(int year, int month, int day) const;
  // The full name of the date's weekday in this culture's language
  // ("Montag" in German). Empty for a date that does not exist.
  std::string WeekdayName(int year, int month, int day) const;
  // `value` in an ICU decimal pattern such as "0.0" or "#,##0.00", with the
  // culture's digits and separators; halves round away from zero. Empty for
  // an invalid pattern.
  std::string FormatNumber(double value, std::string_view pattern) const;

 private:
  explicit Culture(std::string tag) : tag_(std::move(tag)) {}
  std::string tag_;
};

}  // namespace Mirvel::Platform::Localization
