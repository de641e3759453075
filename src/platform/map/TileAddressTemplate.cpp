/*
 * Decides whether an imagery template can be fetched and builds the address of one tile by a
 * single left-to-right pass over its text.
 */
#include "platform/map/TileAddressTemplate.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Mirvel::Platform::Map {

namespace {
// The unsigned char casts matter: std::tolower is undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}
}  // namespace

bool TileAddressTemplate::IsFetchable() const {
  const bool web = StartsWithNoCase(text_, "http://") || StartsWithNoCase(text_, "https://");
  if (!web) return false;
  const bool xy = text_.find("{x}") != std::string::npos &&
                  (text_.find("{y}") != std::string::npos || text_.find("{-y}") != std::string::npos);
  return xy || text_.find("{quadkey}") != std::string::npos;
}

// For tile z 3, x 5, y 2: {-y} gives 7 - 2 = 5, {quadkey} gives "121" and {s} gives "b", as (5 +
// 2) % 3 = 1.
std::string TileAddressTemplate::Expand(const TileId& tile) const {
  std::string out;
  out.reserve(text_.size() + 16);
  std::size_t i = 0;
  while (i < text_.size()) {
    if (text_[i] == '{') {
      const std::size_t close = text_.find('}', i);
      if (close != std::string::npos) {
        const std::string_view name(text_.data() + i + 1, close - i - 1);
        bool known = true;
        if (name == "z") {
          out += std::to_string(tile.z);
        } else if (name == "x") {
          out += std::to_string(tile.x);
        } else if (name == "y") {
          out += std::to_string(tile.y);
        } else if (name == "-y") {
          out += std::to_string(tile.FlippedY());
        } else if (name == "quadkey") {
          out += tile.Quadkey();
        } else if (name == "s") {
          // Unsigned arithmetic keeps the remainder in 0..2 even for negative coordinates.
          out += static_cast<char>('a' + (static_cast<unsigned>(tile.x) + static_cast<unsigned>(tile.y)) % 3u);
        } else {
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    // After an unknown name only the brace is copied, so in "{a{x}" the inner {x} is still found
    // and replaced.
    out += text_[i];
    ++i;
  }
  return out;
}

}  // namespace Mirvel::Platform::Map
