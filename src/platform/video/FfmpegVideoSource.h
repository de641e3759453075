// FfmpegVideoSource: the default video decoder of a world (see
// Engine::SetVideoSource): VideoPlayers prepare their clips and addresses
// through ReadVideo, which opens local files only: a web address is refused
// (it would bypass the app's HTTP client and the device's network), so
// streamed videos must be fetched to a file first. Holds no state, so one
// instance may serve many worlds.
//
// Thread rules: Open runs on worker threads, concurrently if need be.
#pragma once

#include "engine/IVideoSource.h"

namespace Mirvel::Platform::Video {

class FfmpegVideoSource : public Engine::IVideoSource {
 public:
  Engine::VideoOpenResult Open(const std::string& location, bool decodeFirstFrame) override;
};

}  // namespace Mirvel::Platform::Video
