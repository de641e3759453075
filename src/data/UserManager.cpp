#include "data/UserManager.h"

#include <string>

#include "data/Personas.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"

namespace Mirvel::Data {

namespace {

struct PersonaState {
  std::shared_ptr<Persona> current;
  Engine::Event<std::shared_ptr<Persona>> onPersonaChanged;
};

PersonaState& State() {
  if (Engine::World* world = Engine::World::Current()) return world->Service<PersonaState>();
  static PersonaState outsideAnyWorld;
  return outsideAnyWorld;
}

void LogToUI(const std::string& line) { General::Logger::LogToUI(General::Logger::LogType::Logic, line); }

}  // namespace

std::shared_ptr<Persona> UserManager::CurrentPersona() {
  PersonaState& state = State();
  if (state.current) return state.current;
  const std::shared_ptr<General::ProjectConfiguration> settings = General::ActiveProjectConfiguration::Current();
  if (!settings) return std::make_shared<NullPersona>();
  switch (settings->appFlow) {
    case General::AppFlow::SelfGuided:
    case General::AppFlow::SelfGuidedWithoutMap: state.current = std::make_shared<Traveller>(); break;
    default: state.current = std::make_shared<Guest>(); break;
  }
  LogToUI("Initialized as " + std::string(state.current->Name()) + " persona");
  return state.current;
}

void UserManager::SetCurrentPersona(std::shared_ptr<Persona> persona) {
  if (!persona) {
    // Handlers and readers rely on a persona being there; keep the current one.
    Engine::Log::Warning("UserManager: a persona is required; set a Traveller, Guest, Guide or Creator");
    return;
  }
  PersonaState& state = State();
  if (state.current == persona) return;
  state.current = persona;
  LogToUI("Set Persona to " + std::string(persona->Name()));
  state.onPersonaChanged.Raise(persona);
}

Engine::Event<std::shared_ptr<Persona>>& UserManager::OnPersonaChanged() { return State().onPersonaChanged; }

bool UserManager::CurrentPersonaHasMapRight() const { return CurrentPersona()->Can(Access::Map); }

void UserManager::Awake() { General::IPersonaRights::Register(GetWorld(), Weak<General::IPersonaRights>()); }

}  // namespace Mirvel::Data
