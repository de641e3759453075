/*
 * Turns the text stored under an account's preference key into a new persona object, by exact,
 * case-sensitive comparison with four fixed names.
 */
#include "data/StoredPersona.h"

#include "data/Personas.h"
#include "engine/PlayerPreferences.h"

namespace Mirvel::Data {

std::shared_ptr<Persona> PersonaFromName(std::string_view name) {
  if (name == "Traveller") return std::make_shared<Traveller>();
  if (name == "Guest") return std::make_shared<Guest>();
  if (name == "Guide") return std::make_shared<Guide>();
  if (name == "Creator") return std::make_shared<Creator>();
  return nullptr;
}

std::shared_ptr<Persona> ReadStoredPersona(const Engine::PlayerPreferences& preferences, const std::string& email) {
  const std::string key = kPersonaPreferencePrefix + email;
  // An empty address is refused first, because its key would be the bare prefix and belong to no
  // account.
  if (email.empty() || !preferences.HasKey(key)) return nullptr;
  return PersonaFromName(preferences.GetString(key));
}

}  // namespace Mirvel::Data
