// The census of the assembled app: every component the main scene is meant
// to hold, each with the collaborators it needs. A component built but never
// placed, or placed with its links left unset, makes the app silently lack
// it; the census names each such gap. Add every new component here.
//
// Left unset because what would serve them is not built yet (each gets the
// neutral behaviour its interface describes):
// - TourCommandInterpreter.livestream, GuideModeController.livestream: the
//   live-stream mode (the guide's top menu, paparazzo and livestream modes).
// - TourCommandInterpreter.cameraAdjustment: camera-image adjustment presets.
// - The guide status display, which starts and stops the peer connection by
//   the expected guest count: with guide sync on the connection starts with
//   the app instead (GuidedTourScreens).
// - The start button's start-station logic and its sound, the calibration
//   sound (ARMedia), point clouds (the simulated AR framework has none) and
//   the capture view that guide mode asks about.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/GuidingSplineManager.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "app/CloudBackendLink.h"
#include "data/CloudBackendHandler.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/LoginViewController.h"
#include "app/Global.h"
#include "app/ImageManagerStandIn.h"
#include "app/PoiRowTemplates.h"
#include "app/ModeSelector.h"
#include "app/StationScreens.h"
#include "content/AudioManager.h"
#include "content/FullscreenMediaController.h"
#include "data/UserManager.h"
#include "editor/DeridiriManager.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/BaseMessageSystem.h"
#include "frame/DebugLogMessage.h"
#include "frame/DirectMessageSystem.h"
#include "frame/IARSwitch.h"
#include "frame/ILocationStatus.h"
#include "frame/INotificationService.h"
#include "frame/IPersonaRights.h"
#include "frame/IToastService.h"
#include "frame/InternetChecker.h"
#include "frame/Logger.h"
#include "frame/MirvelProjectManager.h"
#include "frame/MirvelSDK.h"
#include "frame/PermissionsManager.h"
#include "frame/RequestPermission.h"
#include "frame/StatusChecker.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapController.h"
#include "location/MapDecorations.h"
#include "location/MapUIController.h"
#include "location/MapLocationService.h"
#include "location/PreviewPanelController.h"
#include "location/StationMarkerSet.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/SyncedVideoChannel.h"
#include "multiuser/TourCommandInterpreter.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/OnboardingController.h"
#include "screens/CameraOnboardingViewController.h"
#include "ui/HelpScreenOpener.h"
#include "ui/HelpScreenViewController.h"
#include "ui/InfoOverlay.h"
#include "ui/Notification.h"
#include "ui/PoiBehaviour.h"
#include "ui/PopupWindow.h"
#include "ui/UIManager.h"

namespace Mirvel::App::Census {

// Collects what is missing, one line per gap: "<Component>: <what>".
class Gaps {
 public:
  explicit Gaps(Engine::World& world) : world_(world) {}

  // The one component of type T (inactive ones count), or a gap.
  template <class T>
  T* One(const std::string& name) {
    const auto all = world_.FindComponents<T>(true);
    if (all.empty()) {
      lines_.push_back(name + ": not in the main scene");
      return nullptr;
    }
    if (all.size() > 1) lines_.push_back(name + ": " + std::to_string(all.size()) + " in the main scene, not one");
    return all.front();
  }
  void Need(bool present, const std::string& name, const std::string& what) {
    if (!present) lines_.push_back(name + ": " + what);
  }
  template <class P>
  void Link(const P& handle, const std::string& name, const std::string& field) {
    Need(handle.Get() != nullptr, name, field + " not set");
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  Engine::World& world_;
  std::vector<std::string> lines_;
};

// The gaps of the main scene in `world` (empty: everything is there and connected).
inline std::vector<std::string> TakeCensus(Engine::World& world) {
  Gaps g(world);
  using General::Global;

  if (auto* global = g.One<Global>("Global")) {
    const std::string n = "Global";
    g.Need(global->IsWired(), n, "not wired at wake");
    g.Need(global->settings != nullptr, n, "no working configuration");
    g.Need(global->databaseManager != nullptr, n, "no tour database");
    g.Link(global->projectManager, n, "projectManager");
    g.Link(global->cloudBackendHandler, n, "cloudBackendHandler");
    g.Link(global->loginState, n, "loginState");
    g.Link(global->cloudBackend, n, "cloudBackend");
    g.Need(static_cast<bool>(global->saveEditsAfterLoginDownload), n, "saveEditsAfterLoginDownload not set");
    g.Link(global->arCalibrationManager, n, "arCalibrationManager");
    g.Link(global->objectsOrigin, n, "objectsOrigin");
    g.Link(global->mapController, n, "mapController");
    g.Link(global->currentLocationManager, n, "currentLocationManager");
    g.Link(global->contentManager, n, "contentManager");
    g.Link(global->tourContent, n, "tourContent");
    g.Link(global->previewPanelController, n, "previewPanelController");
    g.Link(global->poiPanel, n, "poiPanel");
    g.Link(global->onboardingController, n, "onboardingController");
    g.Link(global->deridiriManager, n, "deridiriManager");
    g.Link(global->multipeerManager, n, "multipeerManager");
    g.Link(global->genericPopup, n, "genericPopup");
    g.Link(global->genericNotification, n, "genericNotification");
    g.Link(global->infoOverlay, n, "infoOverlay");
    g.Link(global->masterCanvas, n, "masterCanvas");
    g.Link(global->popUpCanvas, n, "popUpCanvas");
    g.Link(global->uiManager, n, "uiManager");
    g.Link(global->adminLogger, n, "adminLogger");
    g.Link(global->guestModeSettingsButton, n, "guestModeSettingsButton");
    g.Link(global->oneshotAudioSource, n, "oneshotAudioSource");
    g.Link(global->permissionsManager, n, "permissionsManager");
    g.Link(global->messageSystem, n, "messageSystem");
    g.Link(global->internetChecker, n, "internetChecker");
    g.Link(global->statusChecker, n, "statusChecker");
    g.Link(global->modeSelector, n, "modeSelector");
  }
  g.One<General::MirvelProjectManager>("MirvelProjectManager");
  if (auto* users = g.One<Data::UserManager>("UserManager")) {
    g.Link(users->cloudBackendHandler, "UserManager", "cloudBackendHandler");
    g.Need(static_cast<bool>(users->databaseManager), "UserManager", "databaseManager not set");
  }
  if (auto* cloud = g.One<Data::CloudBackendHandler>("CloudBackendHandler")) {
    g.Link(cloud->userManager, "CloudBackendHandler", "userManager");
    g.Need(static_cast<bool>(cloud->databaseManager), "CloudBackendHandler", "databaseManager not set");
    g.Need(cloud->IsInitialized(), "CloudBackendHandler", "no cloud backend");
  }
  if (auto* link = g.One<CloudBackendLink>("CloudBackendLink")) g.Link(link->handler, "CloudBackendLink", "handler");
  if (auto* login = g.One<Screens::LoginViewController>("LoginViewController")) {
    const std::string n = "LoginViewController";
    g.Link(login->usernameInputField, n, "usernameInputField");
    g.Link(login->passwordInputField, n, "passwordInputField");
    g.Link(login->loginButton, n, "loginButton");
    g.Link(login->userManager, n, "userManager");
    g.Link(login->popup, n, "popup");
    g.Need(static_cast<bool>(login->databaseManager), n, "databaseManager not set");
    g.Need(static_cast<bool>(login->returnToMap), n, "returnToMap not set");
  }
  g.One<General::Logger>("Logger");
  if (auto* status = g.One<General::AppStatus>("AppStatus")) g.Link(status->contentManager, "AppStatus", "contentManager");

  // Core services: permissions, the SDK and its text commands, connectivity.
  auto* permissions = g.One<General::PermissionsManager>("PermissionsManager");
  if (auto* sdk = g.One<Core::MirvelSDK>("MirvelSDK")) g.Need(sdk->IsInitialized(), "MirvelSDK", "not initialised");
  if (auto* commands = g.One<Core::DirectMessageSystem>("DirectMessageSystem")) {
    const std::string n = "DirectMessageSystem";
    g.Need(Core::BaseMessageSystem::Instance() == commands, n, "not the dispatcher's single instance");
    bool log = false, request = false;
    for (Core::CoreMessageBase* handler : commands->RegisteredHandlers()) {
      if (dynamic_cast<Core::DebugLogMessage*>(handler)) log = true;
      if (auto* r = dynamic_cast<Core::RequestPermission*>(handler)) {
        request = true;
        g.Need(r->HasPermissionRequester(), n, "\"requestPermission\" has no permission requester");
      }
    }
    g.Need(log, n, "no \"log\" handler registered");
    g.Need(request, n, "no \"requestPermission\" handler registered");
  }
  if (auto* internet = g.One<General::InternetChecker>("InternetChecker")) {
    g.Need(General::InternetChecker::Instance() == internet, "InternetChecker", "not the single instance");
    g.Need(General::IToastService::Registered() != nullptr, "InternetChecker", "no toast service registered");
    g.Need(General::IARSwitch::Registered() != nullptr, "InternetChecker", "no AR switch registered");
  }
  if (auto* watchdog = g.One<General::StatusChecker>("StatusChecker")) {
    g.Need(watchdog->IsActiveAndEnabled() && watchdog->currentTime > 0, "StatusChecker", "not ticking");
    g.Need(General::IPersonaRights::Registered() != nullptr, "StatusChecker", "no persona rights registered");
    g.Need(General::ILocationStatus::Registered() != nullptr, "StatusChecker", "no location status registered");
    g.Need(General::INotificationService::Registered() != nullptr, "StatusChecker", "no notification service");
  }

  // Location and map.
  if (auto* service = g.One<Location::MapLocationService>("MapLocationService"))
    g.Need(permissions && service->permissionsManager.Get() == permissions, "MapLocationService",
           "permissionsManager not the scene's");
  if (auto* content = g.One<Location::ContentManager>("ContentManager")) {
    const std::string n = "ContentManager";
    g.Link(content->mapController, n, "mapController");
    g.Link(content->previewPanelController, n, "previewPanelController");
    g.Link(content->arCalibrationManager, n, "arCalibrationManager");
    g.Link(content->arSceneManager, n, "arSceneManager");
    g.Link(content->currentLocationManager, n, "currentLocationManager");
    g.Link(content->loginState, n, "loginState");
  }
  if (auto* location = g.One<Location::CurrentLocationManager>("CurrentLocationManager")) {
    const std::string n = "CurrentLocationManager";
    g.Link(location->mapController, n, "mapController");
    g.Link(location->contentManager, n, "contentManager");
    g.Link(location->previewPanelController, n, "previewPanelController");
    g.Link(location->arCalibrationManager, n, "arCalibrationManager");
    g.Link(location->arSceneManager, n, "arSceneManager");
    g.Link(location->guidingSplineManager, n, "guidingSplineManager");
    g.Link(location->objectsOrigin, n, "objectsOrigin");
  }
  if (auto* preview = g.One<Location::PreviewPanelController>("PreviewPanelController")) {
    const std::string n = "PreviewPanelController";
    g.Link(preview->contentManager, n, "contentManager");
    g.Link(preview->currentLocationManager, n, "currentLocationManager");
    g.Link(preview->mapUIController, n, "mapUIController");
    g.Link(preview->poiPanel, n, "poiPanel");
    g.Link(preview->images, n, "images");
    g.Link(preview->fullscreenMedia, n, "fullscreenMedia");
  }
  if (auto* map = g.One<Location::MapController>("MapController")) {
    const std::string n = "MapController";
    g.Link(map->stationMarkerSet, n, "stationMarkerSet");
    g.Link(map->contentManager, n, "contentManager");
    g.Link(map->mapUIController, n, "mapUIController");
    g.Need(map->cityTitle.Get() && map->cityTitle->GetComponent<Location::TitleManager>(), n,
           "cityTitle does not carry the TitleManager");
    g.Need(map->adminGpsMarker.Get() && map->adminGpsMarker->GetComponent<Location::AdminMarkersManager>(), n,
           "adminGpsMarker does not carry the AdminMarkersManager");
  }
  if (auto* mapUi = g.One<Location::MapUIController>("MapUIController")) {
    const std::string n = "MapUIController";
    g.Link(mapUi->mapCamera, n, "mapCamera");
    g.Link(mapUi->mapAudioListener, n, "mapAudioListener");
    g.Need(static_cast<bool>(mapUi->arCamera), n, "arCamera not set");
  }
  if (auto* title = g.One<Location::TitleManager>("TitleManager")) g.Link(title->map, "TitleManager", "map");
  if (auto* admin = g.One<Location::AdminMarkersManager>("AdminMarkersManager"))
    g.Link(admin->map, "AdminMarkersManager", "map");
  g.One<Location::StationMarkerSet>("StationMarkerSet");
  if (auto* selector = g.One<General::ModeSelector>("ModeSelector")) {
    g.Need(selector->GetNode().GetComponent<Engine::CanvasGroup>() != nullptr, "ModeSelector", "no canvas group");
    auto* stations = g.One<StationEnvironment>("StationEnvironment");
    g.Need(stations && stations->modeSelector.Get() == selector, "ModeSelector", "not behind the Go button");
  }

  // UI.
  g.One<UI::UIManager>("UIManager");
  g.One<UI::PoiBehaviour>("PoiBehaviour");
  // Every prompt lies below the onboarding and the fullscreen viewer.
  auto screensSet = [&g](const UI::Prompt& prompt, const std::string& n) {
    g.Need(prompt.screens.onboardingVisible && prompt.screens.onboardingSortOrder, n, "screens: no onboarding");
    g.Need(prompt.screens.fullscreenMediaVisible && prompt.screens.fullscreenMediaSortOrder, n,
           "screens: no fullscreen viewer");
    g.Need(static_cast<bool>(prompt.screens.guideModeContentVisible), n, "screens: no content screen");
  };
  if (auto* popup = g.One<UI::PopupWindow>("PopupWindow")) screensSet(*popup, "PopupWindow");
  if (auto* notification = g.One<UI::Notification>("Notification")) screensSet(*notification, "Notification");
  if (auto* help = g.One<UI::HelpScreenViewController>("HelpScreenViewController")) {
    screensSet(*help, "HelpScreenViewController");
    g.Link(help->popUpCanvas, "HelpScreenViewController", "popUpCanvas");
    g.Need(static_cast<bool>(help->usesCloudAnchors), "HelpScreenViewController", "usesCloudAnchors not set");
    auto* camera = g.One<Screens::CameraOnboardingViewController>("CameraOnboardingViewController");
    UI::HelpScreenOpener* opener = camera ? camera->helpScreenOpener.Get() : nullptr;
    g.Need(opener && opener->helpWindow.Get() == help && !opener->pages.empty(), "CameraOnboardingViewController",
           "no camera help opener on the help window");
  }
  if (auto* overlay = g.One<UI::InfoOverlay>("InfoOverlay"))
    g.Need(overlay->iconByName && overlay->iconByName("NoInternet") != nullptr, "InfoOverlay",
           "iconByName finds no toast icons");

  // AR, scenes, guided tours, media, screens and the editor.
  if (auto* ar = g.One<ARCalibration::ARCalibrationManager>("ARCalibrationManager")) {
    const std::string n = "ARCalibrationManager";
    g.Link(ar->contentManager, n, "contentManager");
    g.Link(ar->currentLocationManager, n, "currentLocationManager");
    g.Link(ar->mapUIController, n, "mapUIController");
    g.Link(ar->objectsOrigin, n, "objectsOrigin");
    g.Link(ar->infoOverlay, n, "infoOverlay");
    g.Link(ar->popup, n, "popup");
    g.Link(ar->poiPanel, n, "poiPanel");
    g.Link(ar->loadingScreen, n, "loadingScreen");
    g.Link(ar->cameraOnboarding, n, "cameraOnboarding");
    g.Link(ar->arSceneControl, n, "arSceneControl");
    g.Link(ar->media, n, "media");
    g.Link(ar->imageCaches, n, "imageCaches");
    g.Link(ar->guideTools, n, "guideTools");
  }
  if (auto* line = g.One<ARScene::GuidingSplineManager>("GuidingSplineManager"))
    g.Link(line->tour, "GuidingSplineManager", "tour");
  g.One<ImageManagerStandIn>("ImageManager");
  if (auto* scenes = g.One<ARScene::ARSceneManager>("ARSceneManager")) {
    const std::string n = "ARSceneManager";
    g.Link(scenes->objectsOrigin, n, "objectsOrigin");
    g.Link(scenes->contentManager, n, "contentManager");
    g.Link(scenes->loadingScreen, n, "loadingScreen");
    g.Link(scenes->popup, n, "popup");
    g.Link(scenes->introVideoViewer, n, "introVideoViewer");
    g.Link(scenes->guidingLine, n, "guidingLine");
    g.Link(scenes->occlusionSettings, n, "occlusionSettings");
  }
  if (auto* guide = g.One<Multiuser::GuideModeController>("GuideModeController")) {
    const std::string n = "GuideModeController";
    g.Link(guide->multipeerManager, n, "multipeerManager");
    g.Link(guide->interpreter, n, "interpreter");
    g.Link(guide->contentManager, n, "contentManager");
    g.Link(guide->arCalibration, n, "arCalibration");
    g.Link(guide->idleScreen, n, "idleScreen");
    g.Link(guide->scenes, n, "scenes");
    g.Link(guide->startTourButton, n, "startTourButton");
    g.Link(guide->screen, n, "screen");
    g.Link(guide->debugVisuals, n, "debugVisuals");
  }
  if (auto* channel = g.One<Multiuser::MultipeerManager>("MultipeerManager")) {
    g.Link(channel->interpreter, "MultipeerManager", "interpreter");
    g.Link(channel->currentStation, "MultipeerManager", "currentStation");
  }
  if (auto* interpreter = g.One<Multiuser::TourCommandInterpreter>("TourCommandInterpreter")) {
    const std::string n = "TourCommandInterpreter";
    g.Link(interpreter->multipeerManager, n, "multipeerManager");
    g.Link(interpreter->guideModeController, n, "guideModeController");
    g.Link(interpreter->contentManager, n, "contentManager");
    g.Need(static_cast<bool>(interpreter->databaseManager), n, "databaseManager not set");
    g.Link(interpreter->arCalibration, n, "arCalibration");
    g.Link(interpreter->scenes, n, "scenes");
    g.Link(interpreter->audio, n, "audio");
    g.Link(interpreter->idleScreen, n, "idleScreen");
    g.Link(interpreter->fullscreenMedia, n, "fullscreenMedia");
    g.Link(interpreter->images, n, "images");
    g.Link(interpreter->poiPanel, n, "poiPanel");
  }
  if (auto* video = g.One<Multiuser::SyncedVideoChannel>("SyncedVideoChannel"))
    g.Need(ARScene::ISyncedVideoChannel::Registered(world) == video, "SyncedVideoChannel",
           "not the world's video channel");
  if (auto* rows = g.One<PoiSceneRowsEnvironment>("PoiSceneRowsEnvironment"))
    g.Link(rows->guide, "PoiSceneRowsEnvironment", "guide");
  if (auto* audio = g.One<Content::AudioManager>("AudioManager")) {
    g.Link(audio->contentManager, "AudioManager", "contentManager");
    g.Link(audio->guideSync, "AudioManager", "guideSync");
    g.Need(audio->arSwitch.Get() || General::IARSwitch::Registered(), "AudioManager", "no AR switch");
  }
  if (auto* viewer = g.One<Content::FullscreenMediaController>("FullscreenMediaController"))
    g.Link(viewer->contentManager, "FullscreenMediaController", "contentManager");
  g.One<Screens::OnboardingController>("OnboardingController");
  if (auto* idle = g.One<Screens::IdleScreenBehaviour>("IdleScreenBehaviour")) {
    g.Link(idle->poiPanel, "IdleScreenBehaviour", "poiPanel");
    g.Link(idle->loginScreen, "IdleScreenBehaviour", "loginScreen");
  }
  if (auto* editor = g.One<Editor::DeridiriManager>("DeridiriManager")) {
    const std::string n = "DeridiriManager";
    g.Link(editor->multipeerManager, n, "multipeerManager");
    g.Link(editor->popup, n, "popup");
    g.Link(editor->contentManager, n, "contentManager");
    g.Link(editor->arCalibration, n, "arCalibration");
    g.Link(editor->arScenes, n, "arScenes");
    g.Link(editor->map, n, "map");
    g.Link(editor->poiPanel, n, "poiPanel");
    g.Link(editor->location, n, "location");
    g.Link(editor->databaseUploader, n, "databaseUploader");
    g.Link(editor->loginGate, n, "loginGate");
  }
  return g.Lines();
}

}  // namespace Mirvel::App::Census
