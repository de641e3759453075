/*
 * Registering hands the weak handle to the shared weak-registration templates, and the lookup asks
 * the same templates for the current world's entry.
 */
#include "data/IContentErrorPopup.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::Data {

void IContentErrorPopup::Register(Engine::World& world, Engine::WeakPtr<IContentErrorPopup> service) {
  General::internal::RegisterWeak<IContentErrorPopup>(world, std::move(service));
}

IContentErrorPopup* IContentErrorPopup::Registered() {
  return General::internal::RegisteredWeakInCurrentWorld<IContentErrorPopup>();
}

}  // namespace Mirvel::Data
