// VideoEventTrigger: invokes bindable events when the video player on its
// node starts, reaches its loop point and stops (prepared and no longer
// playing, watched frame by frame from the first new frame after a start).
// An event marked invokeOnlyOnce runs at most once in the component's life;
// while bypassed nothing runs and nothing is marked.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class VideoPlayer;
}

namespace Mirvel::Content {

struct VideoEvent {
  Engine::Event<> response;
  bool invokeOnlyOnce = false;
  bool hasBeenInvoked = false;
  // Invokes unless once-only and already invoked; marks it invoked.
  void Invoke();
};

class VideoEventTrigger : public Engine::Component {
 public:
  VideoEventTrigger() = default;
  // Copies the authored flags; bindings and run-time marks start fresh.
  VideoEventTrigger(const VideoEventTrigger& other);

  bool bypassVideoEventsInvoke = false;
  VideoEvent onVideoStarted;
  VideoEvent onVideoStopped;
  VideoEvent onVideoLoopPointReached;

  void SetBypass(bool bypass) { bypassVideoEventsInvoke = bypass; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnStarted();
  void OnFirstFrame();
  Engine::Routine WatchForStop();

  Engine::WeakPtr<Engine::VideoPlayer> player_;
  Engine::EventToken frameToken_;
  Engine::ScheduleHandle watch_;
};

}  // namespace Mirvel::Content
