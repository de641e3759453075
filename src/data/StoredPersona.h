// The persona stored for an account (player preference "Persona-" + the
// account's e-mail address) as a login restores it. Only the four persona
// names count: an empty, unknown or unreadable value is nothing stored, so
// it can never read as a persona with more rights.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Mirvel::Engine {
class PlayerPreferences;
}

namespace Mirvel::Data {

class Persona;

inline constexpr const char* kPersonaPreferencePrefix = "Persona-";

// The persona of that name; nullptr for any other text.
std::shared_ptr<Persona> PersonaFromName(std::string_view name);
// nullptr when nothing (or nothing readable) is stored for the account.
std::shared_ptr<Persona> ReadStoredPersona(const Engine::PlayerPreferences& preferences, const std::string& email);

}  // namespace Mirvel::Data
