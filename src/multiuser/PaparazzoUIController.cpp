/*
 * Shows or hides a control layer by the persona's access and a stored preference; an unset
 * preference reads as 0 and hides it.
 */
#include "multiuser/PaparazzoUIController.h"

#include "data/Persona.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Multiuser {

bool PaparazzoUIController::IsPaparazzo() const {
  return Data::UserManager::CurrentPersona()->Can(Data::Access::GlimoMode) &&
         GetWorld().Prefs().GetInt(kPreferenceKey, 0) == 1;
}

void PaparazzoUIController::SetPaparazzoMode() {
  if (Engine::Node* layer = paparazzoUI.Get()) layer->SetActive(IsPaparazzo());
}

}  // namespace Mirvel::Multiuser
