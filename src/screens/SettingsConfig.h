// SettingsConfig: which sections of the settings screen each persona sees:
// one SettingsConfigOption per kind of visitor, chosen from the current
// persona (a Creator and a Guide share guideMode; a Guest, an unknown
// persona or none get guestMode). Three of the switches (loginInfo, support,
// mirvelButton) are carried only: nothing reads them. Thread rules: none
// (value types).
#pragma once

namespace Mirvel::Data {
class Persona;
}

namespace Mirvel::Screens {

struct SettingsConfigOption {
  bool loginInfo = true;
  bool guideModeToggle = true;
  bool languageOptions = true;
  bool occlusionOptions = true;
  bool support = true;
  bool logoutButton = true;
  bool mirvelButton = true;
};

struct SettingsConfig {
  SettingsConfigOption guestMode;
  SettingsConfigOption travellerMode;
  SettingsConfigOption guideMode;

  // The set for `persona` (nullptr: none).
  const SettingsConfigOption& For(const Data::Persona* persona) const;
};

}  // namespace Mirvel::Screens
