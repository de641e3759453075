/*
 * Stores and looks up the panel's environment per world through the shared weak-registration
 * helpers, so registering does not keep the implementation alive.
 */
#include "ui/IPoiPanelEnvironment.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::UI {

void IPoiPanelEnvironment::Register(Engine::World& world, Engine::WeakPtr<IPoiPanelEnvironment> environment) {
  General::internal::RegisterWeak(world, std::move(environment));
}

IPoiPanelEnvironment* IPoiPanelEnvironment::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IPoiPanelEnvironment>(world);
}

}  // namespace Mirvel::UI
