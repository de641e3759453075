#include "data/PixelCacheFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/Texture2D.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::Data {

namespace {

constexpr std::array<char, 4> kMagic{'M', 'V', 'P', 'X'};

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}
std::uint64_t GetLE(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The file mapped and read in at once (no page faults while copying out).
struct Mapping {
  void* at = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (at != MAP_FAILED) ::munmap(at, size);
  }
  const unsigned char* Bytes() const { return static_cast<const unsigned char*>(at); }
};

}  // namespace

std::string EncodePixelCache(const Engine::Texture2D& texture, std::uint64_t sourceSize) {
  const std::vector<Engine::Color32>& pixels = texture.GpuPixels();
  std::string out;
  out.reserve(PixelCacheHeader::kSize + pixels.size() * 4u);
  out.append(kMagic.data(), kMagic.size());
  PutU32(out, PixelCacheHeader::kVersion);
  PutU32(out, static_cast<std::uint32_t>(texture.Width()));
  PutU32(out, static_cast<std::uint32_t>(texture.Height()));
  PutU32(out, PixelCacheHeader::kChannels);
  PutU64(out, sourceSize);
  for (const Engine::Color32& c : pixels) {
    out.push_back(static_cast<char>(c.r));
    out.push_back(static_cast<char>(c.g));
    out.push_back(static_cast<char>(c.b));
    out.push_back(static_cast<char>(c.a));
  }
  return out;
}

PixelCacheRead ReadPixelCache(const std::filesystem::path& file, std::uint64_t sourceSize) {
  PixelCacheRead out;
  Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return out;
  out.status = PixelCacheReadStatus::Refused;
  struct stat info {};
  if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) < PixelCacheHeader::kSize)
    return out;
  Mapping map;
  map.size = static_cast<std::size_t>(info.st_size);
  map.at = ::mmap(nullptr, map.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in.fd, 0);
  if (map.at == MAP_FAILED) return out;
  const unsigned char* header = map.Bytes();
  if (std::memcmp(header, kMagic.data(), kMagic.size()) != 0) return out;
  const std::uint64_t version = GetLE(header + 4, 4);
  const std::uint64_t width = GetLE(header + 8, 4);
  const std::uint64_t height = GetLE(header + 12, 4);
  const std::uint64_t channels = GetLE(header + 16, 4);
  if (version != PixelCacheHeader::kVersion || channels != PixelCacheHeader::kChannels ||
      GetLE(header + 20, 8) != sourceSize)
    return out;
  const auto maxSide = static_cast<std::uint64_t>(Platform::Media::ImageLimits::kMaxSide);
  if (width == 0 || height == 0 || width > maxSide || height > maxSide ||
      !Platform::Media::ImageLimits{}.Allow(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)) ||
      !Engine::Texture2D::IsValidSize(static_cast<int>(width), static_cast<int>(height)))
    return out;
  const std::uint64_t payload = width * height * channels;
  // Shorter is a cut-off write, longer is not a file of ours.
  if (map.size != PixelCacheHeader::kSize + payload) return out;
  static_assert(sizeof(Engine::Color32) == 4 && alignof(Engine::Color32) == 1,
                "cached pixels are RGBA8 colours as they lie in the file");
  const auto* first = reinterpret_cast<const Engine::Color32*>(header + PixelCacheHeader::kSize);
  std::vector<Engine::Color32> pixels(first, first + width * height);
  out.texture = std::make_shared<Engine::Texture2D>(static_cast<int>(width), static_cast<int>(height), std::move(pixels),
                                                    Engine::TextureFormat::RGBA32, true);
  out.status = PixelCacheReadStatus::Ok;
  return out;
}

}  // namespace Mirvel::Data
