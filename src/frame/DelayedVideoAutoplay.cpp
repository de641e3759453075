#include "frame/DelayedVideoAutoplay.h"

#include "engine/World.h"
#include "frame/ARSceneBuildStatus.h"

namespace Mirvel::Helpers {

void DelayedVideoAutoplay::OnEnable() {
  if (Engine::VideoPlayer* player = videoPlayer.Get()) player->playOnAwake = false;
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(pending_);
  StopRoutine(waitingForScenes_);
  pending_ = scheduler.After(delayTime, [this] { PlayNow(); }, Anchor().Flag());
}

void DelayedVideoAutoplay::OnDisable() {
  GetWorld().GetScheduler().Abort(pending_);
  StopRoutine(waitingForScenes_);
}

void DelayedVideoAutoplay::PlayNow() {
  pending_ = {};
  if (!videoPlayer) return;
  // While the scenes are built the builder decides what plays; the author's
  // start is kept for when they stand rather than lost.
  if (ARSceneBuildStatus::Of(GetWorld()).AreARScenesInitializing()) {
    waitingForScenes_ = StartRoutine(PlayWhenScenesAreBuilt());
    return;
  }
  if (Engine::VideoPlayer* player = videoPlayer.Get()) player->Play();
}

Engine::Routine DelayedVideoAutoplay::PlayWhenScenesAreBuilt() {
  co_await Engine::Wait::Until([this] { return !ARSceneBuildStatus::Of(GetWorld()).AreARScenesInitializing(); });
  waitingForScenes_ = {};
  if (Engine::VideoPlayer* player = videoPlayer.Get()) player->Play();
}

}  // namespace Mirvel::Helpers
