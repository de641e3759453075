// Web-Mercator maths: known points, the latitude clamp, round trips, tile
// coordinates at zooms 0, 1 and 17, tile geometry and tile ids.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/map/TileId.h"
#include "platform/map/WebMercator.h"

namespace Mirvel::Platform::Map {
namespace {

// The two vectors order their axes differently: latLon has latitude in x and longitude in y, while
// meters has the easting in x and the northing in y.
struct KnownPoint {
  const char* name;
  Vector2d latLon;
  Vector2d meters;
};

// Metres from the textbook formulas (x = lon * pi R / 180, y = R ln tan(pi/4 + lat/2)).
const std::vector<KnownPoint> kKnownPoints = {
    {"origin", {0.0, 0.0}, {0.0, 0.0}},
    {"Berlin", {52.5162746, 13.3777041}, {1489199.2083950883, 6894018.285028878}},
    {"Sydney", {-33.8567844, 151.2152967}, {16833209.828797784, -4009587.84304279}},
    {"New York", {40.6892494, -74.0445004}, {-8242596.080570343, 4966613.509707749}},
    {"date line", {0.0, 180.0}, {20037508.342789244, 0.0}},
};

// The way back starts from the tabulated metres, not from the projected result, so an error in one
// direction cannot be cancelled by the same error in the other.
TEST(WebMercatorTest, KnownPointsProjectToTheirMetres) {
  for (const KnownPoint& p : kKnownPoints) {
    SCOPED_TRACE(p.name);
    const Vector2d m = WebMercator::LatLonToMeters(p.latLon);
    EXPECT_NEAR(m.x, p.meters.x, 1e-6);
    EXPECT_NEAR(m.y, p.meters.y, 1e-6);
    const Vector2d back = WebMercator::MetersToLatLon(p.meters);
    EXPECT_NEAR(back.x, p.latLon.x, 1e-9);
    EXPECT_NEAR(back.y, p.latLon.y, 1e-9);
  }
}

// The latitudes stop at 85 because anything past about 85.051 is clamped and could not round-trip.
// Both steps are exact in binary, so the loops do reach 85 and 180. Longitude 180 has to come back
// as 180, not wrapped to -180.
TEST(WebMercatorTest, RoundTripsStayWithinANanodegree) {
  for (double lat = -85.0; lat <= 85.0; lat += 4.25)
    for (double lon = -180.0; lon <= 180.0; lon += 7.5) {
      const Vector2d back = WebMercator::MetersToLatLon(WebMercator::LatLonToMeters(lat, lon));
      ASSERT_NEAR(back.x, lat, 1e-9) << lat << ", " << lon;
      ASSERT_NEAR(back.y, lon, 1e-9) << lat << ", " << lon;
    }
}

// At the poles the logarithm in the projection grows without bound, so LatLonToMeters has to clamp
// before it projects. That is why 90 degrees must give the same finite northing as 85.05112878,
// while 85.05 passes unchanged.
TEST(WebMercatorTest, LatitudeIsClampedToTheMercatorLimit) {
  struct Case {
    double latitude;
    double clamped;
  };
  const Case cases[] = {{89.9, 85.05112878}, {90.0, 85.05112878}, {-90.0, -85.05112878}, {85.05, 85.05}, {-12.5, -12.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitude);
    EXPECT_DOUBLE_EQ(WebMercator::ClampLatitude(c.latitude), c.clamped);
    const Vector2d m = WebMercator::LatLonToMeters(c.latitude, 10.0);
    EXPECT_DOUBLE_EQ(m.y, WebMercator::LatLonToMeters(c.clamped, 10.0).y);
    EXPECT_TRUE(std::isfinite(m.y));
  }
  // The limit is where the square world ends.
  EXPECT_NEAR(WebMercator::LatLonToMeters(85.05112878, 0.0).y, WebMercator::kOriginShift, 1e-3);
  // Northings beyond the world come back at the limit, not beyond it.
  EXPECT_NEAR(WebMercator::MetersToLatLon({0.0, 3.0e7}).x, 85.05112878, 1e-9);
  EXPECT_NEAR(WebMercator::MetersToLatLon({0.0, -3.0e7}).x, -85.05112878, 1e-9);
}

// The result range is half open, -180 included and 180 excluded, so the date line has one value.
// Inputs several turns away fold too: 540 - 720 = -180 and -725 + 720 = -5.
TEST(WebMercatorTest, WrapLongitudeFoldsIntoOneTurn) {
  const double cases[][2] = {{0.0, 0.0}, {179.5, 179.5}, {180.0, -180.0}, {-180.0, -180.0},
                             {190.0, -170.0}, {-190.0, 170.0}, {540.0, -180.0}, {-725.0, -5.0}};
  for (const auto& c : cases) EXPECT_NEAR(WebMercator::WrapLongitude(c[0]), c[1], 1e-12) << c[0];
}

// The column is the whole part of (longitude + 180) / 360 * 2^zoom: for Berlin at zoom 17 that is
// 0.53716 * 131072 = 70406.67, so 70406. Longitude 180 at zoom 1 would give column 2, which does
// not exist, and is held at 1. The last row at zoom 17 is 2^17 - 1 = 131071.
TEST(WebMercatorTest, TilesOfKnownPointsAtZoomsZeroOneAndSeventeen) {
  struct Case {
    Vector2d latLon;
    int zoom;
    int x;
    int y;
  };
  const Case cases[] = {
      {{52.5162746, 13.3777041}, 0, 0, 0},     {{52.5162746, 13.3777041}, 1, 1, 0},
      {{52.5162746, 13.3777041}, 17, 70406, 42987},
      {{-33.8567844, 151.2152967}, 1, 1, 1},   {{-33.8567844, 151.2152967}, 17, 120591, 78650},
      {{40.6892494, -74.0445004}, 1, 0, 0},    {{40.6892494, -74.0445004}, 17, 38577, 49291},
      // A point on a border belongs to the tile east and south of it.
      {{0.0, 0.0}, 1, 1, 1},
      // Beyond the world's edges: the border tiles.
      {{89.0, 180.0}, 1, 1, 0},                {{-89.0, -180.0}, 17, 0, 131071},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latLon.ToString() + " z" + std::to_string(c.zoom));
    const TileId t = WebMercator::LatLonToTile(c.latLon, c.zoom);
    EXPECT_EQ(t, (TileId{c.zoom, c.x, c.y}));
    EXPECT_TRUE(t.IsValid());
  }
}

TEST(WebMercatorTest, TileBoundsHoldTheirPointsAndTileTheWorld) {
  const Vector2d berlin{52.5162746, 13.3777041};
  for (int z : {0, 1, 5, 17, 22}) {
    SCOPED_TRACE(z);
    const TileId t = WebMercator::LatLonToTile(berlin, z);
    const MercatorBounds b = WebMercator::TileBounds(t);
    EXPECT_TRUE(b.Contains(WebMercator::LatLonToMeters(berlin)));
    EXPECT_NEAR(b.max.x - b.min.x, WebMercator::TileSizeInMeters(z), 1e-6);
    // The centre maps back into the same tile; the east neighbour starts where it ends.
    EXPECT_EQ(WebMercator::LatLonToTile(WebMercator::TileCenter(t), z), t);
    // There are 2^z columns, so the easternmost tile has no neighbour to compare, as at zoom 0.
    // The shared edge must be the same double from both sides, or there would be gaps or overlaps
    // between tiles.
    if (t.x + 1 < (1 << z)) EXPECT_DOUBLE_EQ(WebMercator::TileBounds({z, t.x + 1, t.y}).min.x, b.max.x);
  }
  const Vector2d nw = WebMercator::TileNorthWest({0, 0, 0});
  EXPECT_NEAR(nw.x, 85.0511287798, 1e-9);
  EXPECT_NEAR(nw.y, -180.0, 1e-9);
  // Fractional coordinates: the point's place inside its tile.
  const Vector2d f = WebMercator::LatLonToTileCoordinates({0.0, 90.0}, 2.0);
  // Zoom 2 has four tiles per side: (90 + 180) / 360 * 4 = 3, and the equator lies halfway down at
  // 2.
  EXPECT_NEAR(f.x, 3.0, 1e-12);
  EXPECT_NEAR(f.y, 2.0, 1e-12);
}

// The scale is the width of a tile at a latitude: the full circle times cos(latitude), divided by
// 2^zoom. At 60 degrees and zoom 1 that is 360 * 0.5 / 2 = 90 degrees; in metres at zoom 17 it is
// about 152.9.
TEST(WebMercatorTest, TileScalesShrinkWithLatitudeAndHalvePerZoom) {
  EXPECT_NEAR(WebMercator::TileScaleInDegrees(0.0, 0), 360.0, 1e-12);
  EXPECT_NEAR(WebMercator::TileScaleInDegrees(60.0, 1), 90.0, 1e-9);
  EXPECT_NEAR(WebMercator::TileScaleInDegrees(52.5, 17) * 2.0, WebMercator::TileScaleInDegrees(52.5, 16), 1e-15);
  EXPECT_NEAR(WebMercator::TileScaleInMeters(0.0, 0), 2.0 * WebMercator::kOriginShift, 1e-6);
  EXPECT_NEAR(WebMercator::TileScaleInMeters(60.0, 17), 40075016.68557849 * 0.5 / 131072.0, 1e-6);
}

// A quadkey has one digit per zoom level, highest bit first, each being the column bit plus twice
// the row bit. For column 3 (011) and row 5 (101) the digits are 0+2, 1+0 and 1+2, so "213". Zoom
// 1 has only columns 0 and 1, so column 2 is invalid. Ordering compares the zoom before column and
// row.
TEST(TileIdTest, QuadkeyFlippedRowAndValidity) {
  EXPECT_EQ((TileId{0, 0, 0}).Quadkey(), "");
  EXPECT_EQ((TileId{3, 3, 5}).Quadkey(), "213");
  EXPECT_EQ((TileId{1, 1, 1}).Quadkey(), "3");
  EXPECT_EQ((TileId{3, 3, 5}).FlippedY(), 2);
  EXPECT_EQ((TileId{17, 70406, 42987}).ToString(), "17/70406/42987");
  EXPECT_FALSE((TileId{1, 2, 0}).IsValid());
  EXPECT_FALSE((TileId{1, 0, -1}).IsValid());
  EXPECT_FALSE((TileId{31, 0, 0}).IsValid());
  EXPECT_LT((TileId{1, 1, 1}), (TileId{2, 0, 0}));
}

}  // namespace
}  // namespace Mirvel::Platform::Map
