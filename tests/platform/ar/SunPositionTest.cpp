#include "platform/ar/SunPosition.h"

#include <gtest/gtest.h>

namespace Mirvel::Platform::AR {
namespace {

struct SunCase {
  const char* place;
  double latitude, longitude;
  int utcOffsetMinutes;
  int dayOfYear;
  bool leapYear;
  int hour, minute;
  double altitude, azimuth;  // degrees, azimuth clockwise from north
};

// Expected values: NOAA Solar Calculator (gml.noaa.gov/grad/solcalc), whose
// spreadsheet algorithm (Julian centuries, Meeus) was recomputed for these
// cases by a separate script, without atmospheric refraction. The class
// under test uses NOAA's shorter fractional-year equations, so the table
// checks it against a different formulation.
const SunCase kCases[] = {
    // 2024-03-20 09:00 IST
    {"New Delhi", 28.6139, 77.2090, 330, 80, true, 9, 0, 32.60, 110.41},
    // 2024-06-21 14:00 ACST
    {"Adelaide", -34.9285, 138.6007, 570, 173, true, 14, 0, 26.77, 333.60},
    // 2025-12-01 16:30 ACWST
    {"Eucla", -31.6776, 128.8832, 525, 335, false, 16, 30, 29.54, 261.19},
    // 2024-12-21 10:15 EST
    {"New York", 40.7128, -74.0060, -300, 356, true, 10, 15, 21.81, 155.46},
    // 2025-01-15 18:00 CHADT
    {"Chatham Islands", -43.9535, -176.5597, 825, 15, false, 18, 0, 32.36, 271.11},
};

TEST(SunPosition, MatchesPublishedValuesWithTheOffsetsMinutes) {
  for (const SunCase& c : kCases) {
    SCOPED_TRACE(c.place);
    SunPosition sun;
    sun.SetLocation(c.latitude, c.longitude);
    sun.utcOffsetMinutes = c.utcOffsetMinutes;
    sun.dayOfYear = c.dayOfYear;
    sun.leapYear = c.leapYear;
    sun.SetTime(c.hour, c.minute, 0);
    sun.Calculate();
    EXPECT_NEAR(sun.altitude, c.altitude, 0.5);
    EXPECT_NEAR(sun.azimuth, c.azimuth, 0.5);
  }
}

TEST(SunPosition, DroppingTheHalfHourWouldMissByDegrees) {
  // The fault this guards against: +05:30 taken as +05:00.
  SunPosition whole;
  whole.SetLocation(28.6139, 77.2090);
  whole.utcOffsetMinutes = 300;
  whole.dayOfYear = 80;
  whole.leapYear = true;
  whole.SetTime(9, 0, 0);
  whole.Calculate();
  EXPECT_GT(std::abs(whole.altitude - 32.60), 4.0);
}

TEST(SunPosition, NorthDirectionTurnsTheAzimuthIntoTheWorld) {
  SunPosition sun;
  sun.SetLocation(28.6139, 77.2090);
  sun.utcOffsetMinutes = 330;
  sun.dayOfYear = 80;
  sun.leapYear = true;
  sun.SetTime(9, 0, 0);
  sun.northDirection = 300;
  sun.Calculate();
  EXPECT_NEAR(sun.azimuth, 110.41 + 300 - 360, 0.5);
}

}  // namespace
}  // namespace Mirvel::Platform::AR
