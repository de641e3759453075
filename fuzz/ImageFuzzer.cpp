// Images from outside: a picture decodes within the limits or is refused;
// a decoded picture has the size its header claims, and a header beyond the
// limits is refused as too large.
#include "FuzzSupport.h"
#include "platform/media/ImageDecoder.h"

using namespace Mirvel::Platform::Media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const ImageHeader header = ReadImageHeader({data, size});
  const DecodedImage image = DecodeImageBytes({data, size});
  if (image.status != ImageDecodeStatus::Ok) {
    MIRVEL_FUZZ_CHECK(!image.error.empty() && !image.texture, "a refusal without a reason, or with a texture");
    return 0;
  }
  MIRVEL_FUZZ_CHECK(header.status == ImageDecodeStatus::Ok, "a picture decoded whose header did not read");
  MIRVEL_FUZZ_CHECK(ImageLimits{}.Allow(header.width, header.height), "a picture beyond the limits decoded");
  MIRVEL_FUZZ_CHECK(image.texture && image.texture->Width() == header.width && image.texture->Height() == header.height,
                    "the decoded size is not the header's");
  return 0;
}
