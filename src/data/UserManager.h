// UserManager: who is using the app. The current persona and its change event
// are statics, so any code can ask UserManager::CurrentPersona()->Can at any
// time; the component sits in the main scene and will carry the login state.
// The statics act on the current world (two worlds are two devices), or on a
// process-wide state while none is current. The first read picks from the
// app flow of ActiveProjectConfiguration (Traveller when self-guided, else
// Guest); with no configuration published (no composition root, e.g. during
// shutdown) it gives a fresh NullPersona and stores nothing.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "data/Persona.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "frame/IPersonaRights.h"

namespace Mirvel::Data {

// The main scene's component also answers the status checks' question for
// the map right (IPersonaRights), registered when it wakes.
class UserManager : public Engine::Component, public General::IPersonaRights {
 public:
  // The stored persona; else, without a configuration, a new NullPersona
  // (not stored); else a new persona for the configured app flow, stored and
  // logged as "Initialized as <name> persona", without raising
  // OnPersonaChanged. Never nullptr.
  static std::shared_ptr<Persona> CurrentPersona();
  // Stores `persona`, logs "Set Persona to <name>" and raises
  // OnPersonaChanged, unless it is the stored object already (then nothing
  // happens). nullptr is refused with a warning and changes nothing.
  static void SetCurrentPersona(std::shared_ptr<Persona> persona);
  // Raised with the new persona after it is stored.
  static Engine::Event<std::shared_ptr<Persona>>& OnPersonaChanged();

  bool CurrentPersonaHasMapRight() const override;

 protected:
  void Awake() override;
};

}  // namespace Mirvel::Data
