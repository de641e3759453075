#include "frame/DelayedVideoAutoplay.h"

#include "engine/World.h"
#include "frame/ARSceneBuildStatus.h"

namespace Mirvel::Helpers {

void DelayedVideoAutoplay::OnEnable() {
  if (Engine::VideoPlayer* player = videoPlayer.Get()) player->playOnAwake = false;
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(pending_);
  pending_ = scheduler.After(delayTime, [this] { PlayNow(); }, Anchor().Flag());
}

void DelayedVideoAutoplay::OnDisable() { GetWorld().GetScheduler().Abort(pending_); }

void DelayedVideoAutoplay::PlayNow() {
  pending_ = {};
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!player) return;
  if (ARSceneBuildStatus::Of(GetWorld()).AreARScenesInitializing()) return;
  player->Play();
}

}  // namespace Mirvel::Helpers
