/*
 * Files the rights service as a weak handle under the given world, while lookup goes through the
 * current world.
 */
#include "frame/IPersonaRights.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void IPersonaRights::Register(Engine::World& world, Engine::WeakPtr<IPersonaRights> service) {
  internal::RegisterWeak(world, std::move(service));
}

IPersonaRights* IPersonaRights::Registered() { return internal::RegisteredWeakInCurrentWorld<IPersonaRights>(); }

}  // namespace Mirvel::General
