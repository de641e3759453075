/*
 * Converts between degrees, Mercator metres and tile indices, with no state kept between calls.
 * Degrees go through LatLonToMeters into metres, MetersToTileCoordinates turns metres into
 * fractional tiles, and MetersToTile floors and clamps those to a real tile. TileBounds runs the
 * other way, and TileNorthWest and TileCenter feed its box to MetersToLatLon.
 */
#include "platform/map/WebMercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Mirvel::Platform::Map {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// Both range checks come before the cast, because casting NaN or a value too large for int is
// undefined. With count 4, a value of 4.0 gives 3 and -1.0 gives 0.
int ClampIndex(double v, int count) {
  if (!(v >= 0.0)) return 0;  // also NaN
  if (v >= count) return count - 1;
  return static_cast<int>(v);
}
}  // namespace

double WebMercator::ClampLatitude(double latitude) { return std::clamp(latitude, -kMaxLatitude, kMaxLatitude); }

double WebMercator::WrapLongitude(double longitude) {
  if (longitude >= -180.0 && longitude < 180.0) return longitude;
  // fmod keeps the sign of its input, so a negative remainder needs one more turn: -190 gives -10,
  // then 350, then 170. Exactly 180 gives 0 and so becomes -180.
  double wrapped = std::fmod(longitude + 180.0, 360.0);
  if (wrapped < 0.0) wrapped += 360.0;
  return wrapped - 180.0;
}

Vector2d WebMercator::LatLonToMeters(double latitude, double longitude) {
  const double lat = ClampLatitude(latitude);
  const double x = longitude * kOriginShift / 180.0;
  const double y = std::log(std::tan((90.0 + lat) * kDegToRad / 2.0)) * kEarthRadius;
  return {x, y};
}

Vector2d WebMercator::MetersToLatLon(const Vector2d& meters) {
  const double y = std::clamp(meters.y, -kOriginShift, kOriginShift);
  const double lon = meters.x / kOriginShift * 180.0;
  const double lat = (2.0 * std::atan(std::exp(y / kEarthRadius)) - std::numbers::pi / 2.0) * kRadToDeg;
  return {lat, lon};
}

double WebMercator::TileSizeInMeters(int zoom) { return 2.0 * kOriginShift / std::ldexp(1.0, zoom); }

double WebMercator::TileScaleInMeters(double latitude, int zoom) {
  return TileSizeInMeters(zoom) * std::cos(ClampLatitude(latitude) * kDegToRad);
}

double WebMercator::TileScaleInDegrees(double latitude, int zoom) {
  return 360.0 * std::cos(ClampLatitude(latitude) * kDegToRad) / std::ldexp(1.0, zoom);
}

Vector2d WebMercator::MetersToTileCoordinates(const Vector2d& meters, double zoom) {
  const double tiles = std::exp2(zoom);
  const double size = 2.0 * kOriginShift / tiles;
  return {(meters.x + kOriginShift) / size, (kOriginShift - meters.y) / size};
}

TileId WebMercator::MetersToTile(const Vector2d& meters, int zoom) {
  // Clamped before the shift below, which is undefined for a negative zoom.
  zoom = std::clamp(zoom, 0, TileId::kMaxZoom);
  const Vector2d t = MetersToTileCoordinates(meters, zoom);
  const int count = 1 << zoom;
  return {zoom, ClampIndex(std::floor(t.x), count), ClampIndex(std::floor(t.y), count)};
}

MercatorBounds WebMercator::TileBounds(const TileId& tile) {
  const double size = TileSizeInMeters(tile.z);
  // Rows grow southward while northings grow northward, so y is subtracted where x is added. At
  // zoom 1, tile (0, 0) spans -kOriginShift..0 in x and 0..kOriginShift in y.
  const double west = -kOriginShift + tile.x * size;
  const double north = kOriginShift - tile.y * size;
  return {{west, north - size}, {west + size, north}};
}

Vector2d WebMercator::TileNorthWest(const TileId& tile) {
  const MercatorBounds b = TileBounds(tile);
  return MetersToLatLon({b.min.x, b.max.y});
}

Vector2d WebMercator::TileCenter(const TileId& tile) { return MetersToLatLon(TileBounds(tile).Center()); }

}  // namespace Mirvel::Platform::Map
