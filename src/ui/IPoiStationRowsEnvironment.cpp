/*
 * Ties the station rows' environment to a world through the shared weak-registration helpers; the
 * implementer must keep its object alive, as the registration does not.
 */
#include "ui/IPoiStationRowsEnvironment.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::UI {

void IPoiStationRowsEnvironment::Register(Engine::World& world,
                                          Engine::WeakPtr<IPoiStationRowsEnvironment> environment) {
  General::internal::RegisterWeak(world, std::move(environment));
}

IPoiStationRowsEnvironment* IPoiStationRowsEnvironment::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IPoiStationRowsEnvironment>(world);
}

}  // namespace Mirvel::UI
