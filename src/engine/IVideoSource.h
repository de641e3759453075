// IVideoSource: how a VideoPlayer learns what a video file or address holds
// (frames, rate, size, pixel aspect, audio tracks) and gets its first picture.
// The engine decodes nothing itself: the app sets a decoder per world (the
// platform's libav* one by default in mirvel); with none set, players play
// the description carried by their VideoClip.
//
// The world keeps the shared pointer until it is replaced or the world goes.
// Thread rules: SetVideoSource and GetVideoSource on the main thread; Open
// runs on worker threads, possibly several at once, so it must be safe to
// call concurrently and must touch no engine object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Mirvel::Engine {

class World;

struct VideoAudioTrackInfo {
  int channels = 0;
  int sampleRate = 0;
  std::string language;  // as the file names it; empty when it names none
};

struct VideoInfo {
  std::uint64_t frameCount = 0;
  double frameRate = 0;
  double durationSeconds = 0;
  int width = 0;
  int height = 0;
  std::uint32_t pixelAspectRatioNumerator = 1;
  std::uint32_t pixelAspectRatioDenominator = 1;
  std::vector<VideoAudioTrackInfo> audioTracks;
};

enum class VideoOpenStatus {
  Ok = 0,
  NotFound = 1,       // no file or address answers to the location
  NotAVideo = 2,      // readable, but holds no video stream
  DecoderFailed = 3,  // a video stream this build cannot decode, or a broken file
};

struct VideoOpenResult {
  VideoOpenStatus status = VideoOpenStatus::NotFound;
  VideoInfo info;  // set with Ok
  // info.width x info.height RGBA8 pixels, top row first; empty when the
  // first frame was not asked for or could not be decoded.
  std::vector<std::uint8_t> firstFrameRgba;
  std::string error;  // why, when not Ok
};

class IVideoSource {
 public:
  virtual ~IVideoSource() = default;
  // A file path or an address. Never throws.
  virtual VideoOpenResult Open(const std::string& location, bool decodeFirstFrame) = 0;
};

// nullptr removes the decoder: players fall back to their clips' descriptions.
void SetVideoSource(World& world, std::shared_ptr<IVideoSource> source);
std::shared_ptr<IVideoSource> GetVideoSource(World& world);

}  // namespace Mirvel::Engine
