// WebMercator: the spherical web-Mercator projection (EPSG:3857) and the
// tile pyramid on it, in double precision. Geographic positions are Vector2d
// (x = latitude, y = longitude, degrees); Mercator positions are Vector2d
// metres (x = easting, y = northing) with the origin at latitude 0,
// longitude 0 and the world spanning +-kOriginShift on both axes.
//
// Latitudes are clamped to +-kMaxLatitude before projecting (the poles lie at
// infinity), northings to +-kOriginShift before unprojecting. Longitudes are
// not wrapped here, so conversions round-trip exactly; WrapLongitude is for
// callers that keep a centre.
// Tile rows count from the north (the XYZ scheme); a point on a tile border
// belongs to the tile east and south of it; points outside the world belong
// to the nearest border tile.
// Thread rules: none (pure functions).
#pragma once

#include "platform/map/TileId.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Platform::Map {

// An axis-aligned box in Mercator metres.
struct MercatorBounds {
  Vector2d min;
  Vector2d max;
  Vector2d Center() const { return (min + max) * 0.5; }
  bool Contains(const Vector2d& m) const { return m.x >= min.x && m.x <= max.x && m.y >= min.y && m.y <= max.y; }
};

class WebMercator {
 public:
  static constexpr double kEarthRadius = 6378137.0;
  // Half the world's width in Mercator metres: pi * kEarthRadius.
  static constexpr double kOriginShift = 20037508.342789244;
  static constexpr double kMaxLatitude = 85.05112878;

  static double ClampLatitude(double latitude);
  // Into [-180, 180).
  static double WrapLongitude(double longitude);

  static Vector2d LatLonToMeters(double latitude, double longitude);
  static Vector2d LatLonToMeters(const Vector2d& latLon) { return LatLonToMeters(latLon.x, latLon.y); }
  static Vector2d MetersToLatLon(const Vector2d& meters);

  // The edge of one tile at `zoom` in Mercator metres (the same at every latitude).
  static double TileSizeInMeters(int zoom);
  // The edge of one tile at `zoom` in metres on the ground at `latitude`.
  static double TileScaleInMeters(double latitude, int zoom);
  // The north-south extent in degrees of latitude of one tile at `zoom` near
  // `latitude`: 360 * cos(latitude) / 2^zoom (its east-west extent is 360 / 2^zoom
  // degrees of longitude everywhere).
  static double TileScaleInDegrees(double latitude, int zoom);

  // Fractional tile coordinates at a (possibly fractional) zoom: the integer
  // parts are the tile's column and row, the rest the place inside it.
  static Vector2d MetersToTileCoordinates(const Vector2d& meters, double zoom);
  static Vector2d LatLonToTileCoordinates(const Vector2d& latLon, double zoom) {
    return MetersToTileCoordinates(LatLonToMeters(latLon), zoom);
  }
  static TileId MetersToTile(const Vector2d& meters, int zoom);
  static TileId LatLonToTile(const Vector2d& latLon, int zoom) { return MetersToTile(LatLonToMeters(latLon), zoom); }

  static MercatorBounds TileBounds(const TileId& tile);
  // The tile's north-west corner and its centre, geographic.
  static Vector2d TileNorthWest(const TileId& tile);
  static Vector2d TileCenter(const TileId& tile);
};

}  // namespace Mirvel::Platform::Map
