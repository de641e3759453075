/*
 * Picks one of three option sets by the persona's runtime type; a null pointer fails each cast and
 * gets guestMode.
 */
#include "screens/SettingsConfig.h"

#include "data/Personas.h"

namespace Mirvel::Screens {

const SettingsConfigOption& SettingsConfig::For(const Data::Persona* persona) const {
  if (dynamic_cast<const Data::Creator*>(persona) || dynamic_cast<const Data::Guide*>(persona)) return guideMode;
  if (dynamic_cast<const Data::Traveller*>(persona)) return travellerMode;
  return guestMode;
}

}  // namespace Mirvel::Screens
