#include "data/PixelCacheFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

// A read-only view of a whole file, unmapped with the last texture over it.
// The cache's files are only ever replaced by a rename, never rewritten in
// place, so the pages a texture sees stay those it validated.
struct Mapping {
  void* at = MAP_FAILED;
  std::size_t size = 0;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping() = default;
  ~Mapping() {
    if (at != MAP_FAILED) ::munmap(at, size);
  }
  const unsigned char* Bytes() const { return static_cast<const unsigned char*>(at); }
};

// Reads exactly `size` bytes at `offset`; false on a short file or an error.
bool ReadAt(int fd, unsigned char* into, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, into, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

}  // namespace

std::string EncodePixelCache(const Engine::Texture2D& texture, std::uint64_t sourceSize) {
  const Engine::PixelSpan pixels = texture.GpuPixels();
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
  // The header first: a file that is not ours is refused before anything is mapped.
  std::array<unsigned char, PixelCacheHeader::kSize> header{};
  if (!ReadAt(in.fd, header.data(), header.size(), 0)) return out;
  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) return out;
  const std::uint64_t version = GetLE(header.data() + 4, 4);
  const std::uint64_t width = GetLE(header.data() + 8, 4);
  const std::uint64_t height = GetLE(header.data() + 12, 4);
  const std::uint64_t channels = GetLE(header.data() + 16, 4);
  if (version != PixelCacheHeader::kVersion || channels != PixelCacheHeader::kChannels ||
      GetLE(header.data() + 20, 8) != sourceSize)
    return out;
  const auto maxSide = static_cast<std::uint64_t>(Platform::Media::ImageLimits::kMaxSide);
  if (width == 0 || height == 0 || width > maxSide || height > maxSide ||
      !Platform::Media::ImageLimits{}.Allow(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)) ||
      !Engine::Texture2D::IsValidSize(static_cast<int>(width), static_cast<int>(height)))
    return out;
  const std::uint64_t payload = width * height * channels;
  // Shorter is a cut-off write, longer is not a file of ours.
  if (static_cast<std::uint64_t>(info.st_size) != PixelCacheHeader::kSize + payload) return out;
  // Mapped with its pages filled in at once: the pixels are ready to read
  // without a fault, and nothing is copied.
  auto map = std::make_shared<Mapping>();
  map->size = static_cast<std::size_t>(info.st_size);
  map->at = ::mmap(nullptr, map->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in.fd, 0);
  if (map->at == MAP_FAILED) return out;
  // The header again from the mapping: the file read and the file mapped are one.
  if (std::memcmp(map->Bytes(), header.data(), header.size()) != 0) return out;
  static_assert(sizeof(Engine::Color32) == 4 && alignof(Engine::Color32) == 1,
                "cached pixels are RGBA8 colours as they lie in the file");
  const auto* first = reinterpret_cast<const Engine::Color32*>(map->Bytes() + PixelCacheHeader::kSize);
  std::shared_ptr<const Engine::Color32> pixels(map, first);
  out.texture = std::make_shared<Engine::Texture2D>(static_cast<int>(width), static_cast<int>(height), std::move(pixels),
                                                    Engine::TextureFormat::RGBA32, true);
  out.status = PixelCacheReadStatus::Ok;
  return out;
}

}  // namespace Mirvel::Data
