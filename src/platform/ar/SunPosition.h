// SunPosition: the sun's altitude and azimuth (degrees) for a place and a
// local time, after NOAA's general solar position equations (fractional
// year, equation of time, declination, hour angle). No refraction.
//
// The UTC offset is kept in minutes: offsets such as +05:30 or +08:45 move
// the true solar time by their minutes too. The north direction is the
// world yaw of geographic north; the azimuth is reported in that world
// (geographic azimuth plus the north direction, in [0, 360)).
// Thread rules: a plain value type.
#pragma once

namespace Mirvel::Platform::AR {

class SunPosition {
 public:
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  int utcOffsetMinutes = 0;
  int dayOfYear = 1;  // 1..366
  bool leapYear = false;
  int hour = 12;
  int minute = 0;
  double second = 0;
  double northDirection = 0;  // degrees

  void SetLocation(double lat, double lon) {
    latitude = lat;
    longitude = lon;
  }
  void SetTime(int h, int m, double s) {
    hour = h;
    minute = m;
    second = s;
  }
  // Runs the calculation; results in altitude and azimuth.
  void Calculate();

  double altitude = 0;
  double azimuth = 0;
};

}  // namespace Mirvel::Platform::AR
