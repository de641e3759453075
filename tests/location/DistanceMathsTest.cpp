#include <gtest/gtest.h>

#include <string>

#include "data/GeoLocation.h"
#include "engine/World.h"
#include "location/CurrentLocationManager.h"
#include "location/GeoLocationText.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/localization/Culture.h"

namespace Mirvel::Location::Testing {
namespace {

using Platform::Localization::Culture;

TEST(GeoDistance, KnownPairsOnASphereOfTheEquatorialRadius) {
  struct Case {
    double lat1, lon1, lat2, lon2;
    double metres;
    double tolerance;
  };
  // Reference values computed independently (double-precision haversine, R = 6378137 m).
  const Case cases[] = {
      {48, 11, 48, 11, 0.0, 0.0},
      {0, 0, 1, 0, 111319.4908, 0.001},                       // one degree of latitude
      {0, 0, 0, 1, 111319.4908, 0.001},                       // one degree of longitude at the equator
      {0, 0, 0, 180, 20037508.3428, 0.001},                   // half way round
      {90, 0, -90, 0, 20037508.3428, 0.001},                  // pole to pole
      {48.8566, 2.3522, 51.5074, -0.1278, 343940.92, 0.01},   // Paris - London
      {-33.8688, 151.2093, 40.7128, -74.0060, 16006666.63, 0.01},  // across the date line
      {48.2085, 16.3725, 48.2085, 16.3726, 7.4186, 0.0001},   // a few metres: no loss at 1e-4 degrees
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CurrentLocationManager::GeoDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance)
        << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
    EXPECT_NEAR(CurrentLocationManager::GeoDistance(c.lat2, c.lon2, c.lat1, c.lon1), c.metres, c.tolerance)
        << "symmetric";
  }
}

TEST(GeoDistance, SignedVectorPointsNorthEastAndSwappingNegatesBoth) {
  const glm::dvec2 v = CurrentLocationManager::GeoDistanceSignedVec(48.0, 11.0, 48.01, 11.02);
  EXPECT_GT(v.x, 0);
  EXPECT_GT(v.y, 0);
  EXPECT_NEAR(v.x, CurrentLocationManager::GeoDistance(48.0, 11.0, 48.01, 11.0), 1e-9);
  EXPECT_NEAR(v.y, CurrentLocationManager::GeoDistance(48.0, 11.0, 48.0, 11.02), 1e-9);
  const glm::dvec2 back = CurrentLocationManager::GeoDistanceSignedVec(48.01, 11.02, 48.0, 11.0);
  EXPECT_LT(back.x, 0);
  EXPECT_LT(back.y, 0);
  EXPECT_NEAR(back.x, -v.x, 1e-9);
  // The east-west part is measured at the first point's latitude, so it differs slightly.
  EXPECT_NEAR(back.y, -v.y, 0.5);
}

TEST(FormatDistance, MetresUpToOneKilometreThenKilometresInTheCulture) {
  const Culture en = Culture::ForLanguageCode("en", "en");
  const Culture de = Culture::ForLanguageCode("de", "en");
  struct Case {
    double metres;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {0.0, "0.0 m", "0,0 m"},
      {12.34, "12.3 m", "12,3 m"},
      {999.95, "1000.0 m", "1000,0 m"},   // rounds up but stays in metres
      {1000.0, "1000.0 m", "1000,0 m"},   // exactly 1000 is not above it
      {1000.01, "1.0 km", "1,0 km"},
      {1500.0, "1.5 km", "1,5 km"},
      {25049.0, "25.0 km", "25,0 km"},
      {123456.0, "123.5 km", "123,5 km"},  // no grouping separators
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurrentLocationManager::FormatDistance(c.metres, en), c.english) << c.metres;
    EXPECT_EQ(CurrentLocationManager::FormatDistance(c.metres, de), c.german) << c.metres;
  }
}

TEST(GeoLocationText, FiveDecimalsInTheCulture) {
  const Culture en = Culture::ForLanguageCode("en", "en");
  const Culture de = Culture::ForLanguageCode("de", "en");
  EXPECT_EQ(ToString(Data::GeoLocation(48.137433, 11.575490), en), "48.13743, 11.57549");
  EXPECT_EQ(ToString(Data::GeoLocation(48.137433, 11.575490), de), "48,13743, 11,57549");
  EXPECT_EQ(ToString(Data::GeoLocation(-33.868825, 151.209295), en), "-33.86883, 151.20930");
}

TEST(GeoLocationText, AddMetersMovesByThatDistanceWithTheLongitudeScaledByLatitude) {
  Data::GeoLocation north(48.2, 16.3);
  AddMeters(north, 1000.0, 0.0);
  EXPECT_NEAR(CurrentLocationManager::GeoDistance(48.2, 16.3, north.latitude, north.longitude), 1000.0, 1e-6);
  EXPECT_DOUBLE_EQ(north.longitude, 16.3);

  Data::GeoLocation equator(0.0, 0.0), sixty(60.0, 0.0);
  AddMeters(equator, 0.0, 500.0);
  AddMeters(sixty, 0.0, 500.0);
  EXPECT_NEAR(sixty.longitude, 2 * equator.longitude, 1e-12) << "cos 60 = 1/2";
  EXPECT_NEAR(CurrentLocationManager::GeoDistance(0, 0, 0, equator.longitude), 500.0, 1e-6);

  // Both steps: the east step uses the latitude before the move.
  Data::GeoLocation both(60.0, 0.0);
  AddMeters(both, 1000.0, 500.0);
  EXPECT_DOUBLE_EQ(both.longitude, sixty.longitude);
}

}  // namespace
}  // namespace Mirvel::Location::Testing
