#include "app/AppScenes.h"

#include <fstream>
#include <sstream>

#include "app/ARCalibrationStandIn.h"
#include "app/CloudBackendStandIn.h"
#include "app/ContentManagerStandIn.h"
#include "app/Global.h"
#include "frame/Logger.h"
#include "app/LoginStateStandIn.h"
#include "app/MapStandIn.h"
#include "app/NotificationStandIn.h"
#include "app/OnboardingStandIn.h"
#include "app/PoiPanelStandIn.h"
#include "app/PopupWindowStandIn.h"
#include "app/PreviewPanelStandIn.h"
#include "app/SplashscreenController.h"
#include "app/Transcript.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/MirvelProjectManager.h"
#include "location/CurrentLocationManager.h"
#include "location/GeoLocationText.h"
#include "location/MapLocationService.h"
#include "platform/gestures/SwipeDetector.h"
#include "platform/localization/FileSpreadsheet.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/InfoOverlay.h"
#include "ui/AbstractViewController.h"
#include "ui/ICurrentStationSource.h"
#include "ui/UIManager.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::App {

namespace {
std::optional<std::string> ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

void RegisterAppScenes(Engine::World& world, AppSceneOptions options) {
  world.SceneBuilders().Register("Splashscreen",
                                 [options](Engine::World& w, Engine::Scene&) { BuildSplashscreenScene(w, options); });
  world.SceneBuilders().Register("Mirvel_Main",
                                 [options](Engine::World& w, Engine::Scene&) { BuildMainScene(w, options); });
}

void InstallBuiltInTerms(Engine::World& world, const std::filesystem::path& resourcesDir) {
  auto& localization = Platform::Localization::LocalizationManager::Of(world);
  if (localization.SourceCount() > 0) return;
  auto& source = localization.AddSource("Terms");
  source.SetSpreadsheet(std::make_shared<Platform::Localization::FileSpreadsheet>(
      world, resourcesDir / "localization" / "Terms.csv"));
}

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

void BuildMainScene(Engine::World& world, const AppSceneOptions& options) {
  Engine::Node* managers = world.CreateNode("Managers");
  auto* projectManager = world.CreateNode("MirvelProjectManager", managers)->AddComponent<General::MirvelProjectManager>();
  projectManager->settings = world.Service<General::ActiveProjectConfiguration>().Get();
  world.CreateNode("UserManager", managers)->AddComponent<Data::UserManager>();
  auto* login = world.CreateNode("LoginState", managers)->AddComponent<LoginStateStandIn>();
  auto* cloud = world.CreateNode("CloudBackendHandler", managers)->AddComponent<CloudBackendStandIn>();
  auto* content = world.CreateNode("ContentManager", managers)->AddComponent<ContentManagerStandIn>();
  auto* mapLocation = world.CreateNode("MapLocationService", managers)->AddComponent<Location::MapLocationService>();
  auto* location =
      world.CreateNode("CurrentLocationManager", managers)->AddComponent<Location::CurrentLocationManager>();
  auto* ar = world.CreateNode("ARCalibrationManager", managers)->AddComponent<ARCalibrationStandIn>();
  Engine::Node* worldMap = world.CreateNode("ARWorldMapController", managers);
  Engine::Node* origin = world.CreateNode("ObjectsOrigin");

  Engine::Node* ui = world.CreateNode("UI");
  auto* uiManager = ui->AddComponent<UI::UIManager>();
  auto* fingerSwipe = ui->AddComponent<Platform::Gestures::SwipeDetector>();
  uiManager->fingerSwipe = fingerSwipe->Weak<Platform::Gestures::SwipeDetector>();
  uiManager->Own(uiManager->OnViewShown.Subscribe([&world](UI::AbstractViewController& view) {
    Transcript::Of(world).Write("screen: " + view.ScreenName() + " shown");
  }));
  uiManager->Own(uiManager->OnViewHidden.Subscribe([&world](UI::AbstractViewController& view) {
    Transcript::Of(world).Write("screen: " + view.ScreenName() + " hidden");
  }));
  Engine::Node* masterCanvasNode = world.CreateNode("MasterCanvas", ui);
  auto* masterCanvas = masterCanvasNode->AddComponent<Engine::Canvas>();
  auto* map = world.CreateNode("Map", masterCanvasNode)->AddComponent<MapStandIn>();
  auto* preview = world.CreateNode("PreviewPanel", masterCanvasNode)->AddComponent<PreviewPanelStandIn>();
  auto* panel = world.CreateNode("PoiPanel", masterCanvasNode)->AddComponent<PoiPanelStandIn>();
  auto* onboarding = world.CreateNode("Onboarding", masterCanvasNode)->AddComponent<OnboardingStandIn>();
  Engine::Node* guestButton = world.CreateNode("GuestModeSettingsButton", masterCanvasNode);
  Engine::Node* popUpCanvasNode = world.CreateNode("PopUpCanvas", ui);
  auto* popUpCanvas = popUpCanvasNode->AddComponent<Engine::Canvas>();
  popUpCanvas->SetSortOrder(100);
  auto* popup = world.CreateNode("GenericPopup", popUpCanvasNode)->AddComponent<PopupWindowStandIn>();
  auto* notification = world.CreateNode("GenericNotification", popUpCanvasNode)->AddComponent<NotificationStandIn>();
  auto* overlay = world.CreateNode("InfoOverlay", popUpCanvasNode)->AddComponent<UI::InfoOverlay>();
  overlay->themeColor = &UI::ThemeAssets::CurrentColor;
  overlay->Own(overlay->OnToastShown.Subscribe(
      [&world](const std::string&, const std::string& text) { Transcript::Of(world).Write("toast: " + text); }));
  overlay->Own(overlay->OnToastRemoved.Subscribe([&world](const std::string&, const std::string& text) {
    Transcript::Of(world).Write("toast removed: " + text);
  }));

  world.CreateNode("InAppLog")->AddComponent<General::Logger>();
  auto* global = world.CreateNode("Global")->AddComponent<General::Global>();
  global->resourcesFolder = options.resourcesDir;
  global->databaseAsset = ReadText(options.resourcesDir / "database" / "varevedodosDatabase.json");
  global->cmsClientSettings = Data::ReadCmsClientSettings(options.resourcesDir / Data::kCmsClientSettingsFileName);
  global->assetCatalogAddress = (options.resourcesDir / "catalog").string();
  global->projectManager = projectManager->Weak<General::MirvelProjectManager>();
  global->cloudBackendHandler = cloud->Weak<General::ICloudBackendHandler>();
  global->loginState = login->Weak<Data::ILoginState>();
  global->arCalibrationManager = ar->Weak<General::IARSwitch>();
  global->arWorldMapController = worldMap->Weak();
  global->objectsOrigin = origin->Weak();
  global->mapController = map->Weak<General::IMapController>();
  global->currentLocationManager = location->Weak<General::ICurrentLocationManager>();
  location->objectsOrigin = origin->Weak();
  location->databaseManager = []() -> Data::DatabaseManager* {
    General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    return g ? g->databaseManager.get() : nullptr;
  };
  mapLocation->Listen(mapLocation->OnLocationPermissionDeniedChanged, [&world](bool denied) {
    Transcript::Of(world).Write(denied ? "location: denied, showing the map start point" : "location: sensors started");
  });
  auto weakService = mapLocation->Weak<Location::MapLocationService>();
  mapLocation->Listen(mapLocation->OnLocationInited, [&world, weakService] {
    if (Location::MapLocationService* service = weakService.Get())
      Transcript::Of(world).Write("location: first fix at " +
                                  Location::ToString(Data::GeoLocation(service->position.x, service->position.y)));
  });
  global->contentManager = content->Weak<General::ICurrentStation>();
  UI::ICurrentStationSource::Register(world, content->Weak<UI::ICurrentStationSource>());
  global->tourContent = content->Weak<Data::IContentManager>();
  global->previewPanelController = preview->Weak<General::IPreviewPanelController>();
  global->poiPanel = panel->Weak<General::IPointOfInterestPanel>();
  global->onboardingController = onboarding->Weak<General::IOnboardingController>();
  global->genericPopup = popup->Weak<General::IPopupWindow>();
  global->genericNotification = notification->Weak<General::INotificationWindow>();
  global->infoOverlay = overlay->Weak<General::IInfoOverlay>();
  global->masterCanvas = masterCanvas->Weak<Engine::Canvas>();
  global->popUpCanvas = popUpCanvas->Weak<Engine::Canvas>();
  global->uiManager = uiManager->Weak<UI::UIManager>();
  global->guestModeSettingsButton = guestButton->Weak();
  if (auto status = General::AppStatus::Instance()) status->contentManager = content->Weak<General::ITourProgress>();
}

}  // namespace Mirvel::App
