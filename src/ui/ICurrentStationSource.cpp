/*
 * Keeps a current-station source per world as a weak handle, passing Register and Registered on to
 * the shared weak-registration helpers.
 */
#include "ui/ICurrentStationSource.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::UI {

void ICurrentStationSource::Register(Engine::World& world, Engine::WeakPtr<ICurrentStationSource> source) {
  General::internal::RegisterWeak(world, std::move(source));
}

ICurrentStationSource* ICurrentStationSource::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<ICurrentStationSource>(world);
}

}  // namespace Mirvel::UI
