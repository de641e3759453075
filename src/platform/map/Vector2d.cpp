/*
 * Formats a vector as text; the fixed buffer easily holds two nine-digit numbers.
 */
#include "platform/map/Vector2d.h"

#include <cstdio>

namespace Mirvel::Platform::Map {

std::string Vector2d::ToString() const {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%.9g, %.9g)", x, y);
  return buffer;
}

}  // namespace Mirvel::Platform::Map
