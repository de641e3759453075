/*
 * Passes the sheet environment's registration and lookup to the shared weak-registration helpers,
 * keyed by this interface type, so the world never owns it.
 */
#include "ui/IPoiSheetEnvironment.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::UI {

void IPoiSheetEnvironment::Register(Engine::World& world, Engine::WeakPtr<IPoiSheetEnvironment> environment) {
  General::internal::RegisterWeak(world, std::move(environment));
}

IPoiSheetEnvironment* IPoiSheetEnvironment::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IPoiSheetEnvironment>(world);
}

}  // namespace Mirvel::UI
