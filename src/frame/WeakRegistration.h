// WeakRegistration: how a service of a later subsystem makes itself known to
// the app frame in one world without the frame linking to it: it registers a
// weak handle, so the registration reads as none as soon as the service is
// destroyed, and nothing keeps it alive. Used by the frame's I* interfaces
// whose implementations are components (toasts, AR, location, ...).
// Thread rules: main thread only.
#pragma once

#include <utility>

#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::General::internal {

template <class I>
struct WeakRegistration {
  Engine::WeakPtr<I> handle;
};

// Replaces the world's registration for I; an empty handle clears it.
template <class I>
void RegisterWeak(Engine::World& world, Engine::WeakPtr<I> handle) {
  world.Service<WeakRegistration<I>>().handle = std::move(handle);
}

// The registered service, valid for the current call only; nullptr when none
// is registered or it is gone.
template <class I>
I* RegisteredWeak(Engine::World& world) {
  return world.Service<WeakRegistration<I>>().handle.Get();
}

template <class I>
I* RegisteredWeakInCurrentWorld() {
  Engine::World* world = Engine::World::Current();
  return world ? RegisteredWeak<I>(*world) : nullptr;
}

}  // namespace Mirvel::General::internal
