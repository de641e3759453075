// What the location subsystem adds to the GeoLocation record of the tour
// data: its text form and moving it by metres. Free functions, so the record
// stays the plain value the tour data passes around.
// Thread rules: main thread for the forms that read the current world's
// culture; the others any thread.
#pragma once

#include <string>

#include "data/GeoLocation.h"

namespace Mirvel::Platform::Localization {
class Culture;
}

namespace Mirvel::Location {

// "48.13743, 11.57549": five decimals each, in the culture's number format.
std::string ToString(const Data::GeoLocation& location, const Platform::Localization::Culture& culture);
// The same in the current world's culture (English when no world is current).
std::string ToString(const Data::GeoLocation& location);

// Moves the position north by latMeters and east by longMeters on a sphere of
// radius 6378137 m; the east step is scaled by the cosine of the latitude
// before the move.
void AddMeters(Data::GeoLocation& location, double latMeters, double longMeters);

}  // namespace Mirvel::Location
