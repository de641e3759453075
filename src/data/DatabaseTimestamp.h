// Database timestamps: UTC moments written in the sortable universal form
// with "T" between date and time and "-" in place of ":"
// ("2024-03-05T14-07-09Z"), the form of DataRoot::timestamp, of the
// ".backup-" file names and of cloud-anchor expiry dates. This is the one
// place that writes and reads it; moments are Unix milliseconds (UTC) as the
// world clock gives them, and the text keeps whole seconds.
//
// Owner: none (free functions). Thread rules: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mirvel::Data::DatabaseTimestamp {

// 0001-01-01T00:00:00Z, the earliest moment the form can write.
inline constexpr std::int64_t kEarliestUnixMillis = -62135596800000LL;

// The moment in the dashed form, milliseconds dropped (rounded towards the
// past). Moments before kEarliestUnixMillis or past year 9999 are clamped to
// the range the four-digit year can write.
std::string Format(std::int64_t unixMillisUtc);

// The moment a text names, or none when it names none. Besides the dashed
// form it reads the universal forms "2024-03-05T14:07:09Z" and
// "2024-03-05 14:07:09Z" (fractions of a second and a "+hh:mm" or "-hh:mm"
// offset allowed, no zone meaning UTC) and a bare date "2024-03-05"
// (midnight UTC). Fields out of range (month 13, 30 February, hour 24) give
// none.
std::optional<std::int64_t> Parse(std::string_view text);

}  // namespace Mirvel::Data::DatabaseTimestamp
