// MediaManager: the app-wide media pause. A player that starts raises it with
// its own instance id; every other player that hears it pauses, and each
// listener ignores the pause that carries its own id.
//
// TriggerGlobalPause raises the pause only in the "Kelverdune" project (in
// every other one it does nothing); a player that must reach the listeners in
// every project raises OnPauseTriggered itself.
// Owner: the world's single instance (Singleton), from its first use to the
// end of the run; Instance() reads none while the app shuts down, so callers
// test for it. Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "frame/Singleton.h"

namespace Mirvel::Content {

// A media player's instance id: unique among the players of the run. A copy
// (a cloned content template) gets a new id, so a clone never takes its
// original's pause for its own.
class MediaInstanceId {
 public:
  MediaInstanceId();
  MediaInstanceId(const MediaInstanceId&);
  MediaInstanceId& operator=(const MediaInstanceId&) { return *this; }
  int Value() const { return value_; }

 private:
  int value_;
};

class MediaManager : public Helpers::Singleton<MediaManager> {
 public:
  static constexpr const char* kPausingProject = "Kelverdune";

  // Raised with the id of the player that starts.
  Engine::Event<int> OnPauseTriggered;

  // Only in the pausing project: logs the sender and raises OnPauseTriggered.
  void TriggerGlobalPause(int objectInstanceID);
};

}  // namespace Mirvel::Content
