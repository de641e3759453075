// Videos through our FFmpeg wrapper (metadata and the first frame): a first
// frame has exactly the size the video reports, within the picture limits.
#include "FuzzSupport.h"
#include "platform/media/ImageDecoder.h"
#include "platform/video/VideoFileReader.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::MemoryFile file(data, size);
  const Engine::VideoOpenResult result = Platform::Video::ReadVideo(file.Path(), true);
  if (result.status != Engine::VideoOpenStatus::Ok) {
    MIRVEL_FUZZ_CHECK(!result.error.empty(), "a refusal without a reason");
    return 0;
  }
  MIRVEL_FUZZ_CHECK(Platform::Media::ImageLimits{}.Allow(result.info.width, result.info.height),
                    "a first frame beyond the picture limits");
  MIRVEL_FUZZ_CHECK(result.firstFrameRgba.size() ==
                        static_cast<std::size_t>(result.info.width) * static_cast<std::size_t>(result.info.height) * 4u,
                    "the first frame is not the video's size");
  return 0;
}
