// Persona: who is using the app, as a fixed set of Access rights. The
// concrete personas are in Personas.h; the current one is
// UserManager::CurrentPersona().
//
// Personas are compared by identity (a new Traveller replacing a Traveller is
// a change), so they are held by shared_ptr and never copied. A persona's
// set is fixed when it is made.
// Thread rules: immutable after construction; safe to read from any thread.
#pragma once

#include <string_view>

#include "data/Access.h"

namespace Mirvel::Data {

class Persona {
 public:
  Persona() = default;
  Persona(const Persona&) = delete;
  Persona& operator=(const Persona&) = delete;
  virtual ~Persona() = default;

  // The persona's rights.
  virtual const AccessSet& Permissions() const = 0;
  // The name wherever a persona is stored or logged: "Traveller", "Guest",
  // "Guide", "Creator" or "NullPersona".
  virtual std::string_view Name() const = 0;

  // True when Permissions() holds the right. Not virtual: personas differ
  // only in their sets.
  bool Can(Access permission) const;
};

}  // namespace Mirvel::Data
