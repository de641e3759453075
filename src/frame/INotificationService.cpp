/*
 * Registers the notification service's weak handle for a named world and looks it up in the
 * current one, so callers need no world at hand.
 */
#include "frame/INotificationService.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void INotificationService::Register(Engine::World& world, Engine::WeakPtr<INotificationService> service) {
  internal::RegisterWeak(world, std::move(service));
}

INotificationService* INotificationService::Registered() {
  return internal::RegisteredWeakInCurrentWorld<INotificationService>();
}

}  // namespace Mirvel::General
