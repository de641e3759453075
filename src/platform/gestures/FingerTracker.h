// FingerTracker: the world's fingers, read from the engine's InputState once
// per frame, with an event when a finger goes down, one per frame while it is
// held (including the frame it lifts) and one when it lifts.
//
// One per world: FingerTracker::Of(world) makes it on first use and from then
// on reads the input in every frame's scheduler pass (unscaled time, so a
// paused game still follows fingers); the first read is in the frame after it
// was made. A touch that vanishes from the input without an Ended or Canceled
// phase counts as cancelled. An ended touch left in the input (its feeder did
// not call InputState::BeginFrame) is not seen twice.
//
// Events run in this order per frame: every down, then every update, then
// every up, each in the order the fingers went down. Handlers may subscribe
// and unsubscribe freely (see Event.h).
//
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/gestures/Finger.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Gestures {

class FingerTracker {
 public:
  FingerTracker() = default;
  ~FingerTracker();
  FingerTracker(const FingerTracker&) = delete;
  FingerTracker& operator=(const FingerTracker&) = delete;

  static FingerTracker& Of(Engine::World& world);

  // Fingers held now (those that lifted this frame are not in it).
  const std::vector<Finger>& Fingers() const { return fingers_; }
  const Finger* Find(int fingerId) const;

  Engine::Event<const Finger&> OnFingerDown;
  Engine::Event<const Finger&> OnFingerUpdate;
  Engine::Event<const Finger&> OnFingerUp;

  // Reads this frame's input. The world's scheduler calls it; calling it again
  // in the same frame does nothing.
  void Process();

  const Engine::WeakAnchor& Anchor() const { return anchor_; }

 private:
  void Attach(Engine::World& world);

  Engine::World* world_ = nullptr;
  Engine::ScheduleHandle tick_;
  std::int64_t processedFrame_ = -1;
  std::vector<Finger> fingers_;
  // Ended touches still listed in the input, so they are not seen twice.
  std::set<int> finished_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Platform::Gestures
