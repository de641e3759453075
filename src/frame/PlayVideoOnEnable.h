// PlayVideoOnEnable: content authors attach it to start a video each time its
// node is enabled. It takes the video player on its own node when none is
// set, and starts it unless it is already playing or AR scenes are being built
// (ARSceneBuildStatus): the scene builder starts the videos it places itself.
//
// A component; holds the player by weak handle. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/VideoPlayer.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Helpers {

class PlayVideoOnEnable : public Engine::Component {
 public:
  PlayVideoOnEnable() = default;
  PlayVideoOnEnable(const PlayVideoOnEnable&) = default;

  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;

 protected:
  void OnEnable() override;
};

}  // namespace Mirvel::Helpers
