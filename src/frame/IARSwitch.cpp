/*
 * Passes the weak handle to the shared registration helpers; Registered takes no world and asks
 * the current one.
 */
#include "frame/IARSwitch.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void IARSwitch::Register(Engine::World& world, Engine::WeakPtr<IARSwitch> service) {
  internal::RegisterWeak(world, std::move(service));
}

IARSwitch* IARSwitch::Registered() { return internal::RegisteredWeakInCurrentWorld<IARSwitch>(); }

}  // namespace Mirvel::General
