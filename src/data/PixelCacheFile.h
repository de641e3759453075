// PixelCacheFile: the decoded pixels of a cached image, so that loading it
// again maps the file, not a decode and not a copy: the texture read back
// shares the mapping's pixels read-only (copied only if it is written) and
// unmaps them when the last holder lets go. Files of the cache must therefore
// be replaced (written aside and renamed), never rewritten in place, while a
// texture over them may live. Byte layout, little-endian:
//   0  "MVPX"                       magic
//   4  u32 version (1)
//   8  u32 width, 12 u32 height      1..ImageLimits::kMaxSide each
//  16  u32 channels (4: RGBA8)
//  20  u64 size of the source file the pixels were decoded from
//  28  width x height x channels bytes, bottom row first (as Texture2D keeps them)
// A file that is shorter or longer than its header says, of another version,
// or made from a source file of another size is refused; the caller then
// decodes the source again.
// Thread rules: blocking file I/O, for workers; no shared state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::Data {

struct PixelCacheHeader {
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kChannels = 4;
  static constexpr std::size_t kSize = 28;
};

// The whole file for `texture`'s pixels, decoded from a source of `sourceSize` bytes.
std::string EncodePixelCache(const Engine::Texture2D& texture, std::uint64_t sourceSize);

enum class PixelCacheReadStatus { Ok, Missing, Refused };
struct PixelCacheRead {
  PixelCacheReadStatus status = PixelCacheReadStatus::Missing;
  // RGBA32 with a mip chain, as the image decoder makes them, over the
  // mapped file; set when Ok.
  std::shared_ptr<Engine::Texture2D> texture;
};

// Reads `file`, expecting pixels decoded from a source of `sourceSize` bytes.
PixelCacheRead ReadPixelCache(const std::filesystem::path& file, std::uint64_t sourceSize);

}  // namespace Mirvel::Data
