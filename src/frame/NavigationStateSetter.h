// NavigationStateSetter: a scene component that sets the app's UI state from
// a scene event (a button click calls SetState). It never creates AppStatus.
//
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "frame/AppStatus.h"

namespace Mirvel::General {

class NavigationStateSetter : public Engine::Component {
 public:
  AppStatus::AppUIState uiState = AppStatus::AppUIState::init;

  // Writes uiState to AppStatus when one exists; otherwise does nothing.
  void SetState();
};

}  // namespace Mirvel::General
