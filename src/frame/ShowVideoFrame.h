// ShowVideoFrame: a debugging aid that content authors attach to see a video
// player's progress: every frame it writes "current frame: {frame}/{count}
// (FPS: {rate})" into fpsText and "current clock: {UTC Unix milliseconds}"
// (the world's wall clock) into clockText, when the player and both fields are
// set; otherwise it does nothing.
//
// A component; holds player and fields by weak handle. Thread rules: main
// thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/VideoPlayer.h"
#include "engine/WeakPtr.h"
#include "engine/ITextField.h"

namespace Mirvel::Helpers {

class ShowVideoFrame : public Engine::Component {
 public:
  ShowVideoFrame() = default;
  ShowVideoFrame(const ShowVideoFrame&) = default;

  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;
  Engine::WeakPtr<Engine::ITextField> fpsText;
  Engine::WeakPtr<Engine::ITextField> clockText;

  // The two texts as they would be written now.
  static std::string FrameText(const Engine::VideoPlayer& player);
  static std::string ClockText(std::int64_t unixMillis);

 protected:
  void Update() override;
};

}  // namespace Mirvel::Helpers
