// The four personas and the null persona. Each of the four fixes its rights
// when it is made; NullPersona holds none and stands for "nobody" while the
// app has no composition root (during shutdown).
//
//   Traveller  a self-guided visitor: photos, map, mini map, media controls
//   Guest      a visitor on a guided tour, following a guide's device
//   Guide      leads guided tours and edits: every right but MultiUser
//   Creator    builds and edits tour content: every right but Multipeer
//
// Thread rules: immutable after construction.
#pragma once

#include "data/Persona.h"

namespace Mirvel::Data {

class Traveller final : public Persona {
 public:
  Traveller();
  const AccessSet& Permissions() const override { return permissions; }
  std::string_view Name() const override { return "Traveller"; }

 private:
  const AccessSet permissions;
};

class Guest final : public Persona {
 public:
  Guest();
  const AccessSet& Permissions() const override { return permissions; }
  std::string_view Name() const override { return "Guest"; }

 private:
  const AccessSet permissions;
};

class Guide final : public Persona {
 public:
  Guide();
  const AccessSet& Permissions() const override { return permissions; }
  std::string_view Name() const override { return "Guide"; }

 private:
  const AccessSet permissions;
};

class Creator final : public Persona {
 public:
  Creator();
  const AccessSet& Permissions() const override { return permissions; }
  std::string_view Name() const override { return "Creator"; }

 private:
  const AccessSet permissions;
};

class NullPersona final : public Persona {
 public:
  // Always empty, so Can is false for every right.
  const AccessSet& Permissions() const override;
  std::string_view Name() const override { return "NullPersona"; }
};

}  // namespace Mirvel::Data
