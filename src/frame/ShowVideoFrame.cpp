/*
 * Formats a player's position and a clock reading as text in static functions that need no
 * component, and writes both to their fields once per frame.
 */
#include "frame/ShowVideoFrame.h"

#include <charconv>

#include "engine/World.h"

namespace Mirvel::Helpers {

namespace {
// Shortest text that reads back as the same float: 30 -> "30", 29.97 -> "29.97".
std::string FloatText(float value) {
  char buffer[32];
  // The shortest form of any float fits easily in 32 characters, so the error code is not read. No
  // terminating zero is written, hence the string is built from the end pointer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}
}  // namespace

std::string ShowVideoFrame::FrameText(const Engine::VideoPlayer& player) {
  return "current frame: " + std::to_string(player.Frame()) + "/" + std::to_string(player.frameCount) +
         " (FPS: " + FloatText(player.frameRate) + ")";
}

std::string ShowVideoFrame::ClockText(std::int64_t unixMillis) { return "current clock: " + std::to_string(unixMillis); }

void ShowVideoFrame::Update() {
  Engine::VideoPlayer* player = videoPlayer.Get();
  Engine::ITextField* fps = fpsText.Get();
  Engine::ITextField* clock = clockText.Get();
  if (!player || !fps || !clock) return;
  fps->SetText(FrameText(*player));
  clock->SetText(ClockText(GetWorld().GetClock().UnixMillisNow()));
}

}  // namespace Mirvel::Helpers
