/*
 * Joins the web menu page to the app. The page's controller, WebUIMananger, asks for app actions
 * through WebMenuHost, which looks up the scene's components at each call and mostly does nothing,
 * or returns an empty answer, when one is missing. Building a station from the page is a pair of
 * calls: BuildStation holds back the bottom sheet, the loading screen and AR, and StationShown
 * releases them. BuildWebMenu makes the controller, its host, buttons and backdrop; SendWebMessage
 * and OpenWebMenu drive the finished menu from outside.
 */
#include "app/WebMenuScreen.h"

#include <memory>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARSceneManager.h"
#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "ui/IPointOfInterestPanel.h"
#include "frame/ActiveProjectConfiguration.h"
#include "engine/RectTransform.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/PermissionsManager.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/webview/SimulatedWebView.h"
#include "screens/WebUIMananger.h"

namespace Mirvel::App {

namespace {

// Asks isInstantiated first, so that the lookup does not depend on Instance being callable before
// Global exists.
General::Global* TheGlobal() { return General::Global::isInstantiated() ? General::Global::Instance() : nullptr; }

class WebMenuHost : public Screens::IWebMenuHost {
 public:
  explicit WebMenuHost(Engine::World& world) : world_(world) {}

  // Filled in by BuildWebMenu after the button is made; until then showing or hiding it does
  // nothing.
  Engine::WeakPtr<Engine::Node> homeModeButton;

  // Searches the database by the id's text on each call, so a newly loaded tour is seen at once.
  // Null for an unknown id or without a database; entries without an id are skipped.
  std::shared_ptr<Data::StationRecord> Station(const std::string& id) {
    General::Global* g = TheGlobal();
    if (!g || !g->databaseManager) return nullptr;
    for (const auto& s : g->databaseManager->stations())
      if (s && !s->stationID.IsNull() && s->stationID.Text() == id) return s;
    return nullptr;
  }
  std::optional<int> StationNumber(const std::string& id) override {
    auto s = Station(id);
    return s ? std::optional<int>(s->stationIDInt) : std::nullopt;
  }
  // The first station in database order wins if two share a number.
  std::optional<std::string> StationIdWithNumber(int number) override {
    General::Global* g = TheGlobal();
    if (!g || !g->databaseManager) return std::nullopt;
    for (const auto& s : g->databaseManager->stations())
      if (s && s->stationIDInt == number && !s->stationID.IsNull()) return s->stationID.Text();
    return std::nullopt;
  }
  // An unknown id counts as not being a home station.
  bool IsHomeStation(const std::string& id) override {
    auto s = Station(id);
    return s && s->isHomeStation;
  }
  // Prepares a station behind the page: hold back the sheet and AR, clear the old scenes, choose
  // station and scene, then start the build. `initialized` runs when the scenes report ready.
  void BuildStation(const std::string& id, std::function<void()> initialized) override {
    auto station = Station(id);
    auto* content = world_.FindComponent<Location::ContentManager>(true);
    auto* scenes = world_.FindComponent<ARScene::ARSceneManager>(true);
    General::Global* g = TheGlobal();
    // Checked before anything is changed, so a failed lookup leaves the app as it was;
    // `initialized` is not called then.
    if (!station || !content || !scenes) return;
    // Keeps the loading screen under manual control until StationShown clears the flag.
    if (g && g->settings) g->settings->loadingScreenForceManualHiding = true;
    // The bottom sheet stays away while the station builds behind the page.
    if (General::IPointOfInterestPanel* sheet = Sheet()) {
      sheet->SetDontAllowShowing(true);
      sheet->Hide(true, {});
    }
    // AR goes off before the old scenes are deleted, and StationShown turns it on again.
    SetAREnabled(false);
    scenes->DeleteAllScenes();
    // Listens once: the token is dropped on the first raise.
    auto token = std::make_shared<Engine::EventToken>();
    *token = scenes->OnARScenesInitializedEvent.Subscribe([token, initialized = std::move(initialized)] {
      token->Remove();
      if (initialized) initialized();
    });
    // The page's choice: the tour's next marker must not take the station over.
    content->manuallySelectedStation = true;
    content->SetCurrentStation(station, true);
    // Starts with the station's first scene, or with none when the station has no scenes.
    content->SetCurrentScene(station->scenes.empty() ? nullptr : station->scenes.front(), false, true);
    // Both coordinates stay 0 when there is no location manager, and the build goes ahead with
    // them.
    double lat = 0, lon = 0;
    if (auto* location = world_.FindComponent<Location::CurrentLocationManager>(true)) {
      lat = location->currentLatitude;
      lon = location->currentLongitude;
    }
    // Comes last because it builds whatever station is current, and the listener above must
    // already be in place to hear the scenes become ready. Memory checks are skipped only if the
    // settings exist and say so.
    scenes->InitializeARContentForCurrentStation(lat, lon, g && g->settings && g->settings->ignoreMemoryChecks);
    Transcript::Of(world_).Write("web menu: building station " + id);
  }
  // The counterpart of BuildStation: it lifts the block on the sheet without opening it, turns AR
  // on and ends manual loading-screen control.
  void StationShown() override {
    if (General::IPointOfInterestPanel* sheet = Sheet()) sheet->SetDontAllowShowing(false);
    SetAREnabled(true);
    if (General::Global* g = TheGlobal(); g && g->settings) g->settings->loadingScreenForceManualHiding = false;
    Transcript::Of(world_).Write("web menu: station shown, page hidden");
  }
  void SetAREnabled(bool on) override {
    // Acts only on a real change, so repeated calls do not restart or stop AR a second time.
    if (auto* ar = world_.FindComponent<ARCalibration::ARCalibrationManager>(true); ar && ar->IsAREnabled() != on)
      ar->SetAREnabled(on);
  }
  std::string LanguageCode() override {
    return Platform::Localization::LocalizationManager::Of(world_).CurrentLanguageCode();
  }
  void SetLanguage(const std::string& code) override {
    Platform::Localization::LocalizationManager::Of(world_).SetCurrentLanguage(code);
  }
  void OpenExternal(const std::string& address) override {
    Platform::Device::SimulatedDevice::Of(world_).OpenURL(address);
    Transcript::Of(world_).Write("web menu: opened " + address);
  }
  void SetHomeModeButtonVisible(bool visible) override {
    Engine::Node* button = homeModeButton.Get();
    // An unchanged state returns early, which also keeps repeated lines out of the transcript.
    if (!button || button->ActiveSelf() == visible) return;
    button->SetActive(visible);
    Transcript::Of(world_).Write(std::string("web menu: home-mode button ") + (visible ? "shown" : "hidden"));
  }
  void ShowHomeModeOnboarding() override {
    MessageBus::Messages::Of(world_).Get<MessageBus::ShowHomeModeOnboarding>().Send();
  }
  // The screen's resolution: on the map there is no AR camera to ask.
  int ScreenWidth() override { return Engine::Screen::Of(world_).Width(); }
  int ScreenHeight() override { return Engine::Screen::Of(world_).Height(); }

 private:
  static General::IPointOfInterestPanel* Sheet() {
    General::Global* g = TheGlobal();
    return g ? g->poiPanel.Get() : nullptr;
  }
  // Held by reference, so the world must outlive the host.
  Engine::World& world_;
};

}  // namespace

Screens::WebUIMananger* BuildWebMenu(Engine::World& world, Engine::Node& managers, Engine::Node& canvas,
                                     General::PermissionsManager* permissions) {
  auto* menu = world.CreateNode("WebUIMananger", &managers)->AddComponent<Screens::WebUIMananger>();
  // Shared by the menu and the calibration listener below, so the host lives as long as either of
  // them needs it.
  auto host = std::make_shared<WebMenuHost>(world);
  menu->host = host;
  // The home-mode button: from an on-site station to its home-mode twin.
  Engine::Node* button = UiNode(world, canvas, kHomeModeButtonName);
  button->AddComponent<Engine::Text>()->SetText("Home mode");
  // The click handlers hold the menu weakly, so they do not keep it alive.
  auto weakMenu = menu->Weak<Screens::WebUIMananger>();
  menu->Listen(button->AddComponent<Engine::Button>()->OnClick(), [weakMenu] {
    if (Screens::WebUIMananger* m = weakMenu.Get()) m->EnterHomeMode();
  });
  // Hidden at first; the host shows it when the menu asks.
  button->SetActive(false);
  host->homeModeButton = button->Weak();
  // The backdrop behind the page, over the rest of the app.
  Engine::Node* backdrop = UiNode(world, canvas, "WebViewBackground");
  backdrop->AddComponent<Engine::Image>()->SetColor({0.0f, 0.0f, 0.0f, 1.0f});
  backdrop->SetActive(false);
  menu->webViewBackground = backdrop->Weak();
  Engine::World* at = &world;
  menu->Listen(menu->OnPageShown, [at](bool shown) {
    Transcript::Of(*at).Write(std::string("web menu: page ") + (shown ? "shown" : "hidden"));
  });
  // A project with a menu page: it opens at start, and the AR screen's menu
  // button brings it back over the station (AR off).
  if (auto settings = General::ActiveProjectConfiguration::Current(); settings && !settings->webMenuBaseURL.empty()) {
    menu->baseURL = settings->webMenuBaseURL;
    menu->project = settings->webMenuProject;
    Engine::Node* open = UiNode(world, canvas, kWebMenuButtonName);
    open->GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {0, 0}, {0, 0}, {160, 120}, {20, 20});
    open->AddComponent<Engine::Image>();
    open->AddComponent<Engine::Text>()->SetText("Menu");
    menu->Listen(open->AddComponent<Engine::Button>()->OnClick(), [weakMenu] {
      if (Screens::WebUIMananger* m = weakMenu.Get()) m->ShowMap();
    });
    auto weakOpen = open->Weak();
    // The button is the page's opposite: showing the page hides it, hiding the page brings it up.
    menu->Listen(menu->OnPageShown, [weakOpen](bool shown) {
      if (Engine::Node* o = weakOpen.Get()) o->SetActive(!shown);
    });
    // Stays off until the page is first reported hidden.
    open->SetActive(false);
  }
  // The home-mode button goes away once calibration succeeds.
  if (auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>(true))
    menu->Listen(ar->OnCalibrationSuccess(), [host] { host->SetHomeModeButtonVisible(false); });
  if (permissions) menu->permissions = permissions->Weak<General::PermissionsManager>();
  Engine::World* where = &world;
  menu->Listen(menu->OnRefused, [where](const std::string& why) { Transcript::Of(*where).Write("web menu: refused " + why); });
  menu->Listen(menu->OnScriptRun, [where](const std::string& script) { Transcript::Of(*where).Write("web menu: ran " + script); });
  return menu;
}

// Works only while the open page is a simulated web view; false means that the message was not
// delivered.
bool SendWebMessage(Engine::World& world, Platform::WebView::WebMessage message) {
  auto* menu = world.FindComponent<Screens::WebUIMananger>(true);
  auto* page = menu ? dynamic_cast<Platform::WebView::SimulatedWebView*>(menu->WebView()) : nullptr;
  if (!page) return false;
  page->PageSends(std::move(message));
  return true;
}

bool OpenWebMenu(Engine::World& world, const std::string& baseURL, const std::string& project) {
  auto* menu = world.FindComponent<Screens::WebUIMananger>(true);
  // A menu that already has a web view is refused, so its address and project are not changed
  // under the open page.
  if (!menu || menu->WebView()) return false;
  menu->baseURL = baseURL;
  menu->project = project;
  // The address and project must be set before this call; its result tells whether the page
  // opened.
  return menu->OpenPage();
}

}  // namespace Mirvel::App
