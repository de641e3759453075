// Files of the pixel cache: a file that reads gives a texture, and the same
// file for a source of another size is refused.
#include "FuzzSupport.h"
#include "data/PixelCacheFile.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  // The source size the header names, so the fuzzer reaches the pixels.
  std::uint64_t named = 0;
  for (int i = 0; i < 8 && 20 + i < static_cast<int>(size); ++i) named |= std::uint64_t{data[20 + i]} << (8 * i);
  Fuzz::MemoryFile file(data, size);
  const Data::PixelCacheRead read = Data::ReadPixelCache(file.Path(), named);
  if (read.status == Data::PixelCacheReadStatus::Ok) {
    MIRVEL_FUZZ_CHECK(read.texture != nullptr, "read without a texture");
    MIRVEL_FUZZ_CHECK(Data::ReadPixelCache(file.Path(), named + 1).status == Data::PixelCacheReadStatus::Refused,
                      "a cache of another source was taken");
  }
  return 0;
}
