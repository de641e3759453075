#include "screens/SettingsViewController.h"

#include "data/ILoginState.h"
#include "engine/World.h"

namespace Mirvel::Screens {

SettingsViewController::SettingsViewController(const SettingsViewController& other)
    : UI::AbstractViewController(other) {}

std::string SettingsViewController::OcclusionPrefsKey() const {
  const Data::ILoginState* login = loginState.Get();
  if (login && login->IsLoggedIn()) return std::string(kOcclusionPrefsKey) + "-" + login->LoggedInEmail();
  return kOcclusionPrefsKey;
}

OcclusionSettings SettingsViewController::GetOcclusionSettings(bool force) {
  if (!_savedOcclusionSettings) _savedOcclusionSettings = OcclusionSettings{};
  if (force || !_didLoadOcclusionSettings) {
    const std::string stored = GetWorld().Prefs().GetString(OcclusionPrefsKey());
    if (std::optional<OcclusionSettings> read = OcclusionSettings::FromJson(stored)) {
      _savedOcclusionSettings = *read;
      _didLoadOcclusionSettings = true;
    }
  }
  return *_savedOcclusionSettings;
}

void SettingsViewController::SaveOcclusionSettings(const OcclusionSettings& settings) {
  _savedOcclusionSettings = settings;
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetString(OcclusionPrefsKey(), settings.ToJson());
  prefs.Save();
}

}  // namespace Mirvel::Screens
