// Global: the composition root of the app, one component of the main scene
// reached as Global::Instance(). It holds the references the scene builder
// sets (weak handles to the managers and views of every subsystem), the
// working copy of the project configuration (`settings`) and the tour
// database, and wires the app when the main scene wakes. It is also the
// common entry for term lookups, the generic popup and notification.
//
// Lifetime: as long as the main scene (the whole run). Handlers added at
// wake stay for the run and are removed when it is destroyed.
// Thread rules: main thread only; delays use the world's scheduler.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ICloudBackendHandler.h"
#include "location/ICurrentStation.h"
#include "location/ICurrentLocationManager.h"
#include "location/IMapController.h"
#include "ui/INotificationWindow.h"
#include "ui/IOnboardingController.h"
#include "ui/IPointOfInterestPanel.h"
#include "ui/IPopupWindow.h"
#include "location/IPreviewPanelController.h"
#include "ui/PromptButton.h"
#include "data/CmsClientSettingsFile.h"
#include "data/DatabaseManager.h"
#include "data/IContentErrorPopup.h"
#include "editor/IEditToolbarState.h"
#include "engine/AudioSource.h"
#include "engine/Canvas.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IInfoOverlay.h"
#include "frame/INotificationService.h"
#include "frame/ITermTranslator.h"
#include "frame/MirvelProjectManager.h"
#include "frame/ProjectConfiguration.h"
#include "frame/Singleton.h"
#include "platform/localization/Culture.h"

namespace Mirvel::Data {
class CloudBackendHandler;
class DatabaseManager;
class IContentManager;
class IDeridiriManager;
class ILoginState;
class IMultipeerManager;
}  // namespace Mirvel::Data

namespace Mirvel::Content {
class ScavengerHuntProgressbar;
}  // namespace Mirvel::Content

namespace Mirvel::UI {
class UIManager;
class NudgeHelper;
class TranslucentImageSource;
}  // namespace Mirvel::UI

namespace Mirvel::Multiuser {
class NetworkManagerBase;
}

namespace Mirvel::Core {
class DirectMessageSystem;
}

namespace Mirvel::General {

class Logger;
class PermissionsManager;
class InternetChecker;
class StatusChecker;
class ModeSelector;

class Global : public Helpers::Singleton<Global>,
               public INotificationService,
               public ITermTranslator,
               public Data::IContentErrorPopup {
 public:
  static constexpr const char* scenePrefabTag = "varevedodoScenePrefab";
  static constexpr const char* sceneObjectPrefabTag = "varevedodoObjectPrefab";
  static constexpr const char* cloudAnchorPrefabTag = "cloudAnchorPrefab";
  static constexpr const char* navigationTargetObjectTag = "navigationTargetObject";
  static constexpr float kLowMemoryIntervalSeconds = 60.0f;

  // Set by the scene builder.
  std::optional<std::string> databaseAsset;  // the built-in default database text
  Engine::WeakPtr<MirvelProjectManager> projectManager;
  Engine::WeakPtr<ICloudBackendHandler> cloudBackendHandler;
  Engine::WeakPtr<Data::ILoginState> loginState;
  // The database's cloud copies: the transfers, and the editor's save after
  // a login's copy arrived.
  Engine::WeakPtr<Data::CloudBackendHandler> cloudBackend;
  std::function<void()> saveEditsAfterLoginDownload;
  Engine::WeakPtr<IARSwitch> arCalibrationManager;
  Engine::WeakPtr<Engine::Node> arWorldMapController;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<IMapController> mapController;  // also the map's UI controller
  Engine::WeakPtr<ICurrentLocationManager> currentLocationManager;
  Engine::WeakPtr<ICurrentStation> contentManager;
  Engine::WeakPtr<Data::IContentManager> tourContent;  // the same component, as the database sees it
  Engine::WeakPtr<IPreviewPanelController> previewPanelController;
  Engine::WeakPtr<IPointOfInterestPanel> poiPanel;
  Engine::WeakPtr<IOnboardingController> onboardingController;
  // Handed to the tour database when it is made: the content editor (term
  // changes, list refresh) and the guided-tour channel (database sync).
  Engine::WeakPtr<Data::IDeridiriManager> deridiriManager;
  Engine::WeakPtr<Data::IMultipeerManager> multipeerManager;
  // The peer packet layer's manager.
  Engine::WeakPtr<Multiuser::NetworkManagerBase> networkManager;
  Engine::WeakPtr<IPopupWindow> genericPopup;
  Engine::WeakPtr<INotificationWindow> genericNotification;
  Engine::WeakPtr<IInfoOverlay> infoOverlay;
  Engine::WeakPtr<Engine::Canvas> masterCanvas;
  Engine::WeakPtr<Engine::Canvas> popUpCanvas;
  // The scene's UI registry (views find it per world themselves).
  Engine::WeakPtr<UI::UIManager> uiManager;
  Engine::WeakPtr<Engine::Node> guestModeSettingsButton;
  // Plays the UI's one-shot sounds (the prompt and toast sound).
  Engine::WeakPtr<Engine::AudioSource> oneshotAudioSource;
  Engine::WeakPtr<PermissionsManager> permissionsManager;
  Engine::WeakPtr<Core::DirectMessageSystem> messageSystem;
  Engine::WeakPtr<InternetChecker> internetChecker;
  Engine::WeakPtr<StatusChecker> statusChecker;
  Engine::WeakPtr<ModeSelector> modeSelector;
  // The hint bubbles on the nearest station's marker and on the scene selector's Next button.
  Engine::WeakPtr<UI::NudgeHelper> firstStationNudgeHelper;
  Engine::WeakPtr<UI::NudgeHelper> nextSceneNudgeHelper;
  // The translucent blur's source on the map camera.
  Engine::WeakPtr<UI::TranslucentImageSource> mapCameraTranslucentSource;
  // The app's built-in resources (the built-in content source reads them).
  std::filesystem::path resourcesFolder;
  // The tour author's own media (beside the tour's files); empty: none.
  std::filesystem::path contentFolder;
  // The CMS client's own settings (server addresses), read with the scene.
  std::optional<Data::CmsClientSettings> cmsClientSettings;
  // Where the remote asset catalog's index lies: an http(s) address or a folder.
  std::string assetCatalogAddress;
  // The scene's in-app log, looked up when Global wakes.
  Engine::WeakPtr<Logger> adminLogger;
  Engine::WeakPtr<Engine::Node> remoteInspectorServer;
  // The developer overlay of frame times, shown by the settings screen's switch.
  Engine::WeakPtr<Engine::Node> performanceGraph;
  // The scavenger hunt's HUD.
  Engine::WeakPtr<Content::ScavengerHuntProgressbar> scavengerHuntProgressbar;

  // Made at wake.
  std::shared_ptr<ProjectConfiguration> settings;
  std::unique_ptr<Data::DatabaseManager> databaseManager;
  std::vector<Engine::WeakPtr<Engine::Canvas>> allSceneCanvases;
  bool accessibilityModeEnabled = false;
  bool accessibilityModeOnFingerDown = false;

  ~Global() override;

  // Term lookups: the translation in the current language, else the term
  // (OrTerm) or the empty text (OrEmpty).
  std::string GetTermTranslationOrTerm(const std::string& term) const;

  // The in-AR editor's toolbar; without one, edit mode counts as off.
  Engine::WeakPtr<Editor::IEditToolbarState> editToolbar;
  // Whether the edit toolbar shows (the content sources' error popups ask).
  bool IsEditToolbarShown() const override;
  void ShowWarningPopup(const std::string& titleTerm, const std::string& messageTerm,
                        const std::string& buttonTerm) override;
  std::string GetTermTranslationOrEmpty(const std::string& term) const;
  std::optional<std::string> TranslationOf(const std::string& term) const override;

  // The generic popup; nothing when the scene has none.
  void CreatePopup(const std::string& title, const std::string& message, std::vector<PromptButton> buttons,
                   Icon icon = Icon::None);
  void CreatePopup(const std::string& title, const std::string& message, PromptButton button, Icon icon = Icon::None);
  // One button (labelled "Button.Okay") that runs `onClick`; the lost-focus flag is not passed on.
  void CreatePopup(const std::string& title, const std::string& message, std::function<void()> onClick, Icon icon,
                   bool closeOnLostFocus);
  // Dismissable by a tap; with secondsToHide above 0 this notification
  // closes without its callback once it has been on screen that long.
  void CreateNotification(const std::string& title, const std::string& message, const std::string& backgroundColor,
                          std::function<void()> onDismiss, Icon icon, bool closeOnLostFocus, float secondsToHide);
  void CreateNotification(const std::string& title, const std::string& message, PromptButton button,
                          const std::string& backgroundColor, Icon icon, bool closeOnLostFocus);
  void CreateNotification(const std::string& title, const std::string& message, std::vector<PromptButton> buttons,
                          const std::string& backgroundColor, Icon icon, bool closeOnLostFocus);
  void CreateNotification(const NotificationRequest& request) override;

  // The culture of the localization's current language; the device's own
  // when that code names no known culture.
  static Platform::Localization::Culture GetCultureForCurrentLanguage();
  // True when the device reports any network reachability. Else false, with
  // "Network is not reachable" given to onFailure, or logged as a warning
  // when there is no callback.
  static bool TestNetworkConnectivity(const std::function<void(const std::string&)>& onFailure = {});

  // Calls back at once with true; no token is fetched.
  void GetAndSetAuthToken(const std::function<void(bool)>& callback) { callback(true); }

  void InitMap();
  void SetMapState();
  void SetAllowedScreenOrientations();
  // The low-memory clean-up, at most once per 60 s (the first one always runs).
  void OnLowMemoryCleanUp();
  // Releases of unused assets so far (at start and in low-memory clean-ups with AR off).
  int UnusedAssetReleaseCount() const { return unusedAssetReleases_; }

  void EnableGO(Engine::Node* node);
  void DisableGO(Engine::Node* node);

  bool IsWired() const { return wired_; }

 protected:
  void OnAwake() override;
  void Start() override;
  void OnDestroyed() override;

 private:
  Engine::Routine StartRoutineBody();
  Engine::Routine MapStateAfterAnimation();
  void LoadDatabase();
  void AddCmsSource(Engine::World& world, const ProjectConfiguration& settings);
  void OnCloudLoginSucceeded();
  void OnModeChoiceState(AppStatus::AppUIState oldState, AppStatus::AppUIState newState);
  void ApplyMode(StationDisplayType mode);
  void ReleaseUnusedAssets();
  void HidePanelOnDatabaseChange();

  bool wired_ = false;
  bool mapStateSubscribed_ = false;
  bool lowMemoryHasRun_ = false;
  float _lastLowMemoryEventTime = 0.0f;
  int unusedAssetReleases_ = 0;
  Engine::EventToken personaToken_;
  Engine::EventToken mapRedrawToken_;
};


}  // namespace Mirvel::General
