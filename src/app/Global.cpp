/*
 * Wires the main scene when it wakes and then answers its events. OnAwake clones and publishes the
 * configuration, fills the chain of content sources, loads the tour database and subscribes to AR,
 * database and status events; without a configuration it stops early. Afterwards control arrives
 * through events and timers: the map start, the mode choice, the login download and the memory
 * clean-up share the same settings, database and weak handles. Those handles are resolved again at
 * the time of use and may be empty, in which case the step that needs them is skipped.
 */
#include "app/Global.h"

#include <algorithm>
#include <charconv>

#include "data/CatalogAssetDownloadHandler.h"
#include "data/DatabaseManager.h"
#include "data/LocalDownloadHandler.h"
#include "data/WebUploadDownloadHandler.h"
#include "data/NullHandler.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/MobileDeviceInfo.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/net/NetServices.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::General {

using Engine::Wait::Seconds;
using Engine::Wait::Until;

namespace {

// A null persona is no guest, because dynamic_cast of a null pointer gives null; a class derived
// from Guest counts as one.
bool IsGuest(const std::shared_ptr<Data::Persona>& p) { return dynamic_cast<Data::Guest*>(p.get()) != nullptr; }

// Configuration texts are written with "." decimals whatever the device's locale.
double ParseInvariant(const std::string& text) {
  // from_chars leaves the value untouched when it fails, so empty or unreadable text gives 0. It
  // stops at the first character that does not fit: "48.2 N" gives 48.2.
  double value = 0;
  const char* begin = text.data();
  // from_chars accepts a minus sign but no plus sign; without this step "+12.5" would give 0
  // instead of 12.5.
  if (!text.empty() && *begin == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

// The match is exact and case-sensitive, so "warning" gives Icon::None. A new icon needs a row
// here before a NotificationRequest can name it.
Icon IconByName(const std::string& name) {
  static const std::pair<const char*, Icon> kNames[] = {
      {"Checkmark", Icon::Checkmark}, {"Mirvel", Icon::Mirvel},     {"Moon", Icon::Moon},
      {"Camera", Icon::Camera},       {"Question", Icon::Question}, {"NoInternet", Icon::NoInternet},
      {"Warning", Icon::Warning},     {"NoLocation", Icon::NoLocation}};
  for (const auto& [n, icon] : kNames)
    if (name == n) return icon;
  return Icon::None;
}

}  // namespace

Global::~Global() = default;

void Global::OnAwake() {
  Engine::World& world = GetWorld();
  // 1-2: loading must not stall frames; the platform's low-memory warning cleans up.
  world.backgroundLoadingPriority = Engine::ThreadPriority::Low;
  Listen(world.OnLowMemoryEvent, [this] { OnLowMemoryCleanUp(); });
  // 3: the app runs on a copy; the asset stays as the project manager loaded it.
  if (MirvelProjectManager* pm = projectManager.Get(); pm && pm->settings)
    settings = std::make_shared<ProjectConfiguration>(pm->settings->Clone());
  // The service gets the same shared object and not a second copy, so a later write such as
  // ApplyMode's showOnlyHomeModeStations goes to the published configuration too. OnDestroyed
  // compares this pointer before it withdraws.
  if (settings) world.Service<ActiveProjectConfiguration>().Publish(settings);
  // Both services are registered ahead of the settings check, so notifications and term lookups
  // are offered even when the wiring stops there.
  INotificationService::Register(world, Weak<INotificationService>());
  ITermTranslator::Register(world, Weak<ITermTranslator>());
  // 4: the in-app log of the scene.
  if (Logger* logger = world.FindComponent<Logger>(true)) adminLogger = logger->Weak<Logger>();
  // 5: the overlay canvases outside the AR content.
  allSceneCanvases.clear();
  // Without an origin no canvas is filtered out as AR content; with one, the origin's own canvas
  // is skipped as well as those below it.
  Engine::Node* origin = objectsOrigin.Get();
  for (Engine::Canvas* canvas : world.FindComponents<Engine::Canvas>(true)) {
    if (canvas->renderMode != Engine::CanvasRenderMode::ScreenSpaceOverlay) continue;
    if (origin && (&canvas->GetNode() == origin || canvas->GetNode().IsChildOf(origin))) continue;
    allSceneCanvases.push_back(canvas->Weak<Engine::Canvas>());
  }
  // 7: without a configuration nothing else can be wired.
  if (!settings) return;
  // From here on settings is not null, which the dereferences below rely on.
  world.targetFrameRate = settings->targetFPS;
  // 9: the placeholder source always, then the built-in source when enabled;
  // then the CMS and the catalog sources when enabled, in that order.
  Data::UploadDownloadManager::AddHandler(std::make_shared<Data::NullHandler>());
  if (settings->useLocalLocation) {
    auto local = std::make_shared<Data::LocalDownloadHandler>(resourcesFolder, contentFolder);
    Data::UploadDownloadManager::AddHandler(local);
    local->InitHandler();
  }
  if (settings->useCMSLocation) AddCmsSource(world, *settings);
  if (settings->useCatalogLocation) {
    Platform::Catalog::RemoteAssetCatalog::Of(world).Configure({assetCatalogAddress, {}});
    auto catalog = std::make_shared<Data::CatalogAssetDownloadHandler>();
    Data::UploadDownloadManager::AddHandler(catalog);
    catalog->InitHandler();
  }
  Data::IContentErrorPopup::Register(world, Weak<Data::IContentErrorPopup>());
  // 10: before the database, so an early sign-in is not missed.
  if (ICloudBackendHandler* cloud = cloudBackendHandler.Get())
    Listen(cloud->OnCloudLoginSucceeded(), [this] { OnCloudLoginSucceeded(); });
  // Comes after the sources have joined the chain, and makes the databaseManager that the database
  // listeners further down need.
  LoadDatabase();
  // 12.
  if (IMapController* map = mapController.Get())
    if (UI::TranslucentImageSource* blur = map->MapCameraBlurSource())
      mapCameraTranslucentSource = blur->Weak<UI::TranslucentImageSource>();
  // 13.
  if (Engine::Node* worldMap = arWorldMapController.Get()) worldMap->SetActive(settings->useWorldmapsForCalibration);
  SetAllowedScreenOrientations();
  // 16.
  if (settings->appFlow == AppFlow::SelfGuidedWithoutMap) {
    // Without a map the sensors start right away; in the other flows InitMap starts them a second
    // later.
    if (ICurrentLocationManager* location = currentLocationManager.Get()) location->InitLocationSensors();
    if (IMapController* map = mapController.Get()) map->SetMapCameraActive(false);
    // Subscribing a frame later means that a change raised while the database loads during this
    // wake does not hide the panel.
    Own(world.GetScheduler().NextFrame(
        [this] {
          if (databaseManager) Listen(databaseManager->OnDatabaseChanged, [this] { HidePanelOnDatabaseChange(); });
        },
        Anchor().Flag()));
  } else {
    MessageBus::Messages::Of(world).Get<MessageBus::LocationOnboardingFinishedMsg>().AddListener(
        MessageBus::MessageHandler<>::Bind<&Global::SetMapState>(this));
    // The message bus handler is added without Listen, so it has to be removed by hand; this flag
    // tells OnDestroyed that there is one to remove.
    mapStateSubscribed_ = true;
    Own(world.GetScheduler().After(1.0, [this] { InitMap(); }, Anchor().Flag()));
  }
  if (AppStatus* status = AppStatus::Instance()) {
    // 17: administrator mode is not offered, so this never runs; kept for when it is.
    Listen(status->OnAdminStateChanged, [this] {
      AppStatus* s = AppStatus::Instance();
      if (!s) return;
      if (Engine::Node* button = guestModeSettingsButton.Get()) button->SetActive(s->IsAdmin());
      if (Logger* logger = adminLogger.Get()) logger->loggingEnabled = s->IsAdmin();
    });
    // 20.
    if (settings->projectName == "Kelvo" || settings->projectName == "Wexby")
      Listen(status->OnAppUIStateUpdated,
             [this](AppStatus::AppUIState o, AppStatus::AppUIState n) { OnModeChoiceState(o, n); });
  }
  // 18-19.
  if (IARSwitch* ar = arCalibrationManager.Get()) {
    // The new AR state is ignored: a switch in either direction shows the button to guests and
    // hides it from other personas.
    Listen(ar->OnARChanged(), [this](bool) {
      if (Engine::Node* button = guestModeSettingsButton.Get())
        button->SetActive(IsGuest(Data::UserManager::CurrentPersona()));
    });
    // Both switching on and switching off ask for a clean-up, still subject to the time limit in
    // OnLowMemoryCleanUp.
    Listen(ar->OnARChanged(), [this](bool) { OnLowMemoryCleanUp(); });
  }
  if (databaseManager) Listen(databaseManager->OnDatabaseChanged, [this] { OnLowMemoryCleanUp(); });
  wired_ = true;
}

// Joins two origins of settings: the server addresses come from the CMS client's own file, the
// token and project name from the configuration. The parameter hides the member of the same name.
void Global::AddCmsSource(Engine::World& world, const ProjectConfiguration& settings) {
  Data::CmsSettings cms;
  if (cmsClientSettings) {
    cms.cmsBaseAddress = cmsClientSettings->cmsBaseAddress;
    cms.assetBundleFolderId = cmsClientSettings->assetBundleFolderId;
    cms.cmsVideoUploaderAddress = cmsClientSettings->cmsVideoUploaderAddress;
  } else {
    // The source still joins the chain, so addresses stay where they belong;
    // with no server address every request fails and the next source is asked.
    Engine::Log::Warning(std::string("CMS client settings missing (") + Data::kCmsClientSettingsFileName +
                         "); CMS content cannot be fetched");
  }
  cms.accessToken = settings.defaultCMSAccessToken;
  cms.projectName = settings.projectName;
  cms.dataFolder = world.DataFolder();
  auto web = std::make_shared<Data::WebUploadDownloadHandler>(std::move(cms));
  // Set before InitHandler, so the source already has the login state when it initialises.
  web->SetLoginState(loginState);
  Data::UploadDownloadManager::AddHandler(web);
  web->InitHandler();
}

void Global::LoadDatabase() {
  // The manager is made once; a second one would drop the first together with the listeners that
  // were added to it.
  if (databaseManager) return;
  Data::DatabaseManagerCollaborators collaborators;
  collaborators.contentManager = tourContent;
  collaborators.loginState = loginState;
  collaborators.deridiriManager = deridiriManager;
  collaborators.multipeerManager = multipeerManager;
  collaborators.cloud = cloudBackend;
  collaborators.saveEditsAfterLoginDownload = saveEditsAfterLoginDownload;
  // The database manager keeps this callback, so it holds Global weakly and does nothing once
  // Global is gone.
  collaborators.errorPopup = [self = Weak<Global>()](const std::string& messageTerm, const std::string& reason) {
    Global* g = self.Get();
    if (!g) return;
    std::string message = g->GetTermTranslationOrTerm(messageTerm);
    // Fills the first placeholder only; 8 is the length of "{reason}". "Load failed: {reason}"
    // with "timeout" becomes "Load failed: timeout", and a translation without the placeholder is
    // shown unchanged.
    if (const std::size_t at = message.find("{reason}"); at != std::string::npos) message.replace(at, 8, reason);
    g->CreatePopup(g->GetTermTranslationOrTerm("Popup.Error.Title"), message,
                   PromptButton(g->GetTermTranslationOrTerm("Button.Okay")), Icon::Warning);
  };
  // The member is assigned before the load starts, so code that runs during the load and reaches
  // for Global's databaseManager finds it.
  databaseManager = std::make_unique<Data::DatabaseManager>(GetWorld(), collaborators);
  // The persona, login and saved-file rules (and the reset when nothing
  // loads) live with the database manager.
  databaseManager->LoadAtStartup(databaseAsset);
}

void Global::Start() { StartRoutine(StartRoutineBody()); }

Engine::Routine Global::StartRoutineBody() {
#ifndef NDEBUG
  if (Engine::Node* inspector = remoteInspectorServer.Get()) inspector->SetActive(true);
#endif
  // This release calls ReleaseUnusedAssets directly, so it neither waits for the clean-up interval
  // nor starts it; a low-memory warning right afterwards still gets its first clean-up.
  co_await Seconds(1.0);
  ReleaseUnusedAssets();
}

void Global::OnDestroyed() {
  Engine::World& world = GetWorld();
  if (mapStateSubscribed_)
    MessageBus::Messages::Of(world).Get<MessageBus::LocationOnboardingFinishedMsg>().RemoveListener(
        MessageBus::MessageHandler<>::Bind<&Global::SetMapState>(this));
  mapStateSubscribed_ = false;
  // These two come from Subscribe and not from Listen, and their handlers capture this, so they
  // are removed here explicitly.
  personaToken_.Remove();
  mapRedrawToken_.Remove();
  // Objects of platform plugins that must not outlive the main scene.
  for (const char* name : {"prime[31]", "MultiPeerManager"})
    if (Engine::Node* node = world.FindNode(name)) world.Destroy(node);
  // Withdraws only this object's own copy. If another Global has published its configuration in
  // the meantime, the pointers differ and that one stays.
  auto& active = world.Service<ActiveProjectConfiguration>();
  if (settings && active.Get() == settings) active.Withdraw();
}

bool Global::IsEditToolbarShown() const {
  const Editor::IEditToolbarState* toolbar = editToolbar.Get();
  return toolbar && toolbar->IsShown();
}

std::string Global::GetTermTranslationOrTerm(const std::string& term) const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(term);
}

std::string Global::GetTermTranslationOrEmpty(const std::string& term) const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrEmpty(term);
}

// Lets a caller tell a translated term from an unknown one, which the OrTerm lookup cannot do. A
// term translated as an empty text also counts as having no translation.
std::optional<std::string> Global::TranslationOf(const std::string& term) const {
  std::string text = GetTermTranslationOrEmpty(term);
  if (text.empty()) return std::nullopt;
  return text;
}

// The other popup overloads end here. When the scene has no popup the buttons are dropped and
// their callbacks never run, so a caller must not depend on getting an answer.
void Global::CreatePopup(const std::string& title, const std::string& message, std::vector<PromptButton> buttons,
                         Icon icon) {
  if (IPopupWindow* popup = genericPopup.Get()) popup->Show(title, message, std::move(buttons), icon);
}

void Global::CreatePopup(const std::string& title, const std::string& message, PromptButton button, Icon icon) {
  std::vector<PromptButton> buttons;
  buttons.push_back(std::move(button));
  CreatePopup(title, message, std::move(buttons), icon);
}

void Global::CreatePopup(const std::string& title, const std::string& message, std::function<void()> onClick,
                         Icon icon, bool) {
  CreatePopup(title, message, PromptButton(GetTermTranslationOrTerm("Button.Okay"), std::move(onClick)), icon);
}

// A negative secondsToHide is raised to 0, which means no automatic hide: -1 becomes 0, 3 stays 3.
// Without a window the request is dropped and onDismiss does not run.
void Global::CreateNotification(const std::string& title, const std::string& message,
                                const std::string& backgroundColor, std::function<void()> onDismiss, Icon icon,
                                bool closeOnLostFocus, float secondsToHide) {
  INotificationWindow* window = genericNotification.Get();
  if (!window) return;
  // The window times the hide for this request only, so it can never close
  // or strip a later notification.
  window->ShowDismissable({title, message, backgroundColor, icon, closeOnLostFocus, std::max(secondsToHide, 0.0f)},
                          std::move(onDismiss));
}

void Global::CreateNotification(const std::string& title, const std::string& message, PromptButton button,
                                const std::string& backgroundColor, Icon icon, bool closeOnLostFocus) {
  std::vector<PromptButton> buttons;
  buttons.push_back(std::move(button));
  CreateNotification(title, message, std::move(buttons), backgroundColor, icon, closeOnLostFocus);
}

void Global::CreateNotification(const std::string& title, const std::string& message,
                                std::vector<PromptButton> buttons, const std::string& backgroundColor, Icon icon,
                                bool closeOnLostFocus) {
  // No hide time is given for notifications with buttons; the single-button overload ends here
  // too.
  if (INotificationWindow* window = genericNotification.Get())
    window->ShowWithButtons({title, message, backgroundColor, icon, closeOnLostFocus}, std::move(buttons));
}

void Global::CreateNotification(const NotificationRequest& request) {
  // Turns the plain request into typed arguments: icon "Warning" with autoHide gives Icon::Warning
  // and 3 seconds, while an unknown icon name gives no icon and the text still appears.
  CreateNotification(request.title, request.message, request.backgroundColor, request.onDismiss,
                     IconByName(request.icon), request.closeOnLostFocus, request.autoHide ? 3.0f : 0.0f);
}

// Being static, it has to find the running world itself. Before there is one no localization can
// be asked, so the culture is made from fixed codes.
Platform::Localization::Culture Global::GetCultureForCurrentLanguage() {
  Engine::World* world = Engine::World::Current();
  if (!world) return Platform::Localization::Culture::ForLanguageCode("", "en");
  return Platform::Localization::LocalizationManager::Of(*world).CurrentCulture();
}

// Without network services the device counts as unreachable. True only means that some network is
// reported, not that a particular server will answer.
bool Global::TestNetworkConnectivity(const std::function<void(const std::string&)>& onFailure) {
  Platform::Net::NetServices* net = Platform::Net::NetServices::Current();
  if (net && net->Reachability()->Current() != Platform::Net::NetworkReachability::NotReachable) return true;
  static constexpr const char* kNotReachable = "Network is not reachable";
  if (onFailure)
    onFailure(kNotReachable);
  else
    Engine::Log::Warning(kNotReachable);
  return false;
}

// May run more than once: from the timer at wake, from outside, and again from its own persona
// handler. A persona without map access gets no map now; the method then waits for one that has
// it.
void Global::InitMap() {
  if (!settings) return;
  ICurrentLocationManager* location = currentLocationManager.Get();
  // The check keeps a repeated call from initialising a location service that is already started.
  if (location && !location->IsLocationServiceStarted()) location->InitLocationSensors();
  if (Data::UserManager::CurrentPersona()->Can(Data::Access::Map)) {
    IMapController* map = mapController.Get();
    if (settings->appFlow == AppFlow::SelfGuidedWithoutMap) {
      if (map) map->HideMap();
      if (location) location->StartLocationService();
      return;
    }
    if (map) {
      map->ShowMap(false, false);
      map->ZoomOnUserAndCurrentStation(CenterMapType::Auto);
    }
    StartRoutine(MapStateAfterAnimation());
    return;
  }
  // Drops the wait left by an earlier call, so several calls without map access still lead to a
  // single InitMap when access comes.
  personaToken_.Remove();
  personaToken_ = Data::UserManager::OnPersonaChanged().Subscribe([this](std::shared_ptr<Data::Persona> persona) {
    // A change to another persona without map access keeps the subscription, and the wait goes on.
    if (!persona || !persona->Can(Data::Access::Map)) return;
    personaToken_.Remove();
    InitMap();
  });
}

// Sets the map state twice: half a second after the map is shown, and once more when its animation
// has ended, in case the state changed in between. A map that is gone counts as not animating, so
// the routine cannot wait forever on it.
Engine::Routine Global::MapStateAfterAnimation() {
  co_await Seconds(0.5);
  if (AppStatus* status = AppStatus::Instance()) status->SetAppUIState(AppStatus::AppUIState::map);
  auto notAnimating = Until([this] {
    IMapController* map = mapController.Get();
    return !map || !map->IsMapAnimating();
  });
  co_await std::move(notAnimating);
  if (AppStatus* status = AppStatus::Instance()) status->SetAppUIState(AppStatus::AppUIState::map);
}

void Global::SetMapState() {
  // OnAwake subscribes this handler only in flows with a map, but the method is public, so it
  // checks the flow itself.
  if (!settings || settings->appFlow == AppFlow::SelfGuidedWithoutMap) return;
  if (AppStatus* status = AppStatus::Instance()) status->SetAppUIState(AppStatus::AppUIState::map);
  // The state changes at once, while the markers and the zoom follow 3 seconds later. The markers
  // come first, because that step also finds the closest station on which the zoom centres.
  Own(GetWorld().GetScheduler().After(
      3.0,
      [this] {
        if (IMapController* map = mapController.Get()) {
          map->InitStationMarkersAndFindClosestStation(false, true);
          map->ZoomOnUserAndCurrentStation(CenterMapType::Auto);
        }
      },
      Anchor().Flag()));
}

void Global::OnCloudLoginSucceeded() {
  MirvelProjectManager* pm = projectManager.Get();
  // Reads the project manager's loaded asset, not the working copy. Without a project manager the
  // name is not checked and the download goes ahead.
  if (pm && pm->settings && pm->settings->projectName == "Kelverdune") return;
  ICloudBackendHandler* cloud = cloudBackendHandler.Get();
  if (!cloud) return;
  Engine::WeakPtr<Global> self = Weak<Global>();
  // The download can finish after Global is gone, hence the weak handle. A failed download leaves
  // markers and zoom as they were.
  cloud->DownloadDatabase([self](bool ok) {
    Global* g = self.Get();
    if (!ok || !g) return;
    if (IMapController* map = g->mapController.Get()) map->InitStationMarkersAndFindClosestStation(false, true);
    g->Own(g->GetWorld().GetScheduler().After(
        1.0,
        [g] {
          if (IMapController* map = g->mapController.Get()) map->ZoomOnUserAndCurrentStation(CenterMapType::Auto);
        },
        g->Anchor().Flag()));
  });
}

void Global::OnModeChoiceState(AppStatus::AppUIState oldState, AppStatus::AppUIState newState) {
  using S = AppStatus::AppUIState;
  // Asks only on the first arrival at the map: init to map opens the popup, map to map does not,
  // so the repeated state from MapStateAfterAnimation brings no second popup.
  if (newState != S::map || (oldState != S::init && oldState != S::onboarding)) return;
  if (IPointOfInterestPanel* panel = poiPanel.Get()) {
    // Blocks the panel while the question is open; ApplyMode lifts the block, so each way out of
    // the choice has to lead there.
    panel->SetDontAllowShowing(true);
    panel->Hide(true, {});
  }
  // Makes the click handler for one mode. Both the click and the end of the download come later,
  // so each resolves the weak handle anew.
  auto choose = [this](StationDisplayType mode) {
    return [self = Weak<Global>(), mode] {
      Global* g = self.Get();
      if (!g) return;
      ICloudBackendHandler* cloud = g->cloudBackendHandler.Get();
      if (!cloud) return g->ApplyMode(mode);
      // The chosen mode is set whether the download worked or not.
      cloud->DownloadDatabase([self, mode](bool) {
        if (Global* again = self.Get()) again->ApplyMode(mode);
      });
    };
  };
  std::vector<PromptButton> buttons;
  buttons.emplace_back(GetTermTranslationOrTerm("Popup.ModeSelector.OnLocation"), choose(StationDisplayType::OnSite));
  buttons.emplace_back(GetTermTranslationOrTerm("Popup.ModeSelector.AtHome"), choose(StationDisplayType::HomeMode));
  CreatePopup(GetTermTranslationOrTerm("Popup.ModeSelector.Title"),
              GetTermTranslationOrTerm("Popup.ModeSelector.Description"), std::move(buttons), Icon::None);
}

// Has two paths. For "Kelvo" at home it opens a single free-placement station and returns without
// touching the station filter; in all other cases it sets the filter and the map's display type,
// then shows the preview or the panel.
void Global::ApplyMode(StationDisplayType mode) {
  IMapController* map = mapController.Get();
  IPreviewPanelController* preview = previewPanelController.Get();
  IPointOfInterestPanel* panel = poiPanel.Get();
  if (settings->projectName == "Kelvo" && mode != StationDisplayType::OnSite) {
    // The choice blocked the panel; whatever comes of the home station, the
    // map must not be left without it when AR does not start.
    if (panel) panel->SetDontAllowShowing(false);
    // Captures a copy of the weak panel handle instead of this, since the preview may call it
    // after Global is gone.
    auto showPanelAgain = [weak = poiPanel] {
      if (IPointOfInterestPanel* p = weak.Get()) p->Show(true, false, 125.0f, {});
    };
    // The first free-placement station in the database's order wins; later ones are not
    // considered, and null records are skipped.
    std::shared_ptr<Data::StationRecord> home;
    if (databaseManager)
      for (const auto& station : databaseManager->stations())
        if (station && station->calibrationMode == Data::CalibrationMode::FreePlacement) {
          home = station;
          break;
        }
    if (!home || !preview) return showPanelAgain();
    // ShowPreviewedStation is not told which station to open, so the station has to be recorded as
    // the last previewed one before that call.
    if (map) map->TouchStationMarker(home->stationID);
    preview->SetLastPreviewedStation(home);
    preview->ShowPreviewedStation([showPanelAgain](bool entered) {
      if (!entered) showPanelAgain();
    });
    return;
  }
  // Written before the markers are set up again below, so that step already finds the new filter
  // in the shared configuration.
  settings->showOnlyHomeModeStations = mode == StationDisplayType::HomeMode;
  if (IInfoOverlay* overlay = infoOverlay.Get()) overlay->RemoveAllToasts();
  if (map) map->SetStationDisplayType(mode);
  if (panel) panel->SetDontAllowShowing(false);
  if (mode == StationDisplayType::HomeMode) {
    if (map) map->InitStationMarkersAndFindClosestStation(false, true);
    if (preview) preview->ShowPreviewedStation({});
  } else if (panel) {
    panel->Show(true, false, 125.0f, {});
  }
}

void Global::HidePanelOnDatabaseChange() {
  Own(GetWorld().GetScheduler().After(
      1.0,
      [this] {
        IPointOfInterestPanel* panel = poiPanel.Get();
        if (!panel) return;
        // The block goes on before the hide and comes off in its callback, so the panel cannot be
        // shown again halfway through hiding.
        panel->SetDontAllowShowing(true);
        Engine::WeakPtr<IPointOfInterestPanel> weak = poiPanel;
        panel->Hide(true, [weak] {
          if (IPointOfInterestPanel* p = weak.Get()) p->SetDontAllowShowing(false);
        });
      },
      Anchor().Flag()));
}

void Global::OnLowMemoryCleanUp() {
  // A run at 100 s makes a request at 130 s return without effect; one at 160 s runs again, as the
  // difference is then no longer below 60. Skipped requests do not move the stored time.
  // Low-memory warnings, AR switches and database changes share this one limit.
  const float now = static_cast<float>(GetWorld().GetClock().Time());
  // The first clean-up always runs: a warning in the first minute is as real as a later one.
  if (lowMemoryHasRun_ && now - _lastLowMemoryEventTime < kLowMemoryIntervalSeconds) return;
  lowMemoryHasRun_ = true;
  _lastLowMemoryEventTime = now;
  IARSwitch* ar = arCalibrationManager.Get();
  if (!ar || !ar->IsAREnabled()) {
    ReleaseUnusedAssets();
    return;
  }
  // AR on: keep the AR content (the station records keep no thumbnails of
  // their own yet); the map's visuals go.
  IMapController* map = mapController.Get();
  if (!map) return;
  map->ClearMapVisuals();
  // Replaces the redraw still pending from an earlier clean-up, so two clean-ups in one AR session
  // cause one redraw.
  mapRedrawToken_.Remove();
  mapRedrawToken_ = ar->OnARChanged().Subscribe([this](bool) {
    // Works once: the next AR change uses up the subscription, and the map is redrawn at the
    // configured starting point if it is initialised.
    mapRedrawToken_.Remove();
    IMapController* m = mapController.Get();
    if (m && m->MapInitialized() && settings)
      m->RedrawAt(ParseInvariant(settings->mapStartingLat), ParseInvariant(settings->mapStartingLon));
  });
}

void Global::ReleaseUnusedAssets() {
  // Counts calls, not assets, so it rises even when nothing could be released; the log entry is
  // written only when something was.
  ++unusedAssetReleases_;
  // The content sources keep what they built for reuse; what nothing uses any
  // more goes (a later request builds it again).
  const std::size_t released = Data::UploadDownloadManager::ReleaseUnusedAssets();
  if (released > 0) Engine::Log::Info("Released " + std::to_string(released) + " unused assets");
}

void Global::SetAllowedScreenOrientations() {
  if (!settings) return;
  Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // The screen is held in portrait while the four flags change, and automatic rotation is turned
  // on last, when the set is complete.
  screen.SetOrientation(Engine::ScreenOrientation::Portrait);
  const bool tablet = MobileDeviceInfo::GetDeviceType(Platform::Device::SimulatedDevice::Of(GetWorld())) ==
                      MobileDeviceInfo::MobileDeviceType::Tablet;
  // With allowLandscapeOnlyOnTablets set, a phone gets false here and both landscape directions
  // stay off even if allowLandscapeLeft is true. On a tablet, or without that setting, each
  // direction follows its own flag.
  const bool landscape = !settings->allowLandscapeOnlyOnTablets || tablet;
  screen.autorotateToLandscapeLeft = landscape && settings->allowLandscapeLeft;
  screen.autorotateToLandscapeRight = landscape && settings->allowLandscapeRight;
  screen.autorotateToPortrait = settings->allowPortrait;
  screen.autorotateToPortraitUpsideDown = settings->allowPortraitUpsideDown;
  screen.SetOrientation(Engine::ScreenOrientation::AutoRotation);
}

void Global::EnableGO(Engine::Node* node) {
  // A null node is accepted: it leaves a log entry and changes nothing. DisableGO does the same.
  if (!node) return GetWorld().GetLog().Write(Engine::LogLevel::Info, "Tried to enable non-existent GO");
  node->SetActive(true);
}

void Global::DisableGO(Engine::Node* node) {
  if (!node) return GetWorld().GetLog().Write(Engine::LogLevel::Info, "Tried to disable non-existent GO");
  node->SetActive(false);
}

// Takes terms, not finished texts, unlike CreatePopup; a term without a translation appears as the
// term itself.
void Global::ShowWarningPopup(const std::string& titleTerm, const std::string& messageTerm,
                              const std::string& buttonTerm) {
  CreatePopup(GetTermTranslationOrTerm(titleTerm), GetTermTranslationOrTerm(messageTerm),
              PromptButton(GetTermTranslationOrTerm(buttonTerm)), Icon::Warning);
}

}  // namespace Mirvel::General
