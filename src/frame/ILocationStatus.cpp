/*
 * Keeps the location service's weak handle through the shared helpers: Register names a world,
 * Registered asks the current one.
 */
#include "frame/ILocationStatus.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void ILocationStatus::Register(Engine::World& world, Engine::WeakPtr<ILocationStatus> service) {
  internal::RegisterWeak(world, std::move(service));
}

ILocationStatus* ILocationStatus::Registered() { return internal::RegisteredWeakInCurrentWorld<ILocationStatus>(); }

}  // namespace Mirvel::General
