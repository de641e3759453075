// VideoFileReader: what a video file holds, read with libavformat and
// libavcodec: duration, frame rate and count, picture size, pixel aspect,
// audio tracks, and the first frame as RGBA8 (scaled by libswscale). Also
// the VideoClip that the content sources hand to a VideoPlayer.
//
// Pure functions over their own decoder state: safe on worker threads, any
// number at once. Never throw; failures come back as VideoOpenStatus.
#pragma once

#include <memory>
#include <string>

#include "engine/IVideoSource.h"
#include "engine/VideoClip.h"

namespace Mirvel::Platform::Video {

// `location` is a file path (only the file protocol is opened: a web
// address is refused as not found or not a video). Unknown
// pixel aspect reads as 1:1; a file that states no frame count gets
// duration x rate, rounded.
Engine::VideoOpenResult ReadVideo(const std::string& location, bool decodeFirstFrame);

struct VideoClipLoadResult {
  Engine::VideoOpenStatus status = Engine::VideoOpenStatus::NotFound;
  std::shared_ptr<const Engine::VideoClip> clip;  // set only with Ok
  std::string error;
};

// Silences libav's own log lines (once per process; the library's log is global).
void QuietLibraryLog();

// A clip named after the file's stem, describing the file (no frame decoded).
VideoClipLoadResult LoadVideoClip(const std::string& path);

}  // namespace Mirvel::Platform::Video
