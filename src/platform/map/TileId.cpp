/*
 * Checks that a tile lies inside the pyramid and writes it as text, either as a path or as a
 * quadtree key.
 */
#include "platform/map/TileId.h"

namespace Mirvel::Platform::Map {

bool TileId::IsValid() const {
  if (z < 0 || z > kMaxZoom) return false;
  const long long count = 1LL << z;
  return x >= 0 && y >= 0 && x < count && y < count;
}

std::string TileId::ToString() const { return std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y); }

std::string TileId::Quadkey() const {
  std::string key;
  key.reserve(static_cast<std::size_t>(z > 0 ? z : 0));
  // Highest bit first: z 3, x 5 (101), y 2 (010) gives "121".
  for (int level = z; level > 0; --level) {
    const int mask = 1 << (level - 1);
    char digit = '0';
    if (x & mask) digit += 1;
    if (y & mask) digit += 2;
    key += digit;
  }
  return key;
}

}  // namespace Mirvel::Platform::Map
