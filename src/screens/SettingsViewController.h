// SettingsViewController: the settings screen: the signed-in account and
// logout, the guide-mode switch, the language list, the occlusion switches,
// the support entry, showing the onboarding again, the build information,
// the log and performance overlays' switches, the maintenance tools and the
// place of the share link. What a visitor sees follows the persona's option
// set (SettingsConfig), the login and the project; the screen is refreshed
// (SetComponentStatesAndListeners) on every show, on persona, login, logout
// and database changes.
//
// It owns the visitor's occlusion settings, stored per account under
// OcclusionPrefsKey (taken at each read and write, so every account and the
// guest have their own entry). GetOcclusionSettings returns the held record;
// it reads storage the first time and whenever forced. Stored text that
// holds no settings (see OcclusionSettings::FromJson) counts as nothing
// stored: the held record stays and the read does not count, so the next
// call reads again. SaveOcclusionSettings holds the record and stores it.
//
// Its own listeners are added once (at wake and first start); the switches'
// listeners are replaced on every refresh, so opening the screen again and
// again never piles them up. Unset references and hooks are passed over.
// Owner: its node (a view of the screen framework; the scene builder sets
// the references). Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ar/scene/SceneCollaborators.h"
#include "engine/LayoutElement.h"
#include "engine/Text.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/WeakPtr.h"
#include "screens/OcclusionSettings.h"
#include "screens/SettingsConfig.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Data {
class CloudBackendHandler;
class ILoginState;
}  // namespace Mirvel::Data

namespace Mirvel::Screens {

class ILoginScreen;
class LanguageSelectorBehaviour;
class LoginViewController;
class SettingsMaintenanceTools;
class ToggleSlider;

class SettingsViewController : public UI::AbstractViewController, public ARScene::IOcclusionSettings {
 public:
  static constexpr const char* kOcclusionPrefsKey = "OcclusionSettings";
  static constexpr const char* kBuildInfoResource = "buildInfo";
  static constexpr double kHiddenOpenerWindowSeconds = 1.5;
  static constexpr float kLandscapePreferredWidth = 600.0f;
  static constexpr float kPortraitFlexibleWidth = 25.0f;
  static constexpr int kTabletRightInset = 300;

  SettingsViewController() = default;
  // A copy takes the settings, never the references or the held record.
  SettingsViewController(const SettingsViewController& other);

  SettingsConfig settingsConfig;

  // Who is signed in; unset or gone: nobody.
  Engine::WeakPtr<Data::ILoginState> loginState;
  // The cloud user (signed in, anonymous); unset: none.
  Engine::WeakPtr<Data::CloudBackendHandler> cloudBackend;
  // The login screen, for logout; unset: logout only forgets the deep link.
  Engine::WeakPtr<LoginViewController> loginView;

  // Sections.
  Engine::WeakPtr<Engine::Node> loginInfoRoot;
  Engine::WeakPtr<Engine::Node> logoutRoot;
  Engine::WeakPtr<Engine::Node> guideModeRoot;
  Engine::WeakPtr<Engine::Node> languageRoot;
  Engine::WeakPtr<Engine::Node> occlusionRoot;
  Engine::WeakPtr<Engine::Node> humanOcclusionRoot;
  Engine::WeakPtr<Engine::Node> environmentOcclusionRoot;
  Engine::WeakPtr<Engine::Node> geofencesPermissionsRoot;
  Engine::WeakPtr<Engine::Node> developerModeRoot;
  Engine::WeakPtr<Engine::Node> developerOptionsRoot;
  Engine::WeakPtr<Engine::Node> supportRoot;
  Engine::WeakPtr<Engine::Node> mirvelButton;
  Engine::WeakPtr<Engine::Node> buildInfoRoot;
  // Where the tour's share link goes (a widget of its own, placed by the scene).
  Engine::WeakPtr<Engine::Node> shareLinkRoot;
  // The copy-database entry, shown only where the tool would copy.
  Engine::WeakPtr<Engine::Node> copyDbButtonRoot;

  // Switches, texts and layout.
  Engine::WeakPtr<ToggleSlider> guideToggleSlider;
  Engine::WeakPtr<ToggleSlider> humanOcclusionToggle;
  Engine::WeakPtr<ToggleSlider> environmentOcclusionToggle;
  Engine::WeakPtr<ToggleSlider> logToggle;
  Engine::WeakPtr<ToggleSlider> performanceGraphToggle;
  Engine::WeakPtr<Engine::Text> loggedInUserText;
  Engine::WeakPtr<Engine::Text> logoutHeader;
  Engine::WeakPtr<Engine::Text> loginInfoHeader;
  Engine::WeakPtr<Engine::Text> buildDateText;
  Engine::WeakPtr<Engine::Text> buildHashText;
  Engine::WeakPtr<Engine::LayoutElement> portraitLayoutElement;
  Engine::WeakPtr<Engine::VerticalLayoutGroup> scrollViewContentLayoutGroup;
  // The overlays the log and performance switches show and hide.
  Engine::WeakPtr<Engine::Node> guideLog;
  Engine::WeakPtr<Engine::Node> performanceGraph;

  Engine::WeakPtr<LanguageSelectorBehaviour> languageSelector;
  Engine::WeakPtr<UI::AbstractViewController> supportView;
  Engine::WeakPtr<SettingsMaintenanceTools> maintenanceTools;

  // Hooks the scene sets.
  // Shows the onboarding again; unset: the entry does nothing.
  std::function<void()> showOnboarding;
  // The guide-mode switch's action.
  std::function<void(bool on)> enableGuideMode;
  // Whether the device can occlude by people / by the environment.
  std::function<bool()> humanOcclusionSupported;
  std::function<bool()> environmentOcclusionSupported;
  // The loaded tour database's `login` (shown with nobody logged in).
  std::function<std::string()> databaseLogin;
  // The database was replaced (subscribed once, at first start).
  std::function<Engine::Event<>*()> databaseChanged;
  // The build record's text; none: the resource is missing.
  std::function<std::optional<std::string>()> loadBuildInfo;

  // The full refresh of sections and switches, in the documented order.
  void SetComponentStatesAndListeners();
  // The option set in force (all true before the first refresh).
  const SettingsConfigOption& ActiveOptions() const { return activeOptions_; }
  // Switches the app language by its name ("English"); unknown names do nothing.
  void SetLanguage(const std::string& languageName);
  void OpenSupport();
  // Opens, in the system browser (`openURL`), the address the term stands
  // for in the current language; a translation that is not an http or
  // https address is not opened.
  void GoToURLFromLocalizationTerm(const std::string& term);
  std::function<void(const std::string&)> openURL;
  void ShowOnboarding();
  // Forgets the deep link, logs the user out and shows the login screen;
  // the next sign-in makes the visitor a Traveller.
  void OnLogoutButton();
  // A user logged out elsewhere: hides the screen if shown, then refreshes.
  void OnUserLoggedOut();
  // The hidden opener: the third tap within 1.5 s of the first shows the screen.
  void ShowSettingsViewFromMirvelButton();
  // Sizes the section list for the screen's orientation.
  void ApplyOrientationLayout();
  int RefreshCount() const { return refreshCount_; }

  // "OcclusionSettings-" + the signed-in user's e-mail, else "OcclusionSettings".
  std::string OcclusionPrefsKey() const;
  OcclusionSettings GetOcclusionSettings(bool force = false);
  void SaveOcclusionSettings(const OcclusionSettings& settings);

  // IOcclusionSettings.
  bool HumanSegmentationEnabled() override { return GetOcclusionSettings(false).humanSegmentationEnabled; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  bool IsLoggedIn() const;
  void RefreshLoginSections(const SettingsConfigOption& options);
  void RefreshOcclusion(const SettingsConfigOption& options);
  void BindOverlaySwitch(const Engine::WeakPtr<ToggleSlider>& toggle, const Engine::WeakPtr<Engine::Node>& overlay);
  void ApplyBuildInfo();

  int refreshCount_ = 0;
  int numberOfClicks = 0;
  double timeSinceLastClick = -1000.0;
  SettingsConfigOption activeOptions_;
  std::optional<OcclusionSettings> _savedOcclusionSettings;
  bool _didLoadOcclusionSettings = false;
};

}  // namespace Mirvel::Screens
