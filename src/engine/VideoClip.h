// VideoClip: a video file as the content sources hand it to a VideoPlayer:
// its name, the file a video decoder opens, and what is known of it without
// one (frames, rate, size, pixel aspect, audio tracks). With a decoder set
// for the world (SetVideoSource) the player reads the real values from the
// file; without one it plays this description.
//
// Shared through std::shared_ptr<const VideoClip>. Thread rules: a plain
// value; share it read-only.
#pragma once

#include <cstdint>
#include <string>

namespace Mirvel::Engine {

struct VideoClip {
  std::string name;
  // The file the decoder opens; empty: the description below is all there is.
  std::string originalPath;

  std::uint64_t frameCount = 0;
  double frameRate = 0;
  int width = 0;
  int height = 0;
  // Width : height of one pixel; 0 in either means unknown (taken as square).
  std::uint32_t pixelAspectRatioNumerator = 1;
  std::uint32_t pixelAspectRatioDenominator = 1;
  int audioTrackCount = 0;

  // frameCount / frameRate; 0 without a rate.
  double Length() const { return frameRate > 0 ? static_cast<double>(frameCount) / frameRate : 0.0; }
};

}  // namespace Mirvel::Engine
