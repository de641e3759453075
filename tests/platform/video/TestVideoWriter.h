// Writes tiny video files for the tests with libavcodec and libavformat, so
// no fixture has to be committed: the first frame's top half is `top`, its
// bottom half `bottom` (later frames are grey), optionally with a silent PCM
// audio track.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Mirvel::Platform::Video::Testing {

struct TestVideo {
  std::string container = "mp4";  // a libavformat muxer name
  std::string codec = "mpeg4";    // a libavcodec encoder name
  int width = 16;
  int height = 16;
  int frames = 10;
  int fps = 10;
  int pixelAspectNumerator = 1;
  int pixelAspectDenominator = 1;
  int audioChannels = 0;  // 0: no audio track
  int audioRate = 8000;
  std::uint8_t top[3] = {250, 20, 20};
  std::uint8_t bottom[3] = {20, 20, 250};
};

// Empty on success, else why it failed.
std::string WriteTestVideo(const std::filesystem::path& file, const TestVideo& video);

}  // namespace Mirvel::Platform::Video::Testing
