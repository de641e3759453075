// Singleton<T>: base of the app's single-instance components. A component
// class X derives from Singleton<X> and is then reached anywhere as
// X::Instance(), inside the current world, without wiring references.
//
// Instance() returns the registered component, else the first active X found
// in the loaded scenes, else a new X on a new node named after the type plus
// " (Singleton)" that survives scene loads. Once the registered instance is
// destroyed, or the app quits, Instance() returns nullptr for the rest of the
// run; callers that may run late test for that.
//
// Two copies exist: Mirvel::Helpers::Singleton (a second component of the
// type is left alone) and Mirvel::Core::Helpers::Singleton (a second component
// is removed when it wakes). Removing such a duplicate does not switch
// Instance() off: only the registered instance's destruction or quitting does.
//
// Derived classes put their wake, destroy and quit work in OnAwake,
// OnDestroyed and OnQuit; the base keeps Awake, OnDestroy and
// OnApplicationQuit for its bookkeeping.
//
// Thread rules: Instance() takes a lock per type and world around
// find-or-create, but finding and creating nodes is main-thread work. Each
// thread remembers the instance it found last, so later calls take no lock.
#pragma once

#include <mutex>
#include <typeindex>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Helpers {

namespace internal {

template <class T, bool RemoveDuplicates>
class SingletonBase : public Engine::Component {
 public:
  static T* Instance() {
    Engine::World* world = Engine::World::Current();
    if (!world) return nullptr;
    Engine::SingletonState& state = State(*world);
    if (state.shuttingDown) return nullptr;
    // The instance this thread found last, while it lives: it is still the
    // registered one (that changes only once it is gone), so the lock and the
    // cast can be skipped.
    Found& found = LastFound();
    if (found.world == world && state.isInstantiated)
      if (Engine::Component* known = found.instance.Get()) return static_cast<T*>(known);
    std::lock_guard lock(state.lock);
    T* instance = dynamic_cast<T*>(state.instance.Get());
    if (!instance) {
      instance = world->FindComponent<T>(false);
      if (!instance) {
        Engine::Node* node = world->CreateNode(Engine::Component::TypeNameOf(typeid(T)) + " (Singleton)");
        world->KeepAcrossLoads(node);
        instance = node->AddComponent<T>();
      }
      // The new component's own Awake may have registered it already.
      if (!state.instance.Get()) state.instance = instance->template Weak<Engine::Component>();
      instance = dynamic_cast<T*>(state.instance.Get());
    }
    state.isInstantiated = true;
    found = {world, instance ? state.instance : Engine::WeakPtr<Engine::Component>()};
    return instance;
  }

  // True when an instance exists, without making one.
  static bool isInstantiated() {
    Engine::World* world = Engine::World::Current();
    if (!world) return false;
    Engine::SingletonState& state = State(*world);
    return state.isInstantiated && state.instance.Get() != nullptr;
  }
  static void SetIsInstantiated(bool value) {
    if (Engine::World* world = Engine::World::Current()) State(*world).isInstantiated = value;
  }

 protected:
  virtual void OnAwake() {}
  virtual void OnDestroyed() {}
  virtual void OnQuit() {}

  void Awake() final {
    Engine::SingletonState& state = State(GetWorld());
    if (!state.instance.Get()) Instance();
    if constexpr (RemoveDuplicates) {
      Engine::Component* registered = state.instance.Get();
      if (registered && registered != this) {
        GetWorld().Destroy(this);
        return;
      }
    }
    OnAwake();
  }

  void OnDestroy() final {
    Engine::SingletonState& state = State(GetWorld());
    const bool registered = state.instance.Get() == this;
    if (!IsDuplicate()) OnDestroyed();
    if (registered) state.shuttingDown = true;
  }

  void OnApplicationQuit() final {
    State(GetWorld()).shuttingDown = true;
    OnQuit();
  }

 private:
  static Engine::SingletonState& State(Engine::World& world) { return world.template SingletonStateOf<T>(); }
  struct Found {
    const Engine::World* world = nullptr;
    Engine::WeakPtr<Engine::Component> instance;
  };
  static Found& LastFound() {
    thread_local Found found;
    return found;
  }
  bool IsDuplicate() {
    if constexpr (RemoveDuplicates) {
      Engine::Component* registered = State(GetWorld()).instance.Get();
      return registered && registered != this;
    }
    return false;
  }
};

}  // namespace internal

template <class T>
class Singleton : public internal::SingletonBase<T, false> {};

}  // namespace Mirvel::Helpers

namespace Mirvel::Core::Helpers {

template <class T>
class Singleton : public Mirvel::Helpers::internal::SingletonBase<T, true> {};

}  // namespace Mirvel::Core::Helpers
