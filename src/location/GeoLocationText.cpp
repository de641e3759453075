/*
 * Formats a geographic position as text and shifts one by metres, converting metres to an angle on
 * a sphere and then to degrees.
 */
#include "location/GeoLocationText.h"

#include <cmath>
#include <numbers>

#include "engine/World.h"
#include "platform/localization/Culture.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Location {

namespace {
constexpr double kEarthRadius = 6378137.0;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
}  // namespace

std::string ToString(const Data::GeoLocation& location, const Platform::Localization::Culture& culture) {
  return culture.FormatNumber(location.latitude, "0.00000") + ", " +
         culture.FormatNumber(location.longitude, "0.00000");
}

std::string ToString(const Data::GeoLocation& location) {
  if (Engine::World* world = Engine::World::Current())
    return ToString(location, Platform::Localization::LocalizationManager::Of(*world).CurrentCulture());
  // Without a world there is no localization manager to ask, so a fixed English culture is used.
  return ToString(location, Platform::Localization::Culture::ForLanguageCode("en", "en"));
}

void AddMeters(Data::GeoLocation& location, double latMeters, double longMeters) {
  const double latitudeBefore = location.latitude;
  // The angle is arc length over radius: 111.32 m north adds about 0.001 degrees.
  location.latitude += latMeters / kEarthRadius * kDegreesPerRadian;
  // At latitude 60 the cosine is 0.5, so the same 111.32 m east adds about 0.002 degrees.
  location.longitude += longMeters / kEarthRadius * kDegreesPerRadian / std::cos(latitudeBefore / kDegreesPerRadian);
}

}  // namespace Mirvel::Location
