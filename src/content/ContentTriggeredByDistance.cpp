/*
 * Polls the distance between the camera and the node in a routine and turns it into enter, stay
 * and exit events. PreparePrefab arms the trigger and must come before StartPrefab, which does
 * nothing unarmed. Check then does the polling, and StopPrefab aborts it and disarms the trigger.
 * Both toolbar events go through ResetPrefab, which stops, arms and starts again.
 */
#include "content/ContentTriggeredByDistance.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

ContentTriggeredByDistance::ContentTriggeredByDistance(const ContentTriggeredByDistance& other)
    : Engine::Component(other),
      distance(other.distance),
      distanceCheckInterval(other.distanceCheckInterval),
      triggerOnlyOnce(other.triggerOnlyOnce),
      startWithDelay(other.startWithDelay) {}

void ContentTriggeredByDistance::OnEnable() {
  if (!Kit::IsAREnabled()) return;
  PreparePrefab();
  StartPrefab();
}

void ContentTriggeredByDistance::OnDisable() { StopPrefab(); }

void ContentTriggeredByDistance::PreparePrefab() {
  if (isPrewarmed_ || running_) return;
  if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
    editToken_.Remove();
    hideToken_.Remove();
    auto self = Weak<ContentTriggeredByDistance>();
    editToken_ = shown->Subscribe([self] {
      if (auto* me = self.Get()) me->ResetPrefab();
    });
    if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
      hideToken_ = hidden->Subscribe([self] {
        if (auto* me = self.Get()) me->ResetPrefab();
      });
  }
  hasEnterPrefab_ = false;
  isPrewarmed_ = true;
}

void ContentTriggeredByDistance::StartPrefab() {
  if (running_ || !isPrewarmed_) return;
  auto& scheduler = GetWorld().GetScheduler();
  // running_ is set only after calibration, so a start during that wait passes the guard above;
  // aborting the waiting routine here keeps a single one.
  scheduler.Abort(routine_);
  if (!GetNode().ActiveInHierarchy()) return;
  if (startWithDelay <= 0.0f) {
    StartCheck();
    return;
  }
  scheduler.Abort(delayedStart_);
  auto self = Weak<ContentTriggeredByDistance>();
  delayedStart_ = scheduler.After(startWithDelay, [self] {
    if (auto* me = self.Get()) me->StartCheck();
  }, Anchor().Flag());
}

void ContentTriggeredByDistance::StartCheck() {
  delayedStart_ = {};
  routine_ = GetWorld().GetScheduler().StartRoutine(Check(), Anchor().Flag());
}

Engine::Routine ContentTriggeredByDistance::Check() {
  auto self = Weak<ContentTriggeredByDistance>();
  co_await Kit::WaitForCalibration();
  if (auto* me = self.Get()) me->running_ = true;
  while (true) {
    // The component may be destroyed during a wait or an event, so me is fetched again from the
    // weak pointer after each.
    ContentTriggeredByDistance* me = self.Get();
    if (!me || !me->running_ || !me->IsActiveAndEnabled()) co_return;
    // While the scene is hidden no event is raised and hasEnterPrefab_ keeps its value, so being
    // inside is not announced again on return.
    if (!Kit::IsSceneVisible()) {
      co_await Engine::Wait::NextFrame();
      continue;
    }
    Engine::Node* camera = Kit::ARCameraNode();
    if (!camera) co_return;
    me->currentDistance_ = glm::length(camera->Position() - me->GetNode().Position());
    // NaN compares false: outside.
    if (me->currentDistance_ <= me->distance) {
      Engine::Node* node = &me->GetNode();
      // With distance 1, checks at 0.8, 0.9 and 1.2 m give enter and stay, then stay, then exit.
      if (!me->hasEnterPrefab_) {
        me->hasEnterPrefab_ = true;
        me->onEnterPrefab.Raise(node);
      }
      if (!(me = self.Get())) co_return;
      me->onStayInRange.Raise(node);
      // With triggerOnlyOnce, running_ stays set here, so StartPrefab does nothing more until
      // StopPrefab clears it, and no exit is raised.
      if (!(me = self.Get()) || me->triggerOnlyOnce) co_return;
    } else if (me->hasEnterPrefab_) {
      me->hasEnterPrefab_ = false;
      me->onExitPrefab.Raise(&me->GetNode());
    }
    if (!(me = self.Get())) co_return;
    // A zero interval would check every frame at most, never spin.
    co_await Engine::Wait::Seconds(std::max(0.0f, me->distanceCheckInterval));
  }
}

void ContentTriggeredByDistance::StopPrefab() {
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(routine_);
  isPrewarmed_ = false;
  hasEnterPrefab_ = false;
  running_ = false;
  onResetPrefab.Raise(&GetNode());
  scheduler.Abort(delayedStart_);
  editToken_.Remove();
  hideToken_.Remove();
}

void ContentTriggeredByDistance::ResetPrefab() {
  // A toolbar event during destruction must not start a new routine.
  if (IsDestroying()) return;
  StopPrefab();
  onResetPrefab.Raise(&GetNode());
  PreparePrefab();
  StartPrefab();
}

}  // namespace Mirvel::Content
