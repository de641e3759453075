/*
 * Computes where the sun stands from the place, date and time held in the public fields of
 * SunPosition. Calculate goes from day angle to equation of time and declination, then to the hour
 * angle, and from that to altitude and azimuth. It checks no ranges, and both results keep their
 * old values until it runs again.
 */
#include "platform/ar/SunPosition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Mirvel::Platform::AR {

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
// fmod keeps the sign of its argument: -30 stays -30 and becomes 330 here.
double Wrap360(double a) {
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360.0 : a;
}
}  // namespace

void SunPosition::Calculate() {
  const double daysInYear = leapYear ? 366.0 : 365.0;
  const double localHours = hour + minute / 60.0 + second / 3600.0;
  // The fractional year is counted in UTC.
  const double utcHours = localHours - utcOffsetMinutes / 60.0;
  const double g = 2.0 * std::numbers::pi / daysInYear * (dayOfYear - 1 + (utcHours - 12.0) / 24.0);
  const double eqTime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                  0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
  const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                      0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
  const double timeOffset = eqTime + 4.0 * longitude - utcOffsetMinutes;
  const double trueSolarMinutes = localHours * 60.0 + timeOffset;
  // Four solar minutes make one degree: 720 minutes gives 0, and earlier times are negative.
  const double hourAngle = (trueSolarMinutes / 4.0 - 180.0) * kDeg;
  const double lat = latitude * kDeg;
  // Rounding can push the sum just past 1, where acos would return NaN.
  const double cosZenith =
      std::clamp(std::sin(lat) * std::sin(decl) + std::cos(lat) * std::cos(decl) * std::cos(hourAngle), -1.0, 1.0);
  altitude = 90.0 - std::acos(cosZenith) / kDeg;
  // Measured from south, westwards; +180 turns it into clockwise from north.
  const double fromSouth =
      std::atan2(std::sin(hourAngle), std::cos(hourAngle) * std::sin(lat) - std::tan(decl) * std::cos(lat));
  azimuth = Wrap360(fromSouth / kDeg + 180.0 + northDirection);
}

}  // namespace Mirvel::Platform::AR
