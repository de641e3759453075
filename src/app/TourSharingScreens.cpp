/*
 * Wires tour sharing in both directions: incoming links go to the deep-link manager, outgoing ones
 * come from the share widget on the settings screen. Scene components are handed over as weak
 * pointers inside callbacks, so one that is gone turns its callback into a no-op or a fixed
 * answer. BuildTourSharing creates the manager on a switched-off node, fills in its links and
 * listeners, switches the node on and then calls BuildTourShareURL. Both builders get a share-code
 * handler of their own from MakeTourSharingHandler and derive the link prefix from the same site,
 * so both work with the same prefix.
 */
#include "app/TourSharingScreens.h"

#include "app/AccountScreens.h"
#include "app/Global.h"
#include "app/Transcript.h"
#include "data/CloudDeployment.h"
#include "data/DeepLinkManager.h"
#include "data/EmbeddedTourShares.h"
#include "data/StationRecord.h"
#include "data/UserCodeShareHandler.h"
#include "data/UserManager.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/PreviewPanelController.h"
#include "platform/device/DeepLinks.h"
#include "platform/net/NetServices.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/LoginViewController.h"
#include "screens/SettingsViewController.h"
#include "screens/TourShareURL.h"
#include "engine/Text.h"
#include "app/AppScenes.h"
#include "ui/LoadingScreenViewController.h"
#include "ui/PoiBehaviour.h"

namespace Mirvel::App {

namespace {

// The share site: the deployment's own, else the default one; links of it carry a share code.
constexpr const char* kTourShareSite = "https://share.mirvel.app";

std::string TourShareSite(Engine::World& world) {
  return Data::CloudDeployment::Of(world).tourShareSite.value_or(kTourShareSite);
}

// Null until Global is instantiated and has a database manager. The collaborators receive this
// function rather than its result, so the lookup happens at each call and follows a Global that
// appears or goes later.
Data::DatabaseManager* Database() {
  General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
  return g ? g->databaseManager.get() : nullptr;
}

}  // namespace

// Gathers what the handler needs from whichever parts are present; a missing part leaves its
// fields at their defaults instead of failing.
std::shared_ptr<Data::IUserCodeDatabaseHandler> MakeTourSharingHandler(Engine::World& world,
                                                                       const TourSharingParts& parts) {
  Data::UserCodeShareCollaborators c;
  // Must come before the embedded client is made below, because that client is given this address.
  if (parts.global && parts.global->cmsClientSettings) c.cmsBaseAddress = parts.global->cmsClientSettings->cmsBaseAddress;
  if (auto settings = world.Service<General::ActiveProjectConfiguration>().Get())
    c.accessToken = settings->defaultCMSAccessToken;
  // With an embedded table the handler gets a client that answers from it; without one, c.client
  // stays unset.
  if (auto table = Data::EmbeddedTourShares::Of(world).table)
    c.client = std::make_shared<Data::EmbeddedTourSharesClient>(world, table, c.cmsBaseAddress,
                                                                Platform::Net::NetServices::Of(world).Http());
  if (parts.accounts) {
    c.userManager = parts.accounts->users->Weak<Data::UserManager>();
    c.cloud = parts.accounts->cloud->Weak<Data::CloudBackendHandler>();
  }
  c.databaseManager = Database;
  if (parts.location) {
    auto location = parts.location->Weak<Location::CurrentLocationManager>();
    // An empty string stands for "no login followed" once the location manager is gone.
    c.followedLogin = [location] {
      Location::CurrentLocationManager* l = location.Get();
      return l ? l->DownloadDatabaseFromUser() : std::string();
    };
    c.followLogin = [location](const std::string& login) {
      if (Location::CurrentLocationManager* l = location.Get()) l->SetDownloadDatabaseFromUser(login);
    };
  }
  // The two strings arrive as translation terms and are translated when the popup is made, so the
  // question appears in the language current at that moment.
  c.askToSwitchTour = [global = parts.global ? parts.global->Weak<General::Global>() : Engine::WeakPtr<General::Global>()](
                          const std::string& title, const std::string& message, std::function<void()> yes,
                          std::function<void()> no) {
    General::Global* g = global.Get();
    // Nobody can be asked without Global, so the answer is no; the caller still hears back and the
    // tour is not switched.
    if (!g) return no();
    g->CreatePopup(g->GetTermTranslationOrTerm(title), g->GetTermTranslationOrTerm(message),
                   {General::PromptButton(g->GetTermTranslationOrTerm("Button.Continue"), std::move(yes)),
                    General::PromptButton(g->GetTermTranslationOrTerm("Button.Close"), std::move(no))},
                   General::Icon::None);
  };
  return std::make_shared<Data::UserCodeShareHandler>(world, std::move(c));
}

Data::DeepLinkManager* BuildTourSharing(Engine::World& world, Engine::Node& managers, const TourSharingParts& parts) {
  Engine::Node* node = world.CreateNode("DeepLinkManager", &managers);
  // Off before the component is added, so the manager does not wake with empty links. Moving this
  // below AddComponent would let it start before its handler and callbacks exist.
  node->SetActive(false);
  auto* manager = node->AddComponent<Data::DeepLinkManager>();
  manager->tourSharingHandler = MakeTourSharingHandler(world, parts);
  Data::DeepLinkCollaborators& links = manager->links;
  if (auto settings = world.Service<General::ActiveProjectConfiguration>().Get()) links.urlScheme = settings->urlScheme;
  // Taken from the same site as the widget's prefix in BuildTourShareURL; change both together, or
  // the links the app shares no longer match the ones the manager looks for.
  links.shareUrlPrefix = Data::TourShareUrlPrefix(TourShareSite(world));
  if (parts.accounts) {
    links.cloud = parts.accounts->cloud->Weak<Data::CloudBackendHandler>();
    links.loginState = parts.accounts->users->Weak<Data::ILoginState>();
  }
  links.databaseManager = Database;
  // Looks the screen up at each use instead of keeping a pointer, so it may be built after this
  // function has run, or be absent.
  auto loading = [&world]() -> UI::LoadingScreenViewController* {
    return world.FindComponent<UI::LoadingScreenViewController>(true);
  };
  links.showLoadingScreen = [loading](bool visible) {
    if (UI::LoadingScreenViewController* screen = loading()) screen->Show(visible, {});
  };
  auto panel = parts.panel ? parts.panel->Weak<UI::PoiBehaviour>() : Engine::WeakPtr<UI::PoiBehaviour>();
  // Clears whatever may cover the map before a linked tour is shown. Each view is looked up
  // separately, so a missing one does not keep the others from being hidden.
  links.hideViews = [&world, loading, panel] {
    if (auto* login = world.FindComponent<Screens::LoginViewController>(true)) login->Show(false, false);
    if (auto* idle = world.FindComponent<Screens::IdleScreenBehaviour>(true)) idle->ShowIdleScreen(false, false);
    if (auto* settings = world.FindComponent<Screens::SettingsViewController>(true)) settings->Hide();
    if (UI::LoadingScreenViewController* screen = loading()) screen->Show(false, {});
    // The panel is hidden from the callback that Populate is given, not straight after the call.
    // The callback checks the weak pointer again because the panel may be gone by the time it
    // runs.
    if (UI::PoiBehaviour* p = panel.Get())
      p->Populate(UI::PoiBehaviourBase::Location::All, [panel] {
        if (UI::PoiBehaviour* shown = panel.Get()) shown->Show(false, false, 125.0f);
      });
  };
  auto location = parts.location ? parts.location->Weak<Location::CurrentLocationManager>()
                                 : Engine::WeakPtr<Location::CurrentLocationManager>();
  // True also when permission is denied or there is no location manager: in neither case is there
  // a start to wait for, and a plain "started" test would hold the link up forever.
  links.locationReady = [location] {
    Location::CurrentLocationManager* l = location.Get();
    return !l || l->IsLocationServiceStarted() || l->IsLocationPermissionDenied();
  };
  links.findActiveStationMarker = [location] {
    if (Location::CurrentLocationManager* l = location.Get()) l->FindAndSetActiveStationMarker();
  };
  auto content = parts.content ? parts.content->Weak<Location::ContentManager>() : Engine::WeakPtr<Location::ContentManager>();
  auto preview = parts.preview ? parts.preview->Weak<Location::PreviewPanelController>()
                               : Engine::WeakPtr<Location::PreviewPanelController>();
  // Without the content manager nothing happens, not even the skipped preview. The manual flag
  // goes up before the station is set, so the change already counts as a deliberate choice when
  // others react to it.
  links.selectStation = [content, preview](std::shared_ptr<Data::StationRecord> station) {
    Location::ContentManager* c = content.Get();
    if (!c) return;
    c->manuallySelectedStation = true;
    if (Location::PreviewPanelController* p = preview.Get()) p->SkipPreview(station);
    c->SetCurrentStation(station, true);
  };
  // Answers false at once when the panel is gone, so the caller's callback runs in that case too;
  // otherwise the panel takes the callback over.
  links.enterStation = [preview](std::function<void(bool)> done) {
    Location::PreviewPanelController* p = preview.Get();
    if (!p) return done(false);
    p->ShowPreviewedStation(std::move(done));
  };
  links.showStationErrorPopup = [global = parts.global ? parts.global->Weak<General::Global>()
                                                       : Engine::WeakPtr<General::Global>()] {
    General::Global* g = global.Get();
    if (!g) return;
    g->CreatePopup(g->GetTermTranslationOrTerm("Popup.TourSharing.StationError.Title"),
                   g->GetTermTranslationOrTerm("Popup.TourSharing.StationError.Message"),
                   General::PromptButton(g->GetTermTranslationOrTerm("Button.OK")), General::Icon::None);
  };
  // Registered before the node is switched on, so the result of a link opened during the wake-up
  // is written as well.
  manager->Listen(manager->OnDeepLinkOpened, [&world](bool loaded) {
    Transcript::Of(world).Write(loaded ? "link: tour loaded, persona " +
                                             std::string(Data::UserManager::CurrentPersona()->Name())
                                       : "link: tour not loaded");
  });
  // The subscription is handed to the manager to own, since nothing here keeps the token. The line
  // records the raw link as it arrives, before it is known whether a tour loads.
  manager->Own(Platform::Device::DeepLinks::Of(world).OnDeepLinkActivated.Subscribe(
      [&world](const std::string& url) { Transcript::Of(world).Write("link: received " + url); }));
  // Everything the manager reads must be set above this line, because switching the node on is
  // what wakes it.
  node->SetActive(true);
  BuildTourShareURL(world, parts);
  return manager;
}

// Returns null when there is no settings screen. The widget is wired with its node off, in the
// same way as the deep-link manager.
Screens::TourShareURL* BuildTourShareURL(Engine::World& world, const TourSharingParts& parts) {
  auto* settings = world.FindComponent<Screens::SettingsViewController>(true);
  if (!settings) return nullptr;
  Engine::Node* node = UiNode(world, settings->GetNode(), "TourShareURL");
  // Remembered so that the last step puts back the state the node came with instead of forcing it
  // on.
  const bool wasActive = node->ActiveSelf();
  node->SetActive(false);
  auto* field = UiNode(world, *node, "TourShareURLField")->AddComponent<Engine::Text>();
  // A label: touches go to the buttons of the screens around it.
  field->SetRaycastTarget(false);
  auto* widget = node->AddComponent<Screens::TourShareURL>();
  widget->tourShareURLField = field->Weak<Engine::Text>();
  widget->tourShareUrlPrefix = Data::TourShareUrlPrefix(TourShareSite(world));
  // A second handler, separate from the deep-link manager's, built from the same parts.
  widget->tourSharingHandler = MakeTourSharingHandler(world, parts);
  widget->settingsView = settings->Weak<UI::AbstractViewController>();
  if (parts.accounts) {
    widget->cloud = parts.accounts->cloud->Weak<Data::CloudBackendHandler>();
    widget->userManager = parts.accounts->users->Weak<Data::UserManager>();
  }
  widget->databaseManager = Database;
  // The popup shows the link's QR image in its picture slot, with the app's own icon.
  widget->showSharePopup = [global = parts.global ? parts.global->Weak<General::Global>()
                                                  : Engine::WeakPtr<General::Global>(),
                            self = widget->Weak<Screens::TourShareURL>(), &world](std::function<void()> share) {
    General::Global* g = global.Get();
    General::IPopupWindow* popup = g ? g->genericPopup.Get() : nullptr;
    // Without a popup window the share callback is dropped and nothing is shared.
    if (!popup) return;
    // The widget may be gone while the popup still works; the popup then opens without a picture.
    Screens::TourShareURL* w = self.Get();
    if (w && w->qrCodeTexture)
      Transcript::Of(world).Write("share: QR image " + std::to_string(w->qrCodeTexture->Width()) + "x" +
                                  std::to_string(w->qrCodeTexture->Height()) + " of " + w->lastCode);
    std::vector<General::PromptButton> buttons;
    // The callback moves into the button, so the share sheet opens when the visitor presses Copy
    // and not when the popup appears.
    buttons.emplace_back(g->GetTermTranslationOrTerm("Share.CopyButton"), [&world, share = std::move(share)] {
      share();
      Transcript::Of(world).Write("share: link handed to the share sheet");
    });
    // No action is attached, so leaving this way shares nothing.
    buttons.emplace_back(g->GetTermTranslationOrTerm("Button.Close"));
    popup->Show(g->GetTermTranslationOrTerm("Share.Title"), "", std::move(buttons), General::Icon::Mirvel,
                w ? w->qrCodeTexture : nullptr);
  };
  widget->Listen(widget->OnLinkShown, [&world](const std::string& link) {
    Transcript::Of(world).Write("share link: " + link);
  });
  // The widget's own controls: share (the popup with the QR image) and copy.
  auto weakWidget = widget->Weak<Screens::TourShareURL>();
  // The click handler holds the widget weakly although the widget owns the subscription; a press
  // after the widget is gone does nothing.
  widget->Own(UiNode(world, *node, "ShareLinkButton")->AddComponent<Engine::Button>()->OnClick().Subscribe([weakWidget] {
    if (Screens::TourShareURL* w = weakWidget.Get()) w->ShareLink();
  }));
  widget->Own(UiNode(world, *node, "CopyLinkButton")->AddComponent<Engine::Button>()->OnClick().Subscribe([weakWidget] {
    if (Screens::TourShareURL* w = weakWidget.Get()) w->CopyURL();
  }));
  node->SetActive(wasActive);
  return widget;
}

}  // namespace Mirvel::App
