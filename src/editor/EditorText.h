// EditorText: small text rules of the content editor: blank tests, ordinal
// case-insensitive search, and the stored form of edited dates, which is
// the invariant "yyyy/MM/dd" whatever the device's language (written and
// read back in that form only, never with the device's culture).
// Thread rules: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Mirvel::Editor {

struct EditorDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const EditorDate&, const EditorDate&) = default;
};

// Empty or only white space.
bool IsBlank(std::string_view text);
// `text` contains `part`, ignoring ASCII case; an empty part is contained.
bool ContainsIgnoreCase(std::string_view text, std::string_view part);
// "2024/05/31".
std::string FormatStoredDate(const EditorDate& date);
// The stored form only (four-digit year, month and day of one or two digits,
// "/" between, a real calendar day); none otherwise.
std::optional<EditorDate> ParseStoredDate(std::string_view text);
// "007" -> "7"; "000" -> "0".
std::string WithoutLeadingZeros(std::string_view id);

}  // namespace Mirvel::Editor
