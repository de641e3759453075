/*
 * Hands uiState to AppStatus, asking for the instance only after isInstantiated confirms one.
 */
#include "frame/NavigationStateSetter.h"

namespace Mirvel::General {

void NavigationStateSetter::SetState() {
  if (!AppStatus::isInstantiated()) return;
  if (AppStatus* status = AppStatus::Instance()) status->SetAppUIState(uiState);
}

}  // namespace Mirvel::General
