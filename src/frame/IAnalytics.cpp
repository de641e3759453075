/*
 * Passes registration and lookup to the shared weak-handle helpers; unlike a current-world lookup,
 * Registered needs the world named.
 */
#include "frame/IAnalytics.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void IAnalytics::Register(Engine::World& world, Engine::WeakPtr<IAnalytics> analytics) {
  internal::RegisterWeak(world, std::move(analytics));
}

IAnalytics* IAnalytics::Registered(Engine::World& world) { return internal::RegisteredWeak<IAnalytics>(world); }

}  // namespace Mirvel::General
