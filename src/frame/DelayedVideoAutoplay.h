// DelayedVideoAutoplay: content authors attach it to start a video a while
// after its node is enabled. Each enable switches off the player's own
// automatic start and starts the player `delayTime` seconds (scaled world
// time) later. When AR scenes are being built at that moment
// (ARSceneBuildStatus), the start waits until the building has ended (looked
// at once per frame) and happens then, once. Disabling or destroying the
// component cancels a start that is still due or waiting, so a quick off and
// on plays once.
//
// A component; holds the player by weak handle. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"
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
  Engine::Routine PlayWhenScenesAreBuilt();

  Engine::ScheduleHandle pending_;
  Engine::ScheduleHandle waitingForScenes_;  // a routine of this component
};

}  // namespace Mirvel::Helpers
