#include "platform/gestures/FingerTracker.h"

#include <algorithm>

#include "engine/InputState.h"
#include "engine/World.h"
#include "engine/EventSystem.h"

namespace Mirvel::Platform::Gestures {

using Engine::TouchPhase;

FingerTracker::~FingerTracker() {
  // The world may already be tearing down; the scheduled call checks our
  // anchor, so it needs no abort here.
  anchor_.Flag()->alive = false;
}

FingerTracker& FingerTracker::Of(Engine::World& world) {
  auto& tracker = world.Service<FingerTracker>();
  if (!tracker.world_) tracker.Attach(world);
  return tracker;
}

void FingerTracker::Attach(Engine::World& world) {
  world_ = &world;
  tick_ = world.GetScheduler().Every(0, [this] { Process(); }, 0, anchor_.Flag(), Engine::TimeMode::Unscaled);
}

const Finger* FingerTracker::Find(int fingerId) const {
  for (const Finger& f : fingers_)
    if (f.fingerId == fingerId) return &f;
  return nullptr;
}

void FingerTracker::Process() {
  if (!world_) return;
  const auto& clock = world_->GetClock();
  if (processedFrame_ == clock.FrameCount()) return;
  processedFrame_ = clock.FrameCount();
  const double now = clock.UnscaledTime();
  const auto& touches = world_->Service<Engine::InputState>().Touches();

  std::erase_if(finished_, [&](int id) {
    return std::none_of(touches.begin(), touches.end(), [id](const Engine::Touch& t) { return t.fingerId == id; });
  });

  std::vector<Finger> downs;
  std::vector<Finger> ups;
  std::vector<Finger> seen;  // every finger of this frame, held or lifting
  std::vector<Finger> next;
  next.reserve(touches.size());
  for (const Engine::Touch& t : touches) {
    if (finished_.count(t.fingerId)) {
      // A finger id that ended and went down again is a new finger.
      if (t.phase != TouchPhase::Began) continue;
      finished_.erase(t.fingerId);
    }
    const bool lifts = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    const Finger* known = Find(t.fingerId);
    Finger f;
    if (known) {
      f = *known;
      f.down = false;
      f.lastScreenPosition = f.screenPosition;
      f.screenPosition = t.position;
      f.age = now - f.startTime;
    } else {
      // A touch we have not seen yet went down this frame, whatever its phase
      // says: a tap shorter than a frame arrives already ended.
      f.fingerId = t.fingerId;
      f.startScreenPosition = f.screenPosition = f.lastScreenPosition = t.position;
      f.startTime = now;
      f.down = true;
      f.startedOverGui = Engine::EventSystem::Of(*world_).IsScreenPointOverUI(t.position);
      downs.push_back(f);
    }
    if (lifts) {
      f.up = true;
      f.canceled = t.phase == TouchPhase::Canceled;
      finished_.insert(t.fingerId);
      ups.push_back(f);
    } else {
      next.push_back(f);
    }
    seen.push_back(f);
  }
  // Fingers that disappeared without saying so were taken away.
  for (const Finger& old : fingers_) {
    bool present = std::any_of(touches.begin(), touches.end(),
                               [&](const Engine::Touch& t) { return t.fingerId == old.fingerId; });
    if (present) continue;
    Finger f = old;
    f.down = false;
    f.lastScreenPosition = f.screenPosition;
    f.age = now - f.startTime;
    f.up = f.canceled = true;
    ups.push_back(f);
    seen.push_back(f);
  }
  fingers_ = std::move(next);

  for (const Finger& f : downs) OnFingerDown.Raise(f);
  for (const Finger& f : seen) OnFingerUpdate.Raise(f);
  for (const Finger& f : ups) OnFingerUp.Raise(f);
}

}  // namespace Mirvel::Platform::Gestures
