// DelayedVideoAutoplay: content authors attach it to start a video a while
// after its node is enabled. Each enable switches off the player's own
// automatic start and starts the player `delayTime` seconds (scaled world
// time) later, unless AR scenes are being built at that moment
// (ARSceneBuildStatus). Disabling the component before then cancels that
// start, so a quick off and on plays once.
//
// A component; holds the player by weak handle. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/VideoPlayer.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Helpers {

class DelayedVideoAutoplay : public Engine::Component {
 public:
  DelayedVideoAutoplay() = default;
  DelayedVideoAutoplay(const DelayedVideoAutoplay& other)
      : Component(other), videoPlayer(other.videoPlayer), delayTime(other.delayTime) {}

  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;
  double delayTime = 1.0;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void PlayNow();

  Engine::ScheduleHandle pending_;
};

}  // namespace Mirvel::Helpers
