/*
 * Runs a component's lifecycle callbacks and releases what it owns. State flags gate each step:
 * CallAwake comes first, CallEnable queues the first Start with the world, and CallStart later
 * marks the component's pass entries as started. Those functions and CallDisable set their flags
 * before the callback, so a callback that leads back into them finds the new state and does not
 * run twice. CallDestroy disables a running component, then calls OnDestroy, and only then
 * releases schedules and subscriptions and invalidates the anchor.
 */
#include "engine/Component.h"

#include "engine/CallbackGuard.h"
#include "engine/TypeName.h"
#include "engine/UpdatePassEntry.h"

#include <exception>
#include <memory>
#include <typeinfo>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {
// Counts this component's callbacks in progress; nested ones add up, and leaving the scope by any
// path takes the count back.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};
}  // namespace

Component::~Component() { anchor_.Invalidate(); }

World& Component::GetWorld() const { return node_->GetWorld(); }

void Component::Update() { noOwnPass_[0] = true; }
void Component::LateUpdate() { noOwnPass_[1] = true; }

std::string Component::TypeName() const { return TypeNameOf(typeid(*this)); }

std::string Component::TypeNameOf(const std::type_info& type) { return FullTypeName(type); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  if (!node_) return;
  // Without an awoken component on an active node only the setting changes, and no callback runs
  // here.
  if (enabled && awoken_ && node_->ActiveInHierarchy() && !running_) {
    CallEnable();
  } else if (!enabled && running_) {
    CallDisable();
  }
}

void Component::CallAwake() {
  if (awoken_ || destroyed_) return;
  awoken_ = true;
  DepthGuard g(callbackDepth_);
  internal::GuardedCall(*this, "Awake", [this] { Awake(); });
}

void Component::CallEnable() {
  if (running_ || destroyed_ || !enabled_) return;
  running_ = true;
  // Passes false on the first enable, until CallStart marks the entry true; a later enable passes
  // true at once.
  internal::MarkPassEntries(GetWorld().lists_, slots_, this, started_);
  // A component disabled and enabled again before its Start is still queued, so it must not be
  // queued twice.
  if (!started_ && !pendingStart_) {
    pendingStart_ = true;
    GetWorld().QueueStart(this);
  }
  DepthGuard g(callbackDepth_);
  internal::GuardedCall(*this, "OnEnable", [this] { OnEnable(); });
}

void Component::CallDisable() {
  if (!running_) return;
  running_ = false;
  internal::MarkPassEntries(GetWorld().lists_, slots_, this, false);
  StopAllRoutines();
  DepthGuard g(callbackDepth_);
  internal::GuardedCall(*this, "OnDisable", [this] { OnDisable(); });
}

void Component::CallStart() {
  // Cleared even when Start is skipped: a component found disabled here is queued again by its
  // next CallEnable.
  pendingStart_ = false;
  if (started_ || !running_ || destroyed_) return;
  started_ = true;
  internal::MarkPassEntries(GetWorld().lists_, slots_, this, true);
  DepthGuard g(callbackDepth_);
  internal::GuardedCall(*this, "Start", [this] { Start(); });
}

void Component::CallDestroy() {
  if (destroyed_) return;
  if (running_) CallDisable();
  if (awoken_) {
    DepthGuard g(callbackDepth_);
    internal::GuardedCall(*this, "OnDestroy", [this] { OnDestroy(); });
  }
  // From here on CallAwake, CallEnable and CallStart refuse to run. OnDestroy has already run with
  // the anchor still valid and owned handles in place.
  destroyed_ = true;
  GetWorld().TouchHierarchy();
  ReleaseOwned();
  anchor_.Invalidate();
}

void Component::ReleaseOwned() {
  StopAllRoutines();
  Scheduler& s = GetWorld().GetScheduler();
  for (auto& h : ownedSchedules_) s.Abort(h);
  ownedSchedules_.clear();
  for (auto& t : ownedTokens_) t.Remove();
  ownedTokens_.clear();
}

ScheduleHandle Component::StartRoutine(Routine routine) {
  if (!running_) {
    Log::Error("Cannot start a routine on " + TypeName() + " on \"" + (node_ ? node_->Name() : std::string()) +
               "\": the component is not active and enabled. Start it from OnEnable or later.");
    return {};
  }
  ScheduleHandle h = GetWorld().GetScheduler().StartRoutine(std::move(routine), anchor_.Flag());
  if (h.IsSet()) {
    // Forget routines that have ended meanwhile so the list stays short.
    Scheduler& s = GetWorld().GetScheduler();
    std::erase_if(routines_, [&s](ScheduleHandle r) { return !s.IsActive(r); });
    routines_.push_back(h);
  }
  return h;
}

void Component::StopRoutine(ScheduleHandle& handle) {
  std::erase(routines_, handle);
  GetWorld().GetScheduler().Abort(handle);
}

void Component::StopAllRoutines() {
  if (routines_.empty()) return;
  Scheduler& s = GetWorld().GetScheduler();
  // The list is moved out first, so an abort that leads back into this component cannot change the
  // vector being walked.
  auto list = std::move(routines_);
  routines_.clear();
  for (auto& h : list) s.Abort(h);
}

}  // namespace Mirvel::Engine
