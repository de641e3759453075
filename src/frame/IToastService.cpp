/*
 * Files the toast service as a weak handle under the given world, while lookup goes through the
 * current world.
 */
#include "frame/IToastService.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void IToastService::Register(Engine::World& world, Engine::WeakPtr<IToastService> service) {
  internal::RegisterWeak(world, std::move(service));
}

IToastService* IToastService::Registered() { return internal::RegisteredWeakInCurrentWorld<IToastService>(); }

}  // namespace Mirvel::General
