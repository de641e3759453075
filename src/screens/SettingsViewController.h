// SettingsViewController: the settings screen: the language list, the
// support entry, showing the onboarding again, the place of the share link,
// and the part the AR code reads: the visitor's occlusion settings, stored
// per account under OcclusionPrefsKey (taken at each read and write, so
// every account and the guest have their own entry).
//
// Its listeners (login, each show) are added once, when the screen wakes, so
// opening it again and again never adds more; each show refreshes it
// (SetComponentStatesAndListeners) and sends "opened_settings".
//
// GetOcclusionSettings returns the held record; it reads storage the first
// time and whenever forced. Stored text that holds no settings (see
// OcclusionSettings::FromJson) counts as nothing stored: the held record
// stays and the read does not count, so the next call reads again.
// SaveOcclusionSettings holds the record and stores it at once.
// Owner: its node (a view of the screen framework). Thread rules: main
// thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ar/scene/SceneCollaborators.h"
#include "engine/WeakPtr.h"
#include "screens/OcclusionSettings.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Data {
class ILoginState;
}

namespace Mirvel::Screens {

class LanguageSelectorBehaviour;
class SettingsMaintenanceTools;

class SettingsViewController : public UI::AbstractViewController, public ARScene::IOcclusionSettings {
 public:
  static constexpr const char* kOcclusionPrefsKey = "OcclusionSettings";

  SettingsViewController() = default;
  // A copy takes the settings, never the references or the held record.
  SettingsViewController(const SettingsViewController& other);

  // Who is signed in; unset or gone: nobody.
  Engine::WeakPtr<Data::ILoginState> loginState;

  static constexpr double kHiddenOpenerWindowSeconds = 1.5;

  // The sections the screen drives; unset ones are passed over.
  Engine::WeakPtr<Engine::Node> languageRoot;
  Engine::WeakPtr<LanguageSelectorBehaviour> languageSelector;
  Engine::WeakPtr<Engine::Node> supportRoot;
  // Where the tour's share link goes (a widget of its own, placed by the scene).
  Engine::WeakPtr<Engine::Node> shareLinkRoot;
  Engine::WeakPtr<UI::AbstractViewController> supportView;
  // The copy-database entry, shown only where the tool would copy.
  Engine::WeakPtr<Engine::Node> copyDbButtonRoot;
  Engine::WeakPtr<SettingsMaintenanceTools> maintenanceTools;
  // Shows the onboarding again; unset: the entry does nothing.
  std::function<void()> showOnboarding;

  // Refreshes the sections: the occlusion choice read again, the language
  // list built anew (the old entries go with their listeners).
  void SetComponentStatesAndListeners();
  // Switches the app language by its name ("English"); unknown names do nothing.
  void SetLanguage(const std::string& languageName);
  void OpenSupport();
  void ShowOnboarding();
  // The hidden opener: the third tap within 1.5 s of the first shows the screen.
  void ShowSettingsViewFromMirvelButton();
  int RefreshCount() const { return refreshCount_; }

  // "OcclusionSettings-" + the signed-in user's e-mail, else "OcclusionSettings".
  std::string OcclusionPrefsKey() const;
  OcclusionSettings GetOcclusionSettings(bool force = false);
  void SaveOcclusionSettings(const OcclusionSettings& settings);

  // IOcclusionSettings.
  bool HumanSegmentationEnabled() override { return GetOcclusionSettings(false).humanSegmentationEnabled; }

 protected:
  void Awake() override;

 private:
  int refreshCount_ = 0;
  int numberOfClicks = 0;
  double timeSinceLastClick = -1000.0;
  std::optional<OcclusionSettings> _savedOcclusionSettings;
  bool _didLoadOcclusionSettings = false;
};

}  // namespace Mirvel::Screens
