// TileAddressTemplate: an imagery source address with tile placeholders, and
// the address of one tile from it. Placeholders:
//   {z} zoom, {x} column, {y} row from the north (XYZ),
//   {-y} row from the south (TMS), {quadkey} the quadtree key,
//   {s} a subdomain letter "a", "b" or "c" chosen by (x + y) % 3, so that
//       neighbouring tiles spread over the hosts while one tile always has the
//       same address (and cache entry).
// Other text, unknown placeholders included, is kept as it stands.
//
// Only http:// and https:// templates that name a tile ({x} and {y}, or
// {quadkey}) can be fetched; the map keeps its tiles unloaded for any other
// source (an empty one, a style name, a file path).
// Thread rules: none (a value type).
#pragma once

#include <string>

#include "platform/map/TileId.h"

namespace Mirvel::Platform::Map {

class TileAddressTemplate {
 public:
  TileAddressTemplate() = default;
  explicit TileAddressTemplate(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }
  bool Empty() const { return text_.empty(); }
  // An http(s) address whose placeholders name a tile.
  bool IsFetchable() const;
  // The template with the tile's values in place of its placeholders.
  std::string Expand(const TileId& tile) const;

 private:
  std::string text_;
};

}  // namespace Mirvel::Platform::Map
