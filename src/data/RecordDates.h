// Dates that authors enter for stations and scenes: texts in the form
// "yyyy/MM/dd" (empty: no date). This is where they are read and shown in
// the visitor's culture.
//
// Owner: none (free functions). Thread rules: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Mirvel::Data::RecordDates {

struct Date {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

// The date in "yyyy/MM/dd" (one-digit month and day are accepted, blanks
// around it too); none when the text is no valid calendar date in that form.
std::optional<Date> Parse(std::string_view text);

// `text` written in the short-date form of `cultureName` ("en", "de-DE",
// "ja-JP") with a four-digit year: 2023/04/05 is "4/5/2023" in English and
// "05.04.2023" in German. A blank or unreadable text, or a culture name that
// is no language tag, is returned unchanged; a culture the platform has no
// data for gets the platform's fallback form.
std::string FormatForDisplay(std::string_view text, std::string_view cultureName);

}  // namespace Mirvel::Data::RecordDates
