#include "screens/SettingsViewController.h"

#include "data/ILoginState.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IAnalytics.h"
#include "platform/localization/LocalizationManager.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "screens/SettingsMaintenanceTools.h"

namespace Mirvel::Screens {

SettingsViewController::SettingsViewController(const SettingsViewController& other)
    : UI::AbstractViewController(other) {}

void SettingsViewController::Awake() {
  UI::AbstractViewController::Awake();
  if (Data::ILoginState* login = loginState.Get()) Listen(login->OnUserLogin(), [this] { SetComponentStatesAndListeners(); });
  Listen(OnViewWillBecomeVisible, [this] { SetComponentStatesAndListeners(); });
  Listen(OnViewDidBecomeVisible, [this] {
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
      analytics->SendAnalyticsEvent("opened_settings", "");
  });
}

void SettingsViewController::SetComponentStatesAndListeners() {
  ++refreshCount_;
  GetOcclusionSettings(true);
  if (LanguageSelectorBehaviour* selector = languageSelector.Get()) selector->CreateLanguageItems();
  if (Engine::Node* support = supportRoot.Get()) support->SetActive(supportView.Get() != nullptr);
  if (Engine::Node* copy = copyDbButtonRoot.Get()) {
    const SettingsMaintenanceTools* tools = maintenanceTools.Get();
    copy->SetActive(tools && tools->MayCopy());
  }
}

void SettingsViewController::SetLanguage(const std::string& languageName) {
  auto& localization = Platform::Localization::LocalizationManager::Of(GetWorld());
  for (const auto& language : localization.Languages(true)) {
    if (language.name != languageName) continue;
    if (LanguageSelectorBehaviour* selector = languageSelector.Get()) return selector->OnSelectLanguage(language.code);
    localization.SetCurrentLanguage(language.code);
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
      analytics->SendAnalyticsEvent("changed_language", language.code);
    return;
  }
}

void SettingsViewController::OpenSupport() {
  if (UI::AbstractViewController* support = supportView.Get()) support->Show(true, {});
}

void SettingsViewController::ShowOnboarding() {
  if (!showOnboarding) return;
  showOnboarding();
  Show(false, {});
}

void SettingsViewController::ShowSettingsViewFromMirvelButton() {
  const double now = GetWorld().GetClock().Time();
  if (now - timeSinceLastClick > kHiddenOpenerWindowSeconds) {
    numberOfClicks = 0;
    timeSinceLastClick = now;
    return;
  }
  if (++numberOfClicks < 2) return;
  Show(true, {});
  numberOfClicks = 0;
  timeSinceLastClick = now;
}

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
