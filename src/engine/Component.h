// Component: behaviour attached to a Node. Subclass it and override the
// callbacks you need; create it with Node::AddComponent<T>().
//
// Lifecycle, applied the same way everywhere:
//   Awake      once, the first time the node is active in the hierarchy
//              (also when the component itself is disabled)
//   OnEnable   each time it becomes enabled while its node is active
//   Start      once, before its first Update, at the start of a frame
//   Update     every frame while enabled and active
//   LateUpdate every frame after all Updates, scheduler calls and tweens
//              (a component that does not override one of these two is
//              left out of that pass once the base version has run)
//   OnDisable  each time it stops being enabled-and-active (also before destroy)
//   OnDestroy  once, when destroyed, if it was awoken
// plus OnApplicationFocus, OnApplicationQuit and OnLowMemory.
// Within one frame: Start pass, Update pass, scheduler (deferred calls and
// routines), tweens, LateUpdate pass, UI layout pass (LayoutRebuilder),
// end-of-frame routines, deferred destroys.
// Activation walks go parents before children; deactivation and destruction
// finish children before parents. Within a node, components go in the order
// they were added.
//
// Scene builders and Instantiate defer activation until the whole subtree is
// built, so references set by the builder are in place before Awake.
//
// A component owns its routines (stopped when it is disabled or destroyed) and
// may own event subscriptions, deferred calls and tweens (released when it is
// destroyed). Never keep a raw pointer to a component beyond the current call:
// keep Weak() and check it.
//
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class CloneMap;
class Node;
class World;

class Component {
 public:
  Component() = default;
  // Copies carry the settings of a component (used when a subtree is cloned),
  // never its node, lifecycle state, subscriptions or routines.
  Component(const Component& other) : enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  Node& GetNode() const { return *node_; }
  World& GetWorld() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awoken and its node active in the hierarchy.
  bool IsActiveAndEnabled() const { return running_; }
  bool IsAwake() const { return awoken_; }
  bool IsStarted() const { return started_; }
  // True once Destroy was called (the object goes away at the end of the frame).
  bool IsDestroying() const { return destroying_; }

  const WeakAnchor& Anchor() const { return anchor_; }
  template <class T = Component>
  WeakPtr<T> Weak() {
    return WeakPtr<Component>(this, anchor_.Flag()).template DynamicCast<T>();
  }

  // Starts a routine owned by this component: it runs at once up to its first
  // wait, and is stopped when this component is disabled or destroyed. A
  // component that is not active and enabled cannot start one (returns an
  // empty handle and logs why).
  ScheduleHandle StartRoutine(Routine routine);
  void StopRoutine(ScheduleHandle& handle);
  void StopAllRoutines();

  // Keeps the subscription until this component is destroyed.
  void Own(EventToken token) { ownedTokens_.push_back(std::move(token)); }
  // Keeps a deferred call's handle; the call is aborted when this component is destroyed.
  void Own(ScheduleHandle handle) { ownedSchedules_.push_back(handle); }

  // Shorthand for a subscription that lives as long as this component.
  template <class... Args, class F>
  void Listen(Event<Args...>& event, F&& handler) {
    Own(event.Subscribe(std::forward<F>(handler)));
  }

  // Type name used in log lines and singleton object names, with "." between
  // namespaces ("Mirvel.General.AppStatus").
  virtual std::string TypeName() const;
  static std::string TypeNameOf(const std::type_info& type);

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions take the component out of their pass for good, so an
  // override must not call them.
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnLowMemory() {}
  // On a copy made by Instantiate, once the whole subtree is copied and
  // before any Awake: move references into the original subtree to the copies.
  virtual void OnCloned(const CloneMap& /*map*/) {}

 private:
  friend class Node;
  friend class World;

  void CallAwake();
  void CallEnable();
  void CallDisable();
  void CallStart();
  void CallDestroy();
  void ReleaseOwned();

  Node* node_ = nullptr;
  WeakAnchor anchor_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool running_ = false;
  bool started_ = false;
  bool destroying_ = false;
  bool destroyed_ = false;
  bool pendingStart_ = false;
  // Set by the base Update / LateUpdate: the type has none of its own.
  bool noOwnPass_[2] = {false, false};
  int callbackDepth_ = 0;
  // Index in each of the world's component lists (every component, the
  // Update pass, the LateUpdate pass).
  std::size_t slots_[3] = {static_cast<std::size_t>(-1), static_cast<std::size_t>(-1),
                           static_cast<std::size_t>(-1)};
  std::vector<ScheduleHandle> routines_;
  std::vector<ScheduleHandle> ownedSchedules_;
  std::vector<EventToken> ownedTokens_;
  // How to copy this component when its node is cloned (null: not clonable).
  Component* (*clone_)(const Component&) = nullptr;
};

}  // namespace Mirvel::Engine
