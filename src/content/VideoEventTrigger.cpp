/*
 * Turns player signals into the three bindable events. Awake subscribes to start and loop point; a
 * start arms a subscription for one frame, and that frame launches a routine that polls the player
 * until it has stopped. The routine and the callbacks hold the component weakly and look it up
 * again on each use, since it may be gone by then.
 */
#include "content/VideoEventTrigger.h"

#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"

namespace Mirvel::Content {

// The mark is set before the handlers run, so a once-only event stays at one run even if a handler
// causes Invoke again.
void VideoEvent::Invoke() {
  if (invokeOnlyOnce && hasBeenInvoked) return;
  hasBeenInvoked = true;
  response.Raise();
}

VideoEventTrigger::VideoEventTrigger(const VideoEventTrigger& other)
    : Engine::Component(other), bypassVideoEventsInvoke(other.bypassVideoEventsInvoke) {
  onVideoStarted.invokeOnlyOnce = other.onVideoStarted.invokeOnlyOnce;
  onVideoStopped.invokeOnlyOnce = other.onVideoStopped.invokeOnlyOnce;
  onVideoLoopPointReached.invokeOnlyOnce = other.onVideoLoopPointReached.invokeOnlyOnce;
}

void VideoEventTrigger::Awake() {
  Engine::VideoPlayer* player = GetNode().GetComponent<Engine::VideoPlayer>();
  if (!player) return;
  player_ = player->Weak<Engine::VideoPlayer>();
  auto self = Weak<VideoEventTrigger>();
  Own(player->OnStarted.Subscribe([self] {
    if (VideoEventTrigger* me = self.Get()) me->OnStarted();
  }));
  Own(player->OnLoopPointReached.Subscribe([self] {
    VideoEventTrigger* me = self.Get();
    if (me && !me->bypassVideoEventsInvoke) me->onVideoLoopPointReached.Invoke();
  }));
}

void VideoEventTrigger::OnDestroy() {
  frameToken_.Remove();
  GetWorld().GetScheduler().Abort(watch_);
}

// A start that arrives while bypassed arms no frame subscription, so its stop is not watched
// either, even if the bypass ends during playback.
void VideoEventTrigger::OnStarted() {
  if (bypassVideoEventsInvoke) return;
  onVideoStarted.Invoke();
  Engine::VideoPlayer* player = player_.Get();
  if (!player) return;
  // Two starts before a frame arrives must leave one subscription, not two.
  frameToken_.Remove();
  player->sendFrameReadyEvents = true;
  frameToken_ = player->OnFrameReady.Subscribe([self = Weak<VideoEventTrigger>()](std::int64_t) {
    if (VideoEventTrigger* me = self.Get()) me->OnFirstFrame();
  });
}

void VideoEventTrigger::OnFirstFrame() {
  frameToken_.Remove();
  if (Engine::VideoPlayer* player = player_.Get()) player->sendFrameReadyEvents = false;
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // One watch at a time: a restart replaces the running one.
  scheduler.Abort(watch_);
  watch_ = scheduler.StartRoutine(WatchForStop(), Anchor().Flag());
}

Engine::Routine VideoEventTrigger::WatchForStop() {
  auto self = Weak<VideoEventTrigger>();
  while (true) {
    VideoEventTrigger* me = self.Get();
    Engine::VideoPlayer* player = me ? me->player_.Get() : nullptr;
    // If the component or player is gone, the watch ends without a stopped event.
    if (!player) co_return;
    if (player->IsPrepared() && !player->IsPlaying()) break;
    co_await Engine::Wait::NextFrame();
  }
  VideoEventTrigger* me = self.Get();
  if (me && !me->bypassVideoEventsInvoke) me->onVideoStopped.Invoke();
}

}  // namespace Mirvel::Content
