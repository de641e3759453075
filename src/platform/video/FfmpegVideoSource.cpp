/*
 * Hands the engine's request to open a video straight to ReadVideo, keeping nothing between calls.
 */
#include "platform/video/FfmpegVideoSource.h"

#include "platform/video/VideoFileReader.h"

namespace Mirvel::Platform::Video {

Engine::VideoOpenResult FfmpegVideoSource::Open(const std::string& location, bool decodeFirstFrame) {
  return ReadVideo(location, decodeFirstFrame);
}

}  // namespace Mirvel::Platform::Video
