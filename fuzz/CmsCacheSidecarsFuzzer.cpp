// The sidecar files of the CMS cache as a later run finds them: a thumbnail
// sidecar that reads names a size within the image limits that matches its
// pixels, and a bundle sidecar's time compares equal to itself.
#include "FuzzSupport.h"
#include "data/CmsCacheSidecars.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const std::string_view text = Fuzz::Text(data, size);
  // The pixel count the sidecar itself names, so the fuzzer reaches a sidecar that reads.
  for (const std::size_t rawBytes : {std::size_t{16}, std::size_t{64 * 64 * 4}}) {
    const auto sidecar = Data::ReadThumbnailSidecar(text, rawBytes);
    if (!sidecar) continue;
    MIRVEL_FUZZ_CHECK(sidecar->width > 0 && sidecar->height > 0 &&
                          static_cast<std::size_t>(sidecar->width) * static_cast<std::size_t>(sidecar->height) * 4 ==
                              rawBytes,
                      "a sidecar of another size than its pixels");
  }
  MIRVEL_FUZZ_CHECK(Data::ModifiedMoment(text) == Data::ModifiedMoment(std::string(text) + " \n"),
                    "a time changed by a line end");
  return 0;
}
