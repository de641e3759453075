/*
 * Registers builders for the splash and the main scene and puts those scenes together from the
 * app's building functions. BuildMainScene creates the managers, the canvases and the map, AR and
 * panel parts, then joins them with weak pointers and small callbacks. The order counts: later
 * steps take pointers from earlier ones, and some search the world for a component that must
 * already be there. Global is created part way through, so callbacks that need the database look
 * it up when they are called. Event subscriptions made along the way write what a user would
 * notice to the Transcript.
 */
#include "app/AppScenes.h"

#include "app/ARAidTemplates.h"
#include "app/InteractiveStationTemplate.h"
#include "app/InteractiveMediaTemplates.h"
#include "app/SceneObjectScreens.h"

#include <fstream>
#include <sstream>

#include "app/ARScreens.h"
#include "app/CaptureScreens.h"
#include "app/WebMenuScreen.h"
#include "app/CoreServices.h"
#include "app/DirectionsScreen.h"
#include "app/IndicatorScreens.h"
#include "app/MiniMapScreen.h"
#include "app/ModeSelector.h"
#include "app/AudioScreens.h"
#include "app/CalibrationScreens.h"
#include "app/MediaScreens.h"
#include "app/GuidedTourScreens.h"
#include "app/HintScreens.h"
#include "app/RenderingAidScreens.h"
#include "app/RoomRecognitionScreens.h"
#include "app/DeveloperToolScreens.h"
#include "app/WidgetScreens.h"
#include "content/AudioManager.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/TourCommandInterpreter.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneNames.h"
#include "ar/scene/GuidingSplineManager.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/ARWorldMapController.h"
#include "app/AccountScreens.h"
#include "app/CloudBackendLink.h"
#include "app/Global.h"
#include "frame/Logger.h"
#include "app/MapScreen.h"
#include "app/EventsFeedBanner.h"
#include "app/TourSharingScreens.h"
#include "app/OnboardingScreens.h"
#include "app/IdleScreens.h"
#include "app/SettingsScreens.h"
#include "app/EditorScreens.h"
#include "app/EditToolScreens.h"
#include "app/PoiPanelScreen.h"
#include "app/PoiRowTemplates.h"
#include "app/PromptScreens.h"
#include "app/SplashscreenController.h"
#include "app/StationScreens.h"
#include "app/Transcript.h"
#include "data/DatabaseManager.h"
#include "data/LocalDownloadHandler.h"
#include "data/images/ImageManager.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/RectTransform.h"
#include "engine/SphereCollider.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/DirectMessageSystem.h"
#include "frame/InternetChecker.h"
#include "frame/PermissionsManager.h"
#include "frame/StatusChecker.h"
#include "frame/MirvelProjectManager.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/GeoLocationText.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "location/PreviewPanelController.h"
#include "ar/calibration/MarkerTutorialController.h"
#include "location/StationMarkerSet.h"
#include "location/Cluster.h"
#include "location/StationMarkerBehaviour.h"
#include "platform/gestures/SelectByFinger.h"
#include "engine/MeshRenderer.h"
#include "engine/Material.h"
#include "engine/Text.h"
#include "location/MapLocationService.h"
#include "platform/gestures/SwipeDetector.h"
#include "platform/localization/FileSpreadsheet.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/InfoOverlay.h"
#include "ui/Notification.h"
#include "ui/PopupWindow.h"
#include "ui/PromptWindowReferenceHandler.h"
#include "ui/AbstractViewController.h"
#include "ui/PoiBehaviour.h"
#include "ui/ICurrentStationSource.h"
#include "ui/UIManager.h"
#include "ui/StackedView.h"
#include "ui/ThemeAssets.h"
#include "content/FullscreenMediaController.h"
#include "editor/DeridiriManager.h"
#include "screens/OnboardingController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/MultiPeerBackend.h"
#include "app/MultiUserScreens.h"

namespace Mirvel::App {

// A node for use under a canvas needs a RectTransform, which is added here so that callers cannot
// forget it. The parent is a reference, so such a node is never a root.
Engine::Node* UiNode(Engine::World& world, Engine::Node& parent, const std::string& name) {
  Engine::Node* node = world.CreateNode(name, &parent);
  node->AddComponent<Engine::RectTransform>();
  return node;
}

std::optional<std::string> ReadText(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are in the file, with no conversion of line ends.
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nullopt, while an empty one gives an empty string, so a
  // caller can tell missing from empty.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The options are taken by value and copied into both lambdas, because a builder runs when its
// scene is loaded, which can be long after the caller's own options are gone.
void RegisterAppScenes(Engine::World& world, AppSceneOptions options) {
  world.SceneBuilders().Register("Splashscreen",
                                 [options](Engine::World& w, Engine::Scene&) { BuildSplashscreenScene(w, options); });
  world.SceneBuilders().Register("Mirvel_Main",
                                 [options](Engine::World& w, Engine::Scene&) { BuildMainScene(w, options); });
}

void InstallBuiltInTerms(Engine::World& world, const std::filesystem::path& resourcesDir) {
  auto& localization = Platform::Localization::LocalizationManager::Of(world);
  // Any source already present wins and nothing is added. This also makes a repeated call harmless
  // to the terms: the first call adds one source, the second finds it and returns.
  if (localization.SourceCount() > 0) return;
  auto& source = localization.AddSource("Terms");
  // Terms a device edits and exports stay on that device: the shipped
  // spreadsheet is only ever read.
  source.SetSpreadsheet(std::make_shared<Platform::Localization::FileSpreadsheet>(
      world, world.DataFolder() / "Terms.csv", resourcesDir / "localization" / "Terms.csv"));
}

// The group sits on the canvas node and the background is a child of it, so fading the group fades
// the background too. The controller has a root node of its own, outside the canvas that it fades.
void BuildSplashscreenScene(Engine::World& world, const AppSceneOptions& options) {
  Engine::Node* canvasNode = world.CreateNode("Splash Canvas");
  canvasNode->AddComponent<Engine::Canvas>();
  auto* group = canvasNode->AddComponent<Engine::CanvasGroup>();
  Engine::Node* background = world.CreateNode("Background", canvasNode);
  auto* splash = world.CreateNode("SplashscreenController")->AddComponent<SplashscreenController>();
  splash->canvasGroup = group->Weak<Engine::CanvasGroup>();
  splash->background = background->Weak();
  splash->timeDelayInSeconds = options.splashDelaySeconds;
  splash->fadeIn = options.splashFadeIn;
}

// Parts are created first and joined later, since many of them refer to each other in both
// directions. When adding a part, place it after everything it dereferences or finds by search,
// and before the steps that read it. Keep the plain pointers held here to the building phase; what
// lives on afterwards is given weak pointers.
void BuildMainScene(Engine::World& world, const AppSceneOptions& options) {
  // The main scene's layers: the sheet's canvas, the map with its markers,
  // and the AR scenes with their objects.
  world.SetLayerName(8, "POI");
  world.SetLayerName(9, "Map");
  world.SetLayerName(10, ARScene::SceneNames::kSceneLayer);
  Engine::Node* managers = world.CreateNode("Managers");
  const CoreServiceParts core = BuildCoreServices(world, *managers);
  auto* projectManager = world.CreateNode("MirvelProjectManager", managers)->AddComponent<General::MirvelProjectManager>();
  // This may be null when no project configuration is available, so the later uses of settings in
  // this function test it first.
  projectManager->settings = world.Service<General::ActiveProjectConfiguration>().Get();
  // Global is only created further down, so the database cannot be fetched here. The lambda asks
  // for it on each call and returns null as long as there is no Global or it has no database
  // manager yet.
  const AccountParts accounts = BuildAccounts(world, *managers, [] {
    General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    return g ? g->databaseManager.get() : nullptr;
  });
  Data::UserManager* login = accounts.users;
  CloudBackendLink* cloud = accounts.link;
  auto* content = world.CreateNode("ContentManager", managers)->AddComponent<Location::ContentManager>();
  auto* mapLocation = world.CreateNode("MapLocationService", managers)->AddComponent<Location::MapLocationService>();
  auto* location =
      world.CreateNode("CurrentLocationManager", managers)->AddComponent<Location::CurrentLocationManager>();
  // One root node serves as the origin for the whole scene: the calibration manager, the location
  // manager, Global, the guided tours and the multi-user layer are all given this same node.
  Engine::Node* origin = world.CreateNode("ObjectsOrigin");

  Engine::Node* ui = world.CreateNode("UI");
  auto* uiManager = ui->AddComponent<UI::UIManager>();
  auto* fingerSwipe = ui->AddComponent<Platform::Gestures::SwipeDetector>();
  uiManager->fingerSwipe = fingerSwipe->Weak<Platform::Gestures::SwipeDetector>();
  // What a swipe in from the left edge did; heard before the manager's pop runs.
  uiManager->Own(fingerSwipe->OnFingerGesture.Subscribe(
      [&world, uiManager](const Platform::Gestures::SwipeGesture& gesture) {
        // Gestures that are not swipes, and swipes that did not come in from the edge, are left
        // out of the transcript.
        if (!gesture.isSwipe || !UI::UIManager::IsEdgeSwipe(gesture.startScreenPosition, gesture.screenPosition))
          return;
        // The current page is still the one being left, which is why the line can name it: a page
        // on a node "Imprint" with a previousView gives "ui: edge swipe back from Imprint". No
        // page, or one without a previous view, gives the other wording.
        UI::StackedView* page = uiManager->CurrentStackedView();
        Transcript::Of(world).Write(page && page->previousView ? "ui: edge swipe back from " + page->GetNode().Name()
                                                               : std::string("ui: edge swipe, no page to go back to"));
      }));
  // Prompt windows are views too; they write their own "popup:" lines.
  uiManager->Own(uiManager->OnViewShown.Subscribe([&world](UI::AbstractViewController& view) {
    if (dynamic_cast<UI::Prompt*>(&view)) return;
    Transcript::Of(world).Write("screen: " + view.ScreenName() + " shown");
  }));
  uiManager->Own(uiManager->OnViewHidden.Subscribe([&world](UI::AbstractViewController& view) {
    if (dynamic_cast<UI::Prompt*>(&view)) return;
    Transcript::Of(world).Write("screen: " + view.ScreenName() + " hidden");
  }));
  Engine::Node* masterCanvasNode = world.CreateNode("MasterCanvas", ui);
  auto* masterCanvas = masterCanvasNode->AddComponent<Engine::Canvas>();
  // The map comes before the walking directions, the station markers, the mini map and the
  // settings, all of which are handed this pointer.
  Location::MapController* map = BuildMapScreen(world, *masterCanvasNode);
  BuildEventsFeedBanner(world, *masterCanvasNode,
                        projectManager->settings ? projectManager->settings->eventsFeedSite : std::string());
  BuildWalkingDirections(world, *map, options.resourcesDir);
  // The AR manager is built early because the scenes, guided tours, media, editor and prompts
  // further down are all given it. It is dereferenced at once, so BuildAR has to return a manager.
  ARCalibration::ARCalibrationManager* ar = BuildAR(world, *managers, *masterCanvasNode);
  ar->objectsOrigin = origin->Weak();
  Location::PreviewPanelController* preview = BuildPreviewPanel(world, *masterCanvasNode);
  Screens::OnboardingController* onboarding = BuildOnboarding(world, *ui, *masterCanvasNode, options.resourcesDir);
  const PoiPanelParts poi = BuildPoiPanel(world, *masterCanvasNode, *managers);
  UI::PoiBehaviour* panel = poi.panel;
  Engine::Node* guestButton = world.CreateNode("GuestModeSettingsButton", masterCanvasNode);
  Engine::Node* popUpCanvasNode = world.CreateNode("PopUpCanvas", ui);
  auto* popUpCanvas = popUpCanvasNode->AddComponent<Engine::Canvas>();
  // Prompts, notifications and toasts live on a canvas of their own with a high sort order, so
  // they are drawn over the master canvas, whose order is left at its default here.
  popUpCanvas->SetSortOrder(100);
  Engine::Node* popupNode = world.CreateNode("GenericPopup", popUpCanvasNode);
  popupNode->AddComponent<Engine::RectTransform>();
  // The window's parts are built before PopupWindow is added to the same node, so they are already
  // in place when that component comes to life.
  UI::PromptWindowReferenceHandler::Build(world, *popupNode);
  auto* popup = popupNode->AddComponent<UI::PopupWindow>();
  popup->popUpCanvas = popUpCanvas->Weak<Engine::Canvas>();
  popup->Own(popup->OnBecameVisible.Subscribe([&world, weak = popup->Weak<UI::PopupWindow>()] {
    UI::PopupWindow* shown = weak.Get();
    if (!shown) return;
    // Title, message and then each button label in brackets: a title "Log out", a message "Are you
    // sure?" and two buttons give "popup: Log out - Are you sure? [Yes] [No]".
    std::string line = "popup: " + shown->ShownTitle() + " - " + shown->ShownMessage();
    for (const std::string& label : shown->ShownButtonLabels()) line += " [" + label + "]";
    Transcript::Of(world).Write(line);
  }));
  auto* notification = UI::Notification::BuildDefault(world, popUpCanvasNode);
  notification->popUpCanvas = popUpCanvas->Weak<Engine::Canvas>();
  notification->Own(notification->OnNotificationShown.Subscribe([&world](const UI::NotificationShownInfo& shown) {
    std::string line = "notification: " + shown.title + " - " + shown.message;
    for (const std::string& label : shown.buttons) line += " [" + label + "]";
    Transcript::Of(world).Write(line);
  }));
  notification->Own(notification->OnNotificationClosing.Subscribe(
      [&world](UI::Notification::RequestId, UI::NotificationCloseReason reason) {
        // Only a closing by touch counts as dismissed; every other reason, whatever it is, is
        // written as hidden.
        Transcript::Of(world).Write(reason == UI::NotificationCloseReason::Touch ? "notification: dismissed"
                                                                                 : "notification: hidden");
      }));
  auto* overlay = world.CreateNode("InfoOverlay", popUpCanvasNode)->AddComponent<UI::InfoOverlay>();
  // The address is handed over instead of a colour, so the overlay can read the theme colour when
  // it needs it and is not fixed to the one in force now.
  overlay->themeColor = &UI::ThemeAssets::CurrentColor;
  overlay->Own(overlay->OnToastShown.Subscribe(
      [&world](const std::string&, const std::string& text) { Transcript::Of(world).Write("toast: " + text); }));
  overlay->Own(overlay->OnToastRemoved.Subscribe([&world](const std::string&, const std::string& text) {
    Transcript::Of(world).Write("toast removed: " + text);
  }));

  world.CreateNode("InAppLog")->AddComponent<General::Logger>();
  // From here on the database lambdas given out earlier can find a Global. Its links are filled in
  // two stages, the first here and the rest near the end, when the panels, popups and screens are
  // joined.
  auto* global = world.CreateNode("Global")->AddComponent<General::Global>();
  global->resourcesFolder = options.resourcesDir;
  global->contentFolder = options.contentDir;
  // A media file of the tour that did not load is named in the transcript.
  // The ready-made thumbnail sizes the app asks for first are not files the
  // tour names, so their absence is no news.
  global->Own(Data::UndeliveredContentFiles::Of(world).OnUndelivered.Subscribe(
      [&world](const std::string& address, const std::string& why) {
        auto endsWith = [&address](std::string_view suffix) {
          // The length is tested first because the sizes are unsigned: for an address of 5
          // characters and a suffix of 8, the subtraction would wrap to a huge position and
          // compare would throw.
          return address.size() >= suffix.size() && address.compare(address.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (endsWith(Data::ImageManager::suffix256) || endsWith(Data::ImageManager::suffixThumb)) return;
        // The app's own templates ("builtin/...") are built, never loaded from a file.
        if (address.rfind("builtin/", 0) == 0) return;
        // The address is added only if the reason does not already contain it: "not found" for
        // "img/a.png" becomes "media: not found: img/a.png", while "no file img/a.png" is written
        // unchanged.
        Transcript::Of(world).Write("media: " + (why.find(address) != std::string::npos ? why : why + ": " + address));
      }));
  // A database file named in the options takes the place of the one in the resources folder. If
  // the chosen file cannot be read, the result is nullopt and there is no fallback to the other
  // one.
  global->databaseAsset =
      ReadText(options.databaseFile.value_or(options.resourcesDir / "database" / "varevedodosDatabase.json"));
  global->cmsClientSettings = Data::ReadCmsClientSettings(options.resourcesDir / Data::kCmsClientSettingsFileName);
  global->assetCatalogAddress = (options.resourcesDir / "catalog").string();
  global->projectManager = projectManager->Weak<General::MirvelProjectManager>();
  global->cloudBackendHandler = cloud->Weak<General::ICloudBackendHandler>();
  global->loginState = login->Weak<Data::ILoginState>();
  global->cloudBackend = accounts.cloud->Weak<Data::CloudBackendHandler>();
  global->arCalibrationManager = ar->Weak<General::IARSwitch>();
  // The world map controller is optional: without one, Global's link stays unset. Global receives
  // its node, not the component.
  if (auto* worldMap = ar->worldMapController.Get()) global->arWorldMapController = worldMap->GetNode().Weak();
  global->objectsOrigin = origin->Weak();
  global->mapController = map->Weak<General::IMapController>();
  global->currentLocationManager = location->Weak<General::ICurrentLocationManager>();
  mapLocation->permissionsManager = core.permissions->Weak<General::PermissionsManager>();
  location->objectsOrigin = origin->Weak();
  // This one lookup is copied from here to the content manager, the map, the stations, the tours,
  // the editor and others, so they all see the same database, and see it change when Global's
  // does.
  location->databaseManager = []() -> Data::DatabaseManager* {
    General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    return g ? g->databaseManager.get() : nullptr;
  };
  mapLocation->Listen(mapLocation->OnLocationPermissionDeniedChanged, [&world](bool denied) {
    // The event carries the new state: true means permission was denied and the map uses its start
    // point, false that the sensors have started.
    Transcript::Of(world).Write(denied ? "location: denied, showing the map start point" : "location: sensors started");
  });
  auto weakService = mapLocation->Weak<Location::MapLocationService>();
  mapLocation->Listen(mapLocation->OnLocationInited, [&world, weakService] {
    if (Location::MapLocationService* service = weakService.Get())
      Transcript::Of(world).Write("location: first fix at " +
                                  Location::ToString(Data::GeoLocation(service->position.x, service->position.y)));
  });
  // The content and location managers refer to each other, and both refer to the map. All three
  // exist by now, so the links can be set in any order.
  content->currentLocationManager = location->Weak<Location::CurrentLocationManager>();
  content->loginState = login->Weak<Data::ILoginState>();
  content->databaseManager = location->databaseManager;
  location->contentManager = content->Weak<Location::ILocationTourContent>();
  location->mapController = map->Weak<Location::ILocationMap>();
  // Found by its name, so the name must match the one the button's node was created with, and the
  // button must exist by now. If it is not found, the link stays unset.
  if (Engine::Node* centre = world.FindNode("CenterOnUserButton")) location->centerOnUserButton = centre->Weak();
  content->mapController = map->Weak<Location::IProgressMap>();
  map->databaseManager = location->databaseManager;
  map->locationManager = location->Weak<Location::CurrentLocationManager>();
  // The map asks for the current station each time it needs it and keeps no copy. A content
  // manager that is gone reads the same as having no current station.
  map->currentStation = [weak = content->Weak<Location::ContentManager>()] {
    Location::ContentManager* c = weak.Get();
    return c ? c->CurrentStation() : nullptr;
  };
  map->currentScene = [weak = content->Weak<Location::ContentManager>()] {
    Location::ContentManager* c = weak.Get();
    return c ? c->CurrentScene() : nullptr;
  };
  map->isSheetVisible = [weak = panel->Weak<General::IPointOfInterestPanel>()] {
    General::IPointOfInterestPanel* p = weak.Get();
    return p && p->IsShown();
  };
  // The exact opposite of isSheetVisible, also for a missing panel: that one then answers false
  // and this one true, so a panel that is gone counts as closed.
  map->isSheetClosed = [weak = panel->Weak<General::IPointOfInterestPanel>()] {
    General::IPointOfInterestPanel* p = weak.Get();
    return !p || !p->IsShown();
  };
  map->initMap = [] {
    if (General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr) g->InitMap();
  };
  // This needs the map, the content manager and the database lookup set above, and its marker set
  // is in turn needed by the panel's environment and the station environment below.
  Location::StationMarkerSet* markerSet = BuildStationMarkers(world, *map, *content, location->databaseManager);
  poi.environment->markerSet = markerSet->Weak<Location::StationMarkerSet>();
  poi.environment->contentManager = content->Weak<Location::ContentManager>();
  poi.environment->mapController = map->Weak<Location::MapController>();
  poi.environment->locationService = mapLocation->Weak<Location::MapLocationService>();
  poi.environment->onboarding = onboarding->Weak<General::IOnboardingController>();
  poi.sceneRows->contentManager = content->Weak<Location::ContentManager>();
  poi.sceneRows->onboarding = onboarding->Weak<General::IOnboardingController>();
  // The sheet is switched on only after its environment has the markers, content, map, location
  // service and onboarding, so that its start does not meet those links empty. The AR manager,
  // guide and audio are joined later.
  poi.sheet->SetActive(true);

  // One component answers for two users, the station rows of the panel and the station markers on
  // the map. It is filled before it is registered with either, except for the mode selector, which
  // is built near the end of this function.
  auto* stations = world.CreateNode("StationEnvironment", managers)->AddComponent<StationEnvironment>();
  stations->contentManager = content->Weak<Location::ContentManager>();
  stations->locationManager = location->Weak<Location::CurrentLocationManager>();
  stations->locationService = mapLocation->Weak<Location::MapLocationService>();
  stations->mapController = map->Weak<Location::MapController>();
  stations->markerSet = markerSet->Weak<Location::StationMarkerSet>();
  stations->preview = preview->Weak<Location::PreviewPanelController>();
  stations->panel = panel->Weak<UI::PoiBehaviour>();
  stations->databaseManager = location->databaseManager;
  // The rows listen to the same database event as the panel's own environment, so one change
  // reaches both.
  stations->databaseChanged = poi.environment->DatabaseChanged();
  UI::IPoiStationRowsEnvironment::Register(world, stations->Weak<UI::IPoiStationRowsEnvironment>());
  Location::StationMarkerLinks::Of(world).environment = stations->Weak<Location::IStationMarkerEnvironment>();
  preview->contentManager = content->Weak<Location::ContentManager>();
  preview->currentLocationManager = location->Weak<Location::CurrentLocationManager>();
  preview->mapUIController = map->mapUIController;
  preview->poiPanel = panel->Weak<UI::PoiBehaviourBase>();
  preview->arCalibration = ar->Weak<Location::IGateARCalibration>();
  ar->contentManager = content->Weak<Location::ContentManager>();
  poi.environment->arCalibration = ar->Weak<ARCalibration::ARCalibrationManager>();
  ar->currentLocationManager = location->Weak<Location::CurrentLocationManager>();
  ar->mapUIController = map->mapUIController;
  // The map camera goes off behind the AR camera of each AR session's rig.
  if (Location::MapUIController* mapUi = map->mapUIController.Get())
    mapUi->arCamera = [weak = ar->Weak<ARCalibration::ARCalibrationManager>()]() -> Engine::Camera* {
      // Each step may come up empty: the manager may be gone, no rig may be up, or the rig may
      // have no camera, and the answer is then null. The rig is fetched on every call because a
      // camera kept from one session would not fit the next.
      ARCalibration::ARCalibrationManager* a = weak.Get();
      ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
      return rig ? rig->arCamera.Get() : nullptr;
    };
  ar->databaseManager = location->databaseManager;
  ar->objectsOrigin = origin->Weak();
  ar->poiPanel = panel->Weak<General::IPointOfInterestPanel>();
  content->arCalibrationManager = ar->Weak<Location::IProgressAR>();
  ar->popup = popup->Weak<General::IPopupWindow>();
  ARScene::ARSceneManager* scenes = BuildARScenes(world, *managers, *ar);
  // The panel's environment follows this event of the scene manager, so it can only be joined once
  // the scenes have been built.
  poi.environment->FollowSceneContentPlaced(scenes->OnSceneContentPlaced);
  scenes->contentManager = content->Weak<Location::ContentManager>();
  content->arSceneManager = scenes->ProgressScenes();
  location->arSceneManager = scenes->Weak<Location::IARScenes>();
  // BuildARScenes returns only the scene manager, so the guiding line it makes is found by search.
  // The search has to come after that call.
  if (auto* line = world.FindComponent<ARScene::GuidingSplineManager>(true))
    location->guidingSplineManager = line->Weak<Location::IGuidingLine>();
  {
    GuidedTourParts tour;
    tour.content = content;
    tour.ar = ar;
    tour.scenes = scenes;
    tour.gate = preview;
    tour.panel = panel->Weak<General::IPointOfInterestPanel>();
    tour.sheet = panel->Weak<UI::PoiBehaviourBase>();
    tour.objectsOrigin = origin;
    tour.canvas = masterCanvasNode;
    tour.databaseManager = location->databaseManager;
    Multiuser::GuideModeController* guide = BuildGuidedTours(world, *managers, tour);
    poi.sceneRows->guide = guide->Weak<Multiuser::GuideModeController>();
    // Audio exists only if the guide has a tour command interpreter. Without one this stays null,
    // the panel gets no audio, JoinOnboarding is not called, and the media parts below are given
    // null.
    Content::AudioManager* audio = nullptr;
    if (Multiuser::TourCommandInterpreter* interpreter = guide->interpreter.Get()) {
      audio = BuildSceneAudio(world, *managers, *content, *guide, *interpreter);
      poi.sceneRows->audio = audio->Weak<Content::AudioManager>();
      poi.environment->audio = audio->Weak<Content::AudioManager>();
      JoinOnboarding(world, *onboarding, audio, ar);
    }
    // The guided tours come before the media because the channel and the interpreter are taken
    // from the guide. The viewer built from these parts is in turn needed by the scene objects,
    // the idle screen and the prompts.
    MediaParts media;
    media.content = content;
    media.ar = ar;
    media.scenes = scenes;
    media.channel = guide->multipeerManager.Get();
    media.interpreter = guide->interpreter.Get();
    media.audio = audio;
    media.preview = preview;
    media.popup = popup;
    media.loginState = login->Weak<Data::ILoginState>();
    // If there are no settings, the project name keeps its default.
    if (projectManager->settings) media.projectName = projectManager->settings->projectName;
    Content::FullscreenMediaController* viewer = BuildFullscreenMedia(world, *masterCanvasNode, *managers, media);
    BuildCaptureView(world, *masterCanvasNode, core.permissions, global);
    BuildCaptureButton(world, *masterCanvasNode, onboarding, global);
    BuildWebMenu(world, *managers, *masterCanvasNode, core.permissions);
    BuildDirectionIndicator(world, *masterCanvasNode, *ar, *scenes, *content, preview->images);
    BuildTrackedIndicator(world, *masterCanvasNode);
    BuildMiniMap(world, *masterCanvasNode, *map, *content, *ar, panel->Weak<General::IPointOfInterestPanel>(), *guide);
    BuildSceneObjectServices(world, *managers, *scenes, viewer);
    AddInteractiveStationTemplate(*scenes);
    AddInteractiveKit(world);
    AddInteractiveMediaTemplates(*scenes);
    BuildScavengerHuntHud(world, *masterCanvasNode, *global, *content, popup);

    // The content screen made from these parts is passed on to the idle, login and settings
    // screens and to the prompts, so the editor has to be built before them.
    EditorParts editing;
    editing.databaseManager = location->databaseManager;
    editing.ar = ar;
    editing.scenes = scenes;
    editing.content = content;
    editing.location = location;
    editing.map = map;
    editing.panel = panel;
    editing.popup = popup;
    editing.channel = guide->multipeerManager.Get();
    editing.loginState = login->Weak<Data::ILoginState>();
    Editor::DeridiriManager* contentScreen = BuildContentScreen(world, *masterCanvasNode, *managers, editing);
    global->deridiriManager = contentScreen->Weak<Data::IDeridiriManager>();
    // The same cloud link serves Global as its backend handler and the editor as its uploader, so
    // uploads from both go through one object.
    contentScreen->databaseUploader = cloud->Weak<Editor::IDatabaseUploader>();
    // Global can have edits saved without knowing the editor's type. If the content screen is gone
    // by then, the call does nothing.
    global->saveEditsAfterLoginDownload = [weak = contentScreen->Weak<Editor::DeridiriManager>()] {
      if (Editor::DeridiriManager* screen = weak.Get()) screen->SaveChanges(false, false, true);
    };
    global->multipeerManager = guide->multipeerManager.Get()->Weak<Data::IMultipeerManager>();
    {
      // Filled by position, so the values must stay in the order in which MultiUserParts declares
      // its members; a new member in the middle would shift those after it.
      MultiUserParts multiUser{content, ar, guide, origin, location->databaseManager, masterCanvasNode,
                               popup->Weak<General::IPopupWindow>()};
      global->networkManager =
          BuildMultiUserLayer(world, *managers, multiUser)->Weak<Multiuser::NetworkManagerBase>();
    }

    IdleParts idle;
    idle.content = content;
    idle.scenes = scenes;
    idle.guide = guide;
    idle.interpreter = guide->interpreter.Get();
    idle.viewer = viewer;
    idle.contentScreen = contentScreen;
    idle.panel = panel->Weak<General::IPointOfInterestPanel>();
    idle.cloud = cloud->Weak<General::ICloudBackendHandler>();
    idle.loginState = login->Weak<Data::ILoginState>();
    BuildIdleScreen(world, *masterCanvasNode, *managers, idle);
    // This has to follow BuildIdleScreen, because it searches the world for the idle screen to
    // give it the login screen. The content screen is passed so that its login gate can be set.
    BuildLoginScreen(world, *masterCanvasNode, *managers, accounts, popup, contentScreen);
    {
      // The first values are again given by position. The remaining ones are assigned by name
      // below, before the struct is passed on.
      SettingsParts settingsParts{scenes, map, onboarding, login, accounts.cloud, location->databaseManager,
                                  popup->Weak<General::IPopupWindow>()};
      settingsParts.guide = guide;
      settingsParts.content = content;
      settingsParts.sheet = panel->Weak<UI::PoiBehaviourBase>();
      settingsParts.contentScreen = contentScreen->Weak<Data::IDeridiriManager>();
      BuildSettingsScreens(world, *masterCanvasNode, *managers, settingsParts);
    }

    PromptParts prompts;
    prompts.popUpCanvas = popUpCanvasNode;
    prompts.popup = popup;
    prompts.notification = notification;
    prompts.overlay = overlay;
    prompts.onboarding = onboarding;
    prompts.viewer = viewer;
    prompts.contentScreen = contentScreen;
    prompts.ar = ar;
    // The prompts are connected last in this block because they take the viewer, the content
    // screen and the popup windows. The call also yields the one-shot audio source, which Global
    // keeps and the AR aid templates read further down.
    const PromptConnections connected = ConnectPrompts(world, prompts);
    global->oneshotAudioSource = connected.oneshotAudioSource->Weak<Engine::AudioSource>();
  }
  location->arCalibrationManager = ar->Weak<Location::IARCalibrationState>();
  // The marker tutorial is created along with the AR parts, before the content manager could be
  // given to it, so it is found and completed here.
  if (auto* tutorial = world.FindComponent<ARCalibration::MarkerTutorialController>(true)) {
    tutorial->contentManager = content->Weak<General::ICurrentStation>();
    tutorial->lastSelectedStationNr = [weak = content->Weak<Location::ContentManager>()] {
      Location::ContentManager* c = weak.Get();
      // Without a content manager the answer is the string "0", so the tutorial still receives a
      // station number as text.
      return c ? c->lastSelectedStationNr : std::string("0");
    };
  }
  preview->databaseManager = location->databaseManager;
  content->previewPanelController = preview->Weak<Location::IProgressPreviewPanel>();
  location->previewPanelController = preview->Weak<Location::IStationEntryGate>();
  content->Listen(content->OnCurrentStationUpdated, [&world](const std::shared_ptr<Data::StationRecord>& station) {
    // The update may come without a station, and then nothing is written. Otherwise the line holds
    // the ID and the title in the current language, such as "progress: current station 12 Town
    // Hall".
    if (station)
      Transcript::Of(world).Write("progress: current station " + station->stationID + " " +
                                  General::ITermTranslator::Translate(station->titleTerm));
  });
  content->Listen(content->OnCurrentStationFinished, [&world](const std::shared_ptr<Data::StationRecord>& station) {
    if (station) Transcript::Of(world).Write("progress: station " + station->stationID + " finished");
  });
  content->Listen(content->OnTourFinished, [&world](const std::shared_ptr<Data::StationRecord>& station) {
    // Unlike the two handlers above, this one writes a line even without a station. With station
    // 12 it reads "progress: tour finished at its last station, 12", without one only "progress:
    // tour finished".
    Transcript::Of(world).Write("progress: tour finished" + (station ? " at its last station, " + station->stationID : std::string()));
  });
  global->contentManager = content->Weak<General::ICurrentStation>();
  UI::ICurrentStationSource::Register(world, content->Weak<UI::ICurrentStationSource>());
  global->tourContent = content->Weak<Data::IContentManager>();
  global->previewPanelController = preview->Weak<General::IPreviewPanelController>();
  global->poiPanel = panel->Weak<General::IPointOfInterestPanel>();
  global->onboardingController = onboarding->Weak<General::IOnboardingController>();
  global->genericPopup = popup->Weak<General::IPopupWindow>();
  preview->popup = popup->Weak<General::IPopupWindow>();
  ar->infoOverlay = overlay->Weak<General::IInfoOverlay>();
  {
    CloudCalibrationParts cloudCalibration;
    cloudCalibration.ar = ar;
    cloudCalibration.content = content;
    cloudCalibration.global = global;
    cloudCalibration.overlay = overlay->Weak<General::IInfoOverlay>();
    cloudCalibration.popup = popup->Weak<General::IPopupWindow>();
    // The content screen made above was local to its block, so it is found again by its type. If
    // there is none, the calibration parts go without it.
    if (auto* screen = world.FindComponent<Editor::DeridiriManager>(true))
      cloudCalibration.contentScreen = screen->Weak<Editor::DeridiriManager>();
    cloudCalibration.scenes = scenes->Weak<ARScene::ARSceneManager>();
    cloudCalibration.panel = panel->Weak<General::IPointOfInterestPanel>();
    BuildCloudCalibration(world, *managers, *masterCanvasNode, cloudCalibration);
  }
  // The preview panel is switched on only now that its managers, database lookup, sheet, AR link
  // and popup are set, so code that runs on activation finds them filled.
  preview->GetNode().SetActive(true);
  // The second stage of Global's links. It must be finished before the mode selector is built,
  // because that one reads from Global as it wakes.
  global->genericNotification = notification->Weak<General::INotificationWindow>();
  global->infoOverlay = overlay->Weak<General::IInfoOverlay>();
  global->masterCanvas = masterCanvas->Weak<Engine::Canvas>();
  global->popUpCanvas = popUpCanvas->Weak<Engine::Canvas>();
  global->uiManager = uiManager->Weak<UI::UIManager>();
  global->guestModeSettingsButton = guestButton->Weak();
  global->permissionsManager = core.permissions->Weak<General::PermissionsManager>();
  global->messageSystem = core.commands->Weak<Core::DirectMessageSystem>();
  global->internetChecker = core.internet->Weak<General::InternetChecker>();
  global->statusChecker = core.status->Weak<General::StatusChecker>();
  // Its wake takes the content manager and the gate from Global.
  General::ModeSelector* modeSelector = BuildModeSelector(world, *masterCanvasNode);
  // This fills the last gap in the station environment, which has been registered with the rows
  // and markers since long before.
  stations->modeSelector = modeSelector->Weak<General::ModeSelector>();
  global->modeSelector = modeSelector->Weak<General::ModeSelector>();
  // The app status may not exist, and then there is nothing to inform about the tour's progress.
  if (auto status = General::AppStatus::Instance()) status->contentManager = content->Weak<General::ITourProgress>();
  // The hint and widget parts are filled by position, so their values follow the order of the
  // struct members.
  BuildHints(world, HintParts{masterCanvasNode, map, markerSet, content, ar, global});
  BuildWidgets(world, WidgetParts{masterCanvasNode, map, preview, ar, global});
  BuildRenderingAids(world, *managers, *ar);
  BuildRoomRecognition(world, *masterCanvasNode, *ar, options.resourcesDir);
  BuildDeveloperTools(world, *managers, *ar);
  // Global's audio source is read and passed on here, so this has to stay after ConnectPrompts;
  // moved before it, the templates would get an empty link.
  AddARAidTemplates(*scenes, ARAidTemplateParts{ar, login->Weak<Data::ILoginState>(), global->oneshotAudioSource});
  // The struct carries a pointer to the local variable accounts, which ends with this function.
  // BuildTourSharing may read it during the call but must not keep it.
  BuildTourSharing(world, *managers, TourSharingParts{global, &accounts, content, location, preview, panel});
  // The guide made above was local to its block, so it is searched for again. Finding none is
  // allowed, as WireAccountHooks then leaves the guide hook unset.
  WireAccountHooks(world, accounts, location, map, world.FindComponent<Multiuser::GuideModeController>(true));
  BuildEditTools(world, *masterCanvasNode, *managers);
}

}  // namespace Mirvel::App
