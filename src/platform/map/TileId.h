// TileId: one square of the tile pyramid: zoom z, column x from the west
// (longitude -180) and row y from the north (latitude +85.05112878), each in
// 0 .. 2^z - 1. Tile addresses ("{z}/{x}/{y}") and the tile cache use it.
// Ordered by z, then x, then y; hashable for unordered containers.
// Thread rules: none (a value type).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace Mirvel::Platform::Map {

struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;

  friend constexpr auto operator<=>(const TileId&, const TileId&) = default;

  // Inside the pyramid: 0 <= z <= kMaxZoom and x, y in 0 .. 2^z - 1.
  bool IsValid() const;
  // "z/x/y".
  std::string ToString() const;
  // The row counted from the south, as TMS addresses count it.
  int FlippedY() const { return (1 << z) - 1 - y; }
  // The quadtree key: one digit 0..3 per zoom level, empty at zoom 0.
  std::string Quadkey() const;

  // Tile rows and columns are kept in int; 2^30 columns still fit.
  static constexpr int kMaxZoom = 30;
};

}  // namespace Mirvel::Platform::Map

template <>
struct std::hash<Mirvel::Platform::Map::TileId> {
  std::size_t operator()(const Mirvel::Platform::Map::TileId& t) const noexcept {
    std::size_t h = static_cast<std::size_t>(t.z);
    h = h * 1000003u ^ static_cast<std::size_t>(t.x);
    h = h * 1000003u ^ static_cast<std::size_t>(t.y);
    return h;
  }
};
