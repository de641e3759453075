// CmsCacheSidecars: the readers of the small files the CMS cache keeps
// beside what it downloaded (".metadata" sidecars), which a later run reads
// back from the data folder. A sidecar that does not read makes the cache
// entry count as missing, and the content is fetched again.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Texture2D.h"

namespace Mirvel::Data {

// A cached thumbnail's sidecar: its size, format and original file name.
struct ThumbnailSidecar {
  int width = 0;
  int height = 0;
  Engine::TextureFormat format = Engine::TextureFormat::RGBA32;
  std::string name;
};

// The sidecar of raw RGBA8 pixels of `rawBytes` bytes; none for a text that
// is no such object, a size beyond the image limits, a format other than
// RGBA32 or ARGB32, or pixels of another byte count than width x height x 4.
std::optional<ThumbnailSidecar> ReadThumbnailSidecar(std::string_view text, std::size_t rawBytes);

// A bundle sidecar's modification time as a comparable moment; an
// unreadable text is the earliest of all, so two unreadable texts are equal.
std::int64_t ModifiedMoment(std::string_view text);

}  // namespace Mirvel::Data
