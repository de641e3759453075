// StationDates: reading the dates of a station's window (fromDateTime,
// toDateTime) and deciding whether the station is active at a moment.
//
// A date is read, in this order, as ISO 8601 ("2030-05-01", "2030-05-01T10:00",
// with seconds, fractions and "Z" or an offset; also the database's own
// "2030-05-01T10-00-00Z"), as "yyyy/MM/dd" with an optional " HH:mm[:ss]",
// and last in the culture's short numeric date form (day, month and year
// in the culture's order) with the same optional time. A moment with "Z" or
// an offset is turned into local time with the given UTC offset; the others
// are local already. Anything else does not parse.
//
// Free functions; thread rules: any thread.
#pragma once

#include <optional>
#include <string_view>

#include "engine/Clock.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Platform::Localization {
class Culture;
}

namespace Mirvel::Location::StationDates {

std::optional<Engine::DateTime> Parse(std::string_view text, const Platform::Localization::Culture& culture,
                                      int localUtcOffsetMinutes);

// -1, 0 or 1 as a is before, at or after b (field by field).
int Compare(const Engine::DateTime& a, const Engine::DateTime& b);

// Whether a station with this window is active at `localNow`. An empty
// from-date makes it active whatever the to-date says; a date that does not
// parse sets no limit.
bool IsActiveInWindow(std::string_view fromDateTime, std::string_view toDateTime, const Engine::DateTime& localNow,
                      const Platform::Localization::Culture& culture, int localUtcOffsetMinutes);

// Rewrites station.active from its window; a station with neither date keeps
// the value it came with. True when it had a window.
bool ApplyDateWindow(Data::StationRecord& station, const Engine::DateTime& localNow,
                     const Platform::Localization::Culture& culture, int localUtcOffsetMinutes);

}  // namespace Mirvel::Location::StationDates
