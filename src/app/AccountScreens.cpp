/*
 * Builds the account components and the login screen as nodes of the world and joins them through
 * weak pointers and callbacks. BuildAccounts comes first, because the AccountParts it returns are
 * read by the other two functions. BuildLoginScreen forwards button clicks and the password's
 * submit to the login controller and hands that controller hooks to the map, the editor and the
 * help desk. WireAccountHooks then gives UserManager the callbacks that reach the location, map
 * and guide parts. Sign-ins, logouts, cloud transfers and checks of the typed address end up as
 * lines in the world's Transcript.
 */
#include "app/AccountScreens.h"

#include "app/AppScenes.h"
#include "app/CloudBackendLink.h"
#include "app/Global.h"
#include "editor/DeridiriManager.h"
#include "editor/ILoginGate.h"
#include "engine/CanvasGroup.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "engine/VerticalLayoutGroup.h"
#include "frame/ITermTranslator.h"
#include "screens/SupportViewController.h"
#include "frame/IARSwitch.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/LoginViewController.h"
#include "ui/PopupWindow.h"
#include "app/Transcript.h"
#include "data/CloudBackendHandler.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "location/CurrentLocationManager.h"
#include "location/MapController.h"
#include "multiuser/GuideIndicatorController.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"

namespace Mirvel::App {

namespace {

// The login screen as the content editor's gate.
class LoginGate : public Engine::Component, public Editor::ILoginGate {
 public:
  // Weak, because the gate sits under the managers node and the screen under the canvas; a request
  // that comes once the screen is gone does nothing.
  Engine::WeakPtr<Screens::LoginViewController> screen;
  void LoginAndShowView(Engine::Node* view) override {
    if (Screens::LoginViewController* s = screen.Get()) s->LoginAndShowView(view);
  }
};

// The text that shows the input sits on a child node of its own and is linked back as
// textComponent. The content type is left to the caller, which sets e-mail or password after this
// returns.
Engine::InputField* Field(Engine::World& world, Engine::Node& parent, const std::string& name) {
  Engine::Node* node = UiNode(world, parent, name);
  auto* field = node->AddComponent<Engine::InputField>();
  auto* text = UiNode(world, *node, "Text")->AddComponent<Engine::Text>();
  field->textComponent = text->Weak<Engine::Text>();
  return field;
}

// A hidden feedback node under the field: an image, or a text showing `term`.
Engine::WeakPtr<Engine::Node> Feedback(Engine::World& world, Engine::Node& field, const std::string& name,
                                       const std::string& term = {}) {
  Engine::Node* node = UiNode(world, field, name);
  // The term alone decides the kind of node: "ErrorImage" comes without one and gets an Image,
  // "RequiredText" comes with Login.FieldRequired and gets a Text. The term is translated here,
  // once, while the screen is being built.
  if (term.empty()) node->AddComponent<Engine::Image>();
  else node->AddComponent<Engine::Text>()->SetText(General::ITermTranslator::Translate(term));
  // Off from the start, so an untouched field shows no verdict; the controller receives the node
  // itself and can switch it on.
  node->SetActive(false);
  return node->Weak();
}

// The field's live feedback: outline, error and success images, the "required" text.
template <class Controller>
Controller* AddFeedback(Engine::World& world, Engine::InputField& field) {
  // Controller may be any component that has the members inputField, outline, errorFeedbackImage,
  // successFeedbackImage and errorFeedbackText. It is returned so that the caller can add what
  // only its own type has, as the e-mail field does with errorEmailIDText.
  Engine::Node& node = field.GetNode();
  // The field and its feedback images sit in a row (switched off while typing, for the action bar).
  node.AddComponent<Engine::HorizontalLayoutGroup>();
  auto* controller = node.AddComponent<Controller>();
  controller->inputField = field.Weak<Engine::InputField>();
  auto* outline = UiNode(world, node, "Outline")->AddComponent<Engine::Image>();
  // Here only the Image component is disabled and its node stays active, unlike the feedback
  // nodes, which are switched off whole.
  outline->SetEnabled(false);
  controller->outline = outline->Weak<Engine::Graphic>();
  controller->errorFeedbackImage = Feedback(world, node, "ErrorImage");
  controller->successFeedbackImage = Feedback(world, node, "SuccessImage");
  controller->errorFeedbackText = Feedback(world, node, "RequiredText", "Login.FieldRequired");
  return controller;
}

}  // namespace

// The user manager and the cloud handler point at each other, so both are created before either
// link is set, and the links are weak so that neither keeps the other alive. The database arrives
// as a function rather than a pointer, because it need not exist yet when the accounts are built.
// The returned struct holds plain pointers and owns nothing.
AccountParts BuildAccounts(Engine::World& world, Engine::Node& managers,
                           std::function<Data::DatabaseManager*()> databaseManager) {
  AccountParts parts;
  parts.users = world.CreateNode("UserManager", &managers)->AddComponent<Data::UserManager>();
  parts.cloud = world.CreateNode("CloudBackendHandler", &managers)->AddComponent<Data::CloudBackendHandler>();
  parts.link = world.CreateNode("CloudBackendLink", &managers)->AddComponent<CloudBackendLink>();
  parts.cloud->databaseManager = databaseManager;
  parts.cloud->userManager = parts.users->Weak<Data::UserManager>();
  parts.users->cloudBackendHandler = parts.cloud->Weak<Data::CloudBackendHandler>();
  parts.users->databaseManager = databaseManager;
  parts.link->handler = parts.cloud->Weak<Data::CloudBackendHandler>();
  // What a user would notice: who is signed in.
  parts.cloud->Listen(parts.cloud->OnCloudLoginSucceeded, [&world, cloud = parts.cloud->Weak<Data::CloudBackendHandler>()] {
    Data::CloudBackendHandler* c = cloud.Get();
    // Without a user there is nobody to name, so no line is written. An anonymous user has its own
    // wording, which leaves the e-mail address out.
    if (!c || !c->loggedinUser) return;
    Transcript::Of(world).Write(c->loggedinUser->isAnonymous ? "cloud: signed in anonymously"
                                                             : "cloud: signed in as " + c->loggedinUser->email);
  });
  parts.cloud->Listen(parts.cloud->OnUploaded, [&world](const std::string& path) {
    // The mark may stand anywhere in the path: "tour.backup-2.json" gives "cloud: stored the
    // backup tour.backup-2.json", while "tour.json" gives "cloud: stored tour.json".
    const bool backup = path.find(".backup-") != std::string::npos;
    Transcript::Of(world).Write(std::string("cloud: stored ") + (backup ? "the backup " : "") + path);
  });
  parts.cloud->Listen(parts.cloud->OnDownloaded, [&world](const std::string& path) {
    Transcript::Of(world).Write("cloud: fetched " + path);
  });
  parts.users->Listen(parts.users->OnUserLogout, [&world] { Transcript::Of(world).Write("account: logged out"); });
  parts.users->Listen(parts.users->OnUserLogin(), [&world, users = parts.users->Weak<Data::UserManager>()] {
    if (Data::UserManager* u = users.Get())
      Transcript::Of(world).Write("account: logged in as " + u->CurrentUserEmail() + ", persona " +
                                  std::string(Data::UserManager::CurrentPersona()->Name()));
  });
  return parts;
}

// Both popup and contentScreen may be null. Without a popup the screen's popup link stays unset;
// without a content screen the editor gets no login gate and openContentEditor stays unset.
Screens::LoginViewController* BuildLoginScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                               const AccountParts& accounts, UI::PopupWindow* popup,
                                               Editor::DeridiriManager* contentScreen) {
  Engine::Node* node = UiNode(world, canvas, "LoginScreen");
  node->AddComponent<Engine::CanvasGroup>();
  Engine::Node* content = UiNode(world, *node, "Content");
  auto* layout = content->AddComponent<Engine::VerticalLayoutGroup>();
  Engine::InputField* user = Field(world, *content, "Username");
  user->SetContentType(Engine::InputContentType::EmailAddress);
  Engine::InputField* password = Field(world, *content, "Password");
  password->SetContentType(Engine::InputContentType::Password);
  auto* email = AddFeedback<Screens::EmailFieldController>(world, *user);
  email->errorEmailIDText = Feedback(world, user->GetNode(), "InvalidEmailText", "Login.EmailNotValid");
  AddFeedback<Screens::LoginInputFieldController>(world, *password);
  // What the visitor sees of the address typed: the invalid-address text or the check mark.
  email->Listen(email->OnValidated, [&world, field = user->Weak<Engine::InputField>()](bool valid) {
    Engine::InputField* f = field.Get();
    // An emptied field writes no line, whatever the validation said, so clearing the address is
    // not reported as an invalid one.
    if (!f || f->GetText().empty()) return;
    Transcript::Of(world).Write(valid ? "login: e-mail address accepted" : "login: e-mail address not valid");
  });
  auto* login = UiNode(world, *content, "Login")->AddComponent<Engine::Button>();
  Engine::Node* back = UiNode(world, *content, "Back");
  auto* backButton = back->AddComponent<Engine::Button>();
  auto* guest = UiNode(world, *content, "GuestMode")->AddComponent<Engine::Button>();
  // The node is off while the controller is added and on again before the fields below are filled,
  // so nothing that runs at that switch may count on them.
  node->SetActive(false);
  auto* screen = node->AddComponent<Screens::LoginViewController>();
  node->SetActive(true);
  screen->usernameInputField = user->Weak<Engine::InputField>();
  screen->passwordInputField = password->Weak<Engine::InputField>();
  screen->loginButton = login->Weak<Engine::Button>();
  screen->backButton = back->Weak();
  screen->contentLayoutGroup = layout->Weak<Engine::VerticalLayoutGroup>();
  // The support screens' help desk, found when it is needed (they are built later).
  screen->setHelpDeskIdentity = [&world](const std::string& address, const std::string& name) {
    auto* support = world.FindComponent<Screens::SupportViewController>(true);
    // With no support screen, or one whose desk is unset, the identity is dropped here and not
    // kept for later.
    if (Screens::ISupportDesk* desk = support ? support->desk.Get() : nullptr) desk->SetIdentity(address, name);
  };
  screen->guestModeButton = guest->GetNode().Weak();
  screen->userManager = accounts.users->Weak<Data::UserManager>();
  // The same function that BuildAccounts gave to the cloud handler, so the login screen and the
  // accounts ask for the database in one way.
  screen->databaseManager = accounts.cloud->databaseManager;
  if (popup) screen->popup = popup->Weak<General::IPopupWindow>();
  // The input handlers below share this weak pointer, so a click or submit that arrives after the
  // screen is gone is ignored.
  auto weak = screen->Weak<Screens::LoginViewController>();
  screen->Own(login->OnClick().Subscribe([weak] {
    if (auto* s = weak.Get()) s->OnLoginButton();
  }));
  screen->Own(backButton->OnClick().Subscribe([weak] {
    if (auto* s = weak.Get()) s->Show(false, true);
  }));
  screen->Own(guest->OnClick().Subscribe([weak] {
    if (auto* s = weak.Get()) s->OnGuestModeButton();
  }));
  screen->Own(password->OnSubmit.Subscribe([weak](const std::string& text) {
    if (auto* s = weak.Get()) s->OnPasswordFieldDone(text, true);
  }));
  // A CanvasGroup can hide a view and also make it deaf to touch, so all three settings are
  // restored; with alpha alone the view would be visible but dead. A view without a group is left
  // as it is. The view itself must not be null.
  screen->showNextView = [](Engine::Node* view) {
    if (auto* group = view->GetComponent<Engine::CanvasGroup>()) {
      group->SetAlpha(1.0f);
      group->SetInteractable(true);
      group->SetBlocksRaycasts(true);
    }
  };
  if (contentScreen)
    screen->openContentEditor = [editor = contentScreen->Weak<Editor::DeridiriManager>()] {
      if (Editor::DeridiriManager* e = editor.Get()) e->Show(true);
    };
  // Drops the database text that BuildMainScene read into Global. If there is no Global there is
  // nothing to forget, so isInstantiated is asked before Instance.
  screen->forgetBuiltInDatabase = [] {
    if (General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr)
      g->databaseAsset.reset();
  };
  screen->returnToMap = [&world] {
    General::IARSwitch* ar = General::IARSwitch::Registered();
    // While AR is on, the map is reached by asking for AR to close, and the return keeps InitMap
    // from being called here as well. With AR off, or no AR switch registered, Global sets up the
    // map directly.
    if (ar && ar->IsAREnabled()) return MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().Send();
    if (General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr) g->InitMap();
  };
  auto* gate = world.CreateNode("LoginGate", &managers)->AddComponent<LoginGate>();
  gate->screen = weak;
  if (contentScreen) contentScreen->loginGate = gate->Weak<Editor::ILoginGate>();
  // The idle screen is looked up in the world rather than passed in, so it has to be built before
  // this call; otherwise its loginScreen link stays unset.
  if (auto* idle = world.FindComponent<Screens::IdleScreenBehaviour>(true))
    idle->loginScreen = screen->Weak<Screens::ILoginScreen>();
  return screen;
}

// Each hook is a single slot that is assigned, so a second call replaces the first one's
// callbacks. A part passed as null leaves its hooks untouched.
void WireAccountHooks(Engine::World& world, const AccountParts& accounts, Location::CurrentLocationManager* location,
                      Location::MapController* map, Multiuser::GuideModeController* guide) {
  Data::UserManager* users = accounts.users;
  if (!users) return;
  if (location) {
    auto weak = location->Weak<Location::CurrentLocationManager>();
    users->resetDatabaseDownloadState = [weak] {
      if (Location::CurrentLocationManager* l = weak.Get()) l->isDatabaseDownloaded = l->isDatabaseDownloading = false;
    };
    users->clearFollowedLogin = [weak] {
      if (Location::CurrentLocationManager* l = weak.Get()) l->ClearDownloadDatabaseFromUser();
    };
  }
  if (map)
    users->refreshMap = [weak = map->Weak<Location::MapController>()] {
      Location::MapController* m = weak.Get();
      if (!m) return;
      // The station markers are set up again before the zoom, so that the zoom works on the
      // renewed map and not on the state of the previous login.
      m->InitStationMarkersAndFindClosestStation(false, true);
      m->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
    };
  if (guide)
    users->stopGuideConnection = [&world, weak = guide->Weak<Multiuser::GuideModeController>()] {
      Multiuser::GuideModeController* g = weak.Get();
      // The connection is reached through the guide, so a guide that has gone also means no
      // connection. Projects that do not use multipeer guide sync are left alone, even if a
      // connection object exists.
      Multiuser::MultipeerManager* connection = g ? g->multipeerManager.Get() : nullptr;
      const auto settings = world.Service<General::ActiveProjectConfiguration>().Get();
      if (!connection || !settings || !settings->useMultipeerGuideSync) return;
      // A connection that is still starting counts as one to stop: isInitializing true with
      // isRunning false goes on to Deinitialize, and only both false returns here.
      if (!connection->isInitializing && !connection->isRunning) return;
      if (auto* display = world.FindComponent<Multiuser::GuideIndicatorController>(true)) {
        // The guest count is set to zero and the indicator hidden before the connection is shut
        // down, so the display does not keep showing guests of a connection that has ended.
        display->SetExpectedGuests(0);
        display->GetNode().SetActive(false);
      }
      connection->Deinitialize(true);
    };
}

}  // namespace Mirvel::App
