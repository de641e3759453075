// Ids of tour records. Stations and scenes made by the app carry their number
// written with at least three digits ("001", "012", "1234"); the tour made by
// the app is "001". These helpers are the one place that writes and reads
// that form, so the database manager, the editor and tour progress agree.
//
// Owner: none (free functions). Thread rules: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mirvel::Data {

// The id of the tour that the app makes from the station list.
inline constexpr std::string_view kDefaultTourId = "001";

// `number` zero-padded to at least three digits; a negative number keeps its
// sign in front of the padding ("-005").
std::string FormatRecordId(std::int64_t number);

// A text read as a 32-bit decimal integer the lenient way ids are compared:
// blanks around it and a leading sign are allowed, leading zeros are fine
// ("001" is 1). None when it is no such number or does not fit.
std::optional<std::int32_t> ParseRecordNumber(std::string_view text);

}  // namespace Mirvel::Data
