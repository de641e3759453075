/*
 * Builds the settings screen and the support screen node by node and connects their controls to
 * the rest of the app. The support desk, support screen and contact form come first, because the
 * settings screen keeps a handle to the support view. The settings node then stays inactive while
 * its language, section, accessibility and maintenance parts are filled in, and is activated at
 * the end. What the screens need from other managers is handed over as small functions that look
 * up their target when called. Order matters among the parts: the maintenance tools need the
 * developer options node and the tools component that earlier steps create.
 */
#include "app/SettingsScreens.h"

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "ar/scene/ARSceneManager.h"
#include "data/CloudBackendHandler.h"
#include "data/DatabaseManager.h"
#include "data/UserManager.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "location/MapController.h"
#include "platform/localization/LocalizationManager.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "frame/ActiveProjectConfiguration.h"
#include "screens/OnboardingController.h"
#include "screens/SettingsMaintenanceTools.h"
#include "screens/SettingsViewController.h"
#include "screens/SupportNotificationController.h"
#include "screens/SupportViewController.h"
#include "screens/ToggleSlider.h"
#include "engine/RectTransform.h"
#include "multiuser/PaparazzoUIController.h"
#include "ui/Accessibility.h"
#include "screens/GenerateButtons.h"
#include "screens/SupportContactFormView.h"
#include "engine/InputField.h"
#include "frame/ITermTranslator.h"
#include "screens/LoginViewController.h"
#include "BuildInfoText.h"
#include "data/DeepLinkManager.h"
#include "data/IDeridiriManager.h"
#include "data/images/ImageManager.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/VerticalLayoutGroup.h"
#include "frame/LogLogic.h"
#include "platform/device/SimulatedDevice.h"
#include "frame/MessageSender.h"
#include "frame/PerformanceGraph.h"
#include "app/Global.h"
#include "engine/RawImage.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "platform/ar/ARSimulation.h"
#include "platform/cloud/CloudServices.h"
#include "ui/PoiBehaviourBase.h"
#include "ar/calibration/ARWorldMapController.h"
#include "app/MessageButtons.h"
#include "frame/MessageTypes.h"

namespace Mirvel::App {

namespace {

constexpr const char* kAccessibilityModeTerm = "Settings.Accessibility";
// The key under which the tap-to-speak choice is stored, as 1 for on and 0 for off. A changed key
// would lose the choices already saved, and the switch would start off, since a missing value
// reads as 0.
constexpr const char* kAccessibilityModePreference = "accessibilityModeEnabled";
constexpr const char* kPrivacyPolicyURLTerm = "Settings.PrivacyPolicyURL";

// The help desk as this build has it: no help-desk account is configured, so
// what the desk is asked to do is written down for the visitor's record.
class EmbeddedSupportDesk : public Engine::Component, public Screens::ISupportDesk {
 public:
  // The second argument is ignored. An empty email is recorded as an anonymous visitor instead of
  // an identity line with nothing after it.
  void SetIdentity(const std::string& email, const std::string&) override {
    Transcript::Of(GetWorld()).Write(email.empty() ? "support: anonymous" : "support: identity " + email);
  }
  // Kept as one text for the help centre's transcript line: "German" and "de" become "German
  // (de)". Until this has been called, that line ends after "in ".
  void SetLocale(const std::string& languageName, const std::string& code) override {
    locale_ = languageName + " (" + code + ")";
  }
  void OpenHelpCenter() override { Transcript::Of(GetWorld()).Write("support: help centre in " + locale_); }
  void OpenRequests() override { Transcript::Of(GetWorld()).Write("support: requests"); }
  // No help desk answers, so there are never new replies.
  void RequestSupportRequests() override {}
  int NewReplyCount() const override { return 0; }
  // The help centre built into the app: two sections of its own articles.
  std::vector<HelpCenterSection> HelpCenterSections() const override {
    // The ids must differ, because LoadSectionArticles stops at the first match. The second
    // section has no category term, so BuildSupportScreen passes its row an empty category.
    return {{1, "Support.Category.Tour", "Support.Section.Map"}, {2, "", "Support.Section.AR"}};
  }
  // Calls done exactly once and before returning, so a caller must be ready for its callback to
  // run inside this call. Ids 1 and 2 report true after a transcript line with the translated
  // title; another id, such as 3, reports false and writes nothing.
  void LoadSectionArticles(std::int64_t sectionId, std::function<void(bool)> done) override {
    for (const HelpCenterSection& section : HelpCenterSections())
      if (section.id == sectionId) {
        Transcript::Of(GetWorld()).Write("support: section " + General::ITermTranslator::Translate(section.titleTerm));
        return done(true);
      }
    done(false);
  }
  void ShowErrorScreen() override { Transcript::Of(GetWorld()).Write("support: error screen"); }

 private:
  std::string locale_;
};

// The click subscription is handed to owner, which need not sit on the button's node. Callbacks
// here therefore capture weak handles and check them, rather than relying on their target still
// being there. The button gets a node of its own, so callers can add further components or
// children to it.
template <class F>
Engine::Button* AddButton(Engine::World& world, Engine::Node& parent, const std::string& name, Engine::Component& owner,
                          F onClick) {
  auto* button = UiNode(world, parent, name)->AddComponent<Engine::Button>();
  owner.Own(button->OnClick().Subscribe(std::move(onClick)));
  return button;
}

// The node is switched off before the caller adds its screen component, so the screen can be
// filled while inactive. The caller has to activate it once the fields are set; the contact form,
// the support screen and the settings screen each do so as one of their last steps.
Engine::Node* HiddenScreenNode(Engine::World& world, Engine::Node& canvas, const std::string& name) {
  Engine::Node* node = UiNode(world, canvas, name);
  node->AddComponent<Engine::CanvasGroup>();
  node->SetActive(false);
  return node;
}

// Who a visitor without a login is, asked before support requests open.
Screens::SupportContactFormView* BuildContactForm(Engine::World& world, Engine::Node& canvas,
                                                  EmbeddedSupportDesk& desk) {
  Engine::Node* node = HiddenScreenNode(world, canvas, "SupportContactForm");
  auto* form = node->AddComponent<Screens::SupportContactFormView>();
  // The form shares the desk of the support screen and holds it weakly; the desk belongs to its
  // own node under the managers.
  form->desk = desk.Weak<Screens::ISupportDesk>();
  form->contentLayoutGroup = node->AddComponent<Engine::VerticalLayoutGroup>()->Weak<Engine::VerticalLayoutGroup>();
  form->emailInputField = UiNode(world, *node, "Email")->AddComponent<Engine::InputField>()->Weak<Engine::InputField>();
  form->nameInputField = UiNode(world, *node, "Name")->AddComponent<Engine::InputField>()->Weak<Engine::InputField>();
  Engine::Node* error = UiNode(world, *node, "ValidEmailIdError");
  error->AddComponent<Engine::Text>()->SetText(General::ITermTranslator::Translate("Support.Error.InvalidEmail"));
  // The message is translated once, here, and starts hidden. The form gets the node rather than
  // the text, so that it can show or hide the whole message.
  error->SetActive(false);
  form->ValidEmailIdError = error->Weak();
  auto weak = form->Weak<Screens::SupportContactFormView>();
  form->submitButton = AddButton(world, *node, "SubmitContact", *form, [weak] {
                         if (auto* f = weak.Get()) f->OnSubmitButton();
                       })->Weak<Engine::Button>();
  // A visitor who would rather not say may leave.
  AddButton(world, *node, "ContactClose", *form, [weak] {
    if (auto* f = weak.Get()) f->Show(false, false);
  });
  // Comes after the desk, the input fields, the error node and the buttons are set, so code that
  // runs on activation finds them in place.
  node->SetActive(true);
  return form;
}

// Returns a pointer owned by the support node. The desk goes under the managers and not under the
// canvas, so switching the support screen off does not switch off the desk or the notification
// controller beside it.
Screens::SupportViewController* BuildSupportScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                                   const SettingsParts& parts) {
  auto* desk = world.CreateNode("SupportDesk", &managers)->AddComponent<EmbeddedSupportDesk>();
  auto* notifications = desk->GetNode().AddComponent<Screens::SupportNotificationController>();
  notifications->desk = desk->Weak<Screens::ISupportDesk>();
  Engine::Node* node = HiddenScreenNode(world, canvas, "Support");
  auto* support = node->AddComponent<Screens::SupportViewController>();
  support->desk = desk->Weak<Screens::ISupportDesk>();
  if (parts.users) {
    support->loginState = parts.users->Weak<Data::ILoginState>();
    // Passes the user manager's logout on as the support screen's own event, so listeners of the
    // screen need not know the user manager. Without a user manager there is neither a login state
    // nor this link.
    support->Listen(parts.users->OnUserLogout, [weak = support->Weak<Screens::SupportViewController>()] {
      if (auto* s = weak.Get()) s->OnUserLogout.Raise();
    });
  }
  auto weak = support->Weak<Screens::SupportViewController>();
  AddButton(world, *node, "HelpCenter", *support, [weak] {
    if (auto* s = weak.Get()) s->OpenSupportHelpCenter();
  });
  AddButton(world, *node, "Requests", *support, [weak] {
    if (auto* s = weak.Get()) s->OpenSupportRequests();
  });
  AddButton(world, *node, "SupportClose", *support, [weak] {
    if (auto* s = weak.Get()) s->Show(false, {});
  });
  // One button per help-centre section.
  Engine::Node* sections = UiNode(world, *node, "HelpCenterSections");
  // The rows are made once from the desk's list as it is now; sections added to the desk later
  // would get no row.
  for (const Screens::ISupportDesk::HelpCenterSection& section : desk->HelpCenterSections()) {
    Engine::Node* row = UiNode(world, *sections, "Section." + std::to_string(section.id));
    row->SetActive(false);
    auto* button = row->AddComponent<Screens::GenerateButtons>();
    Engine::Node* caption = UiNode(world, *row, "Category");
    caption->SetActive(false);
    button->categoryGO = caption->Weak();
    button->categoryText = caption->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    button->sectionText = UiNode(world, *row, "Title")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    auto* press = row->AddComponent<Engine::Button>();
    // Owned by the row's own component and not by the support screen, so the subscription belongs
    // to the row it serves.
    button->Own(press->OnClick().Subscribe([weakButton = button->Weak<Screens::GenerateButtons>()] {
      if (auto* b = weakButton.Get()) b->button_OpenSection();
    }));
    // The translator is not asked about an empty term. Section 1 gets the translation of
    // "Support.Category.Tour", section 2 an empty string.
    const std::string category =
        section.categoryTerm.empty() ? std::string() : General::ITermTranslator::Translate(section.categoryTerm);
    button->Init(category, General::ITermTranslator::Translate(section.titleTerm), section.id,
                 desk->Weak<Screens::ISupportDesk>());
  }
  support->formView = BuildContactForm(world, canvas, *desk)->Weak<Screens::SupportContactFormView>();
  node->SetActive(true);
  return support;
}

// Creates the maintenance component and fills in what copying a database needs;
// BuildMaintenanceTools later fills in the rest of the same component. Functions whose manager is
// missing from parts stay unset. The component is published through settings.maintenanceTools,
// which BuildSettingsScreens reads to go on.
void BuildCopyDatabaseTool(Engine::World& world, Engine::Node& settingsNode, Screens::SettingsViewController& settings,
                           const SettingsParts& parts) {
  auto* tools = settingsNode.AddComponent<Screens::SettingsMaintenanceTools>();
  tools->popup = parts.popup;
  // With no active configuration the component keeps its own default for this permission.
  if (auto config = General::ActiveProjectConfiguration::Current())
    tools->allowCopyingDBIfNotLoggedIn = config->allowCopyingDBIfNotLoggedIn;
  if (parts.users)
    tools->currentLogin = [users = parts.users->Weak<Data::UserManager>()]()
        -> std::optional<Screens::SettingsMaintenanceTools::CurrentLogin> {
      // Asked anew on each call, so the answer follows logins and logouts. Nobody logged in, or a
      // user manager that is gone, gives no login at all. A login whose preferences are not there
      // yet counts as an ordinary one, not as a master login.
      Data::UserManager* u = users.Get();
      if (!u || !u->IsLoggedIn()) return std::nullopt;
      return Screens::SettingsMaintenanceTools::CurrentLogin{
          u->CurrentUserEmail(), u->currentUserPrefs && u->currentUserPrefs->isMasterLogin};
    };
  if (parts.cloud)
    tools->downloadLoginList = [cloud = parts.cloud->Weak<Data::CloudBackendHandler>()](std::function<void(bool)> done) {
      Data::CloudBackendHandler* c = cloud.Get();
      if (!c) return done(false);
      // The success and the failure callback both need done, and it can be moved into just one of
      // them, so the two share it through one pointer. The cloud error itself is dropped; the
      // caller learns only true or false.
      auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
      c->DownloadToFile(Screens::SettingsMaintenanceTools::kLoginListFileName,
                        Screens::SettingsMaintenanceTools::kLoginListFileName, [shared] { (*shared)(true); },
                        [shared](const Platform::Cloud::CloudError&) { (*shared)(false); });
    };
  // The manager is fetched through a function at each call, and that function may itself be empty,
  // which is why it is tested before it is called. With no database the step is skipped and then
  // runs at once, so a chain of steps is not left waiting.
  tools->importTerms = [database = parts.databaseManager](std::function<void()> then) {
    Data::DatabaseManager* d = database ? database() : nullptr;
    if (!d) return then();
    d->DownloadLocalizationTerms(std::move(then));
  };
  // Works in two stages: the current database is deleted, and the download from the other login
  // starts from the deletion's callback. The login is captured by value, because the reference
  // passed in may be gone by then.
  tools->copyDatabaseFrom = [database = parts.databaseManager](const std::string& login) {
    Data::DatabaseManager* d = database ? database() : nullptr;
    if (!d) return;
    d->DeleteCurrentDatabase(true, std::nullopt, [database, login] {
      // The manager is looked up again instead of reusing d, since the callback may run after the
      // deletion has replaced or removed it.
      if (Data::DatabaseManager* again = database ? database() : nullptr)
        again->DownloadDatabaseFromLogin(login, [](bool) {});
    });
  };
  auto weak = tools->Weak<Screens::SettingsMaintenanceTools>();
  // The subscription belongs to the settings screen while the click acts on the tools component,
  // hence the weak handle and its check.
  Engine::Button* copy = AddButton(world, settingsNode, "CopyDatabase", settings, [weak] {
    if (auto* t = weak.Get()) t->OnCopyDBButton();
  });
  settings.copyDbButtonRoot = copy->GetNode().Weak();
  settings.maintenanceTools = weak;
}

Screens::ToggleSlider* AddSwitch(Engine::World& world, Engine::Node& parent, const std::string& name) {
  return UiNode(world, parent, name)->AddComponent<Screens::ToggleSlider>();
}

Engine::Text* AddText(Engine::World& world, Engine::Node& parent, const std::string& name) {
  return UiNode(world, parent, name)->AddComponent<Engine::Text>();
}

// The overlay of frame times, hidden until the developer switch shows it.
void BuildPerformanceGraph(Engine::World& world, Engine::Node& canvas, Engine::Node& options,
                           Screens::SettingsViewController& settings) {
  // The overlay hangs on the canvas and its switch in the developer options, so the graph can stay
  // on screen when the settings are closed. Both the settings screen and Global hold the overlay
  // weakly.
  Engine::Node* overlay = UiNode(world, canvas, "PerformanceGraph");
  auto* graph = overlay->AddComponent<General::PerformanceGraph>();
  graph->graph = UiNode(world, *overlay, "Chart")->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
  graph->label = AddText(world, *overlay, "FrameTimes")->Weak<Engine::Text>();
  overlay->SetActive(false);
  settings.performanceGraph = overlay->Weak();
  // The composition root is in the scene, though not yet awake.
  if (auto* global = world.FindComponent<General::Global>(true)) global->performanceGraph = overlay->Weak();
  settings.performanceGraphToggle = AddSwitch(world, options, "PerformanceGraphSwitch")->Weak<Screens::ToggleSlider>();
}

// The account and logout, the guide-mode and occlusion switches, the build
// record, the log overlay's switch and the sizing of the list.
void BuildSettingsSections(Engine::World& world, Engine::Node& canvas, Engine::Node& node,
                           Screens::SettingsViewController& settings, const SettingsParts& parts) {
  // One handle copied into the callbacks below. They are stored in objects that may outlast the
  // settings screen, such as the user manager's event, so each checks it before use.
  auto weak = settings.Weak<Screens::SettingsViewController>();
  settings.scrollViewContentLayoutGroup = node.AddComponent<Engine::VerticalLayoutGroup>()->Weak<Engine::VerticalLayoutGroup>();
  settings.portraitLayoutElement = node.AddComponent<Engine::LayoutElement>()->Weak<Engine::LayoutElement>();

  Engine::Node* loginInfo = UiNode(world, node, "LoginInfo");
  settings.loginInfoHeader = AddText(world, *loginInfo, "LoginInfoHeader")->Weak<Engine::Text>();
  settings.loggedInUserText = AddText(world, *loginInfo, "LoggedInUser")->Weak<Engine::Text>();
  settings.loginInfoRoot = loginInfo->Weak();
  Engine::Node* logout = UiNode(world, node, "Logout");
  settings.logoutHeader = AddText(world, *logout, "LogoutHeader")->Weak<Engine::Text>();
  AddButton(world, *logout, "LogoutButton", settings, [weak] {
    if (auto* s = weak.Get()) s->OnLogoutButton();
  });
  settings.logoutRoot = logout->Weak();
  if (parts.cloud) settings.cloudBackend = parts.cloud->Weak<Data::CloudBackendHandler>();
  // The login screen has to be in the world before this runs. If it is not found, loginView stays
  // unset and no logo button is made.
  if (auto* login = world.FindComponent<Screens::LoginViewController>(true)) {
    settings.loginView = login->Weak<Screens::LoginViewController>();
    // The app's logo on the settings screen: three taps open the login screen in its place.
    login->settingsScreen = settings.Weak<UI::AbstractViewController>();
    AddButton(world, node, "MirvelLogo", settings, [weakLogin = login->Weak<Screens::LoginViewController>()] {
      if (auto* l = weakLogin.Get()) l->ShowLoginViewFromMirvelButton();
    });
  }
  if (parts.users)
    settings.Listen(parts.users->OnUserLogout, [weak] {
      if (auto* s = weak.Get()) s->OnUserLoggedOut();
    });

  Engine::Node* guideMode = UiNode(world, node, "GuideMode");
  settings.guideToggleSlider = AddSwitch(world, *guideMode, "GuideModeSwitch")->Weak<Screens::ToggleSlider>();
  settings.guideModeRoot = guideMode->Weak();
  // Without a guide controller enableGuideMode stays an empty function, so it has to be tested
  // before it is called.
  if (parts.guide)
    settings.enableGuideMode = [guide = parts.guide->Weak<Multiuser::GuideModeController>()](bool on) {
      if (Multiuser::GuideModeController* g = guide.Get()) g->EnableGuideMode(on);
    };

  Engine::Node* occlusion = UiNode(world, node, "Occlusion");
  Engine::Node* human = UiNode(world, *occlusion, "HumanOcclusion");
  settings.humanOcclusionToggle = AddSwitch(world, *human, "HumanOcclusionSwitch")->Weak<Screens::ToggleSlider>();
  settings.humanOcclusionRoot = human->Weak();
  Engine::Node* environment = UiNode(world, *occlusion, "EnvironmentOcclusion");
  settings.environmentOcclusionToggle =
      AddSwitch(world, *environment, "EnvironmentOcclusionSwitch")->Weak<Screens::ToggleSlider>();
  settings.environmentOcclusionRoot = environment->Weak();
  settings.occlusionRoot = occlusion->Weak();
  // What the device's AR framework can do decides which rows there are.
  settings.humanOcclusionSupported = [&world] {
    // Read from the simulation at each call rather than copied, so a later change in what the
    // device supports is seen. The world is captured by reference here and in the callbacks below,
    // and must outlive the settings screen.
    return Platform::AR::ARSimulation::Of(world).humanSegmentationSupported;
  };
  settings.environmentOcclusionSupported = [&world] {
    return Platform::AR::ARSimulation::Of(world).environmentDepthSupported;
  };
  settings.geofencesPermissionsRoot = UiNode(world, node, "Geofences")->Weak();

  // The in-app log's window, shown by the developer switch.
  Engine::Node* log = UiNode(world, canvas, "GuideLog");
  auto* logic = log->AddComponent<General::LogLogic>();
  if (auto* logger = world.FindComponent<General::Logger>(true)) logic->logger = logger->Weak<General::Logger>();
  if (parts.content) logic->contentManager = parts.content->Weak<General::ICurrentContent>();
  log->SetActive(false);
  settings.guideLog = log->Weak();
  Engine::Node* developer = UiNode(world, node, "DeveloperMode");
  settings.developerModeRoot = developer->Weak();
  Engine::Node* options = UiNode(world, node, "DeveloperOptions");
  // BuildMaintenanceTools reads this handle to place its buttons, so this function has to run
  // before it.
  settings.developerOptionsRoot = options->Weak();
  settings.logToggle = AddSwitch(world, *options, "LogSwitch")->Weak<Screens::ToggleSlider>();
  BuildPerformanceGraph(world, canvas, *options, settings);

  settings.mirvelButton = UiNode(world, node, "MirvelButton")->Weak();
  Engine::Node* buildInfo = UiNode(world, node, "BuildInfo");
  settings.buildDateText = AddText(world, *buildInfo, "BuildDate")->Weak<Engine::Text>();
  settings.buildHashText = AddText(world, *buildInfo, "BuildHash")->Weak<Engine::Text>();
  settings.buildInfoRoot = buildInfo->Weak();

  // The paparazzo layer's switch: the visitor's choice is the preference the
  // layer reads, and the layer follows it at once.
  Engine::Node* paparazzoRow = UiNode(world, node, "PaparazzoMode");
  Screens::ToggleSlider* paparazzoSwitch = AddSwitch(world, *paparazzoRow, "PaparazzoModeSwitch");
  // A switch a finger can hit: its own picture, after the build record so nothing covers it.
  paparazzoSwitch->GetNode().AddComponent<Engine::Image>();
  if (auto* rect = paparazzoSwitch->GetNode().GetComponent<Engine::RectTransform>()) {
    // Both anchors are the same point, 85% across and 45% up the row, so the size delta is the
    // switch's full size: 160 by 80.
    rect->SetAnchorMin({0.85f, 0.45f});
    rect->SetAnchorMax({0.85f, 0.45f});
    rect->SetSizeDelta({160.0f, 80.0f});
  }
  // Set before the two listeners are attached, so restoring the stored choice cannot save it again
  // or write a transcript line. Only a stored 1 turns the switch on; a missing value reads as 0
  // and leaves it off.
  paparazzoSwitch->SetEnabled(world.Prefs().GetInt(Multiuser::PaparazzoUIController::kPreferenceKey, 0) == 1);
  auto choosePaparazzo = [&world](bool on) {
    // The preference is written before the layer is told, because SetPaparazzoMode takes its state
    // from it. In the other order the layer would follow the previous choice.
    world.Prefs().SetInt(Multiuser::PaparazzoUIController::kPreferenceKey, on ? 1 : 0);
    world.Prefs().Save();
    if (auto* layer = world.FindComponent<Multiuser::PaparazzoUIController>(true)) layer->SetPaparazzoMode();
    Transcript::Of(world).Write(std::string("settings: paparazzo mode ") + (on ? "on" : "off"));
  };
  settings.Listen(paparazzoSwitch->onEnable, [choosePaparazzo] { choosePaparazzo(true); });
  settings.Listen(paparazzoSwitch->onDisable, [choosePaparazzo] { choosePaparazzo(false); });
  settings.loadBuildInfo = [] { return std::optional<std::string>(kBuildInfoText); };
  // A missing manager, missing data and data without a login all give the same empty string, so
  // callers cannot tell these cases apart.
  settings.databaseLogin = [database = parts.databaseManager] {
    Data::DatabaseManager* d = database ? database() : nullptr;
    const auto& root = d ? d->GetVarevedodoData() : nullptr;
    return root ? root->login.value_or("") : std::string();
  };
  // The event lives inside the manager, so the pointer is good only as long as that manager is.
  // Null means there is no database to listen to at the moment.
  settings.databaseChanged = [database = parts.databaseManager]() -> Engine::Event<>* {
    Data::DatabaseManager* d = database ? database() : nullptr;
    return d ? &d->OnDatabaseChanged : nullptr;
  };
}

// Tap-to-speak's switch, in projects that allow the mode: the visitor's
// choice lives in Global and is kept in the player preferences, so a new
// start speaks as the last one did. The row's label speaks itself.
void BuildAccessibilitySwitch(Engine::World& world, Engine::Node& node, Screens::SettingsViewController& settings) {
  auto config = General::ActiveProjectConfiguration::Current();
  // A missing configuration counts as not allowed. The row is built either way and merely left
  // inactive, so the steps below need no second path.
  const bool allowed = config && config->allowAccessibilityMode;
  Engine::Node* row = UiNode(world, node, "Accessibility");
  Engine::Text* label = AddText(world, *row, "AccessibilityModeLabel");
  label->SetText(General::ITermTranslator::Translate(kAccessibilityModeTerm));
  label->GetNode().AddComponent<UI::Accessibility>()->customLocalizationTerm = kAccessibilityModeTerm;
  Screens::ToggleSlider* toggle = AddSwitch(world, *row, "AccessibilityModeSwitch");
  // The label on the left, the switch (its knob's track takes the finger) on the right.
  label->GetNode().GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {0.7f, 1}, {0, 0.5f}, {0, 0}, {0, 0});
  // The label ends at 0.7 of the row's width and the switch starts at 0.75, which leaves a
  // twentieth of the row free between them.
  toggle->GetNode().GetComponent<Engine::RectTransform>()->SetGeometry({0.75f, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {0, 0});
  toggle->GetNode().AddComponent<Engine::Image>();
  row->SetActive(allowed);
  auto* global = world.FindComponent<General::Global>(true);
  if (!global) return;
  // The project's setting wins over the stored choice: with a stored 1 in a project that does not
  // allow the mode, the flag is off. The preference is not rewritten here, so the choice is still
  // there if the mode is allowed later.
  global->accessibilityModeEnabled = allowed && world.Prefs().GetInt(kAccessibilityModePreference, 0) == 1;
  // Done before the subscriptions below, so showing the stored state does not count as a choice by
  // the visitor.
  toggle->SetEnabled(global->accessibilityModeEnabled);
  auto weakGlobal = global->Weak<General::Global>();
  // Changes the running flag first and then saves it for the next start. If Global is gone nothing
  // is saved or written either, so the preference cannot drift from the flag.
  auto choose = [&world, weakGlobal](bool on) {
    General::Global* g = weakGlobal.Get();
    if (!g) return;
    g->accessibilityModeEnabled = on;
    world.Prefs().SetInt(kAccessibilityModePreference, on ? 1 : 0);
    world.Prefs().Save();
    Transcript::Of(world).Write(std::string("settings: tap-to-speak ") + (on ? "on" : "off"));
  };
  settings.Own(toggle->onEnable.Subscribe([choose] { choose(true); }));
  settings.Own(toggle->onDisable.Subscribe([choose] { choose(false); }));
}

// The developer section's tools beside the copy tool: the tour downloaded
// again or deleted, every asset fetched ahead, the local caches cleared.
void BuildMaintenanceTools(Engine::World& world, Engine::Node& settingsNode, Screens::SettingsViewController& settings,
                           Screens::SettingsMaintenanceTools& tools, const SettingsParts& parts) {
  // The developer options node comes from BuildSettingsSections. If it is not there, the buttons
  // go directly on the settings screen.
  Engine::Node* options = settings.developerOptionsRoot.Get();
  if (!options) options = &settingsNode;
  auto weak = tools.Weak<Screens::SettingsMaintenanceTools>();
  // Adds a child picture to a button as its progress bar: of the filled type and starting at 0, so
  // it is empty until the tools raise the amount. The tools get a weak handle to the picture.
  auto fillOf = [&world](Engine::Button& button) {
    auto* fill = UiNode(world, button.GetNode(), "Fill")->AddComponent<Engine::Image>();
    fill->SetType(Engine::ImageType::Filled);
    fill->SetFillAmount(0.0f);
    return fill->Weak<Engine::Image>();
  };
  Engine::Button* download = AddButton(world, *options, "DownloadDatabase", settings, [weak] {
    if (auto* t = weak.Get()) t->OnDownloadDatabaseButton();
  });
  tools.downloadDbFillImage = fillOf(*download);
  Engine::Button* content = AddButton(world, *options, "DownloadContent", settings, [weak] {
    if (auto* t = weak.Get()) t->OnDownloadContentButton();
  });
  tools.downloadContentFillImage = fillOf(*content);
  Engine::Button* remove = AddButton(world, *options, "DeleteDatabase", settings, [weak] {
    if (auto* t = weak.Get()) t->OnDeleteDatabaseButton();
  });
  tools.deleteDbFillImage = fillOf(*remove);
  Engine::Button* clear = AddButton(world, *options, "ClearCache", settings, [weak] {
    if (auto* t = weak.Get()) t->ClearCache();
  });
  tools.clearCacheButton = clear->Weak<Engine::Button>();
  // Forgets which stations were visited; the markers show it at once.
  AddMessageButton(world, *options, "ResetVisitedStations",
                   MessageBus::MessageType::Of<MessageBus::ResetStationsVisitedMsg>());

  tools.databaseManager = parts.databaseManager;
  tools.hasDeepLink = [] {
    // Whether an instance exists is asked before Instance() is called, and the pointer is tested
    // before its address is read. No manager therefore simply means no deep link.
    return Data::DeepLinkManager::isInstantiated() && Data::DeepLinkManager::Instance() &&
           !Data::DeepLinkManager::Instance()->deeplinkURL.empty();
  };
  tools.downloadWorldMaps = [&world] {
    // The configuration is read when the download is asked for, not when the screen is built.
    // Nothing is fetched if there is none or if the project does not calibrate with world maps.
    auto config = General::ActiveProjectConfiguration::Current();
    if (!config || !config->useWorldmapsForCalibration) return;
    if (auto* maps = world.FindComponent<ARCalibration::ARWorldMapController>(true)) maps->DownloadWorldmaps();
  };
  tools.markListsDirty = [editor = parts.contentScreen] {
    if (Data::IDeridiriManager* e = editor.Get()) e->SetAllOrganizersDirty();
  };
  // The undo history is not built: there is nothing to reset yet.
  tools.isReachable = [] {
    // Without an app status the device counts as offline.
    const General::AppStatus* status = General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr;
    return status && status->internetAvailable;
  };
  if (parts.content)
    tools.resetProgress = [content = parts.content->Weak<Location::ContentManager>()] {
      if (Location::ContentManager* c = content.Get()) {
        // Both lists are replaced by empty ones, so visited and unlocked stations are forgotten
        // together. If there was no content manager at build time, resetProgress stays unset.
        c->SetVisitedStationsList({});
        c->SetUnlockedStationsList({});
      }
    };
  tools.releaseThumbnails = [&world] {
    for (Data::ImageManager* images : world.FindComponents<Data::ImageManager>(true)) images->FreeThumbnails();
  };
  // The asset catalog keeps its bundles in the data folder, cleared with it.
  tools.keepPaths = [&world] {
    // A device without a server keeps the cloud's and the analytics' stores
    // here; they are not this app's cache.
    return std::vector<std::filesystem::path>{Platform::Cloud::CloudServices::Of(world).DefaultFolder(),
                                              world.DataFolder() / "analytics.jsonl"};
  };
  tools.refillPanel = [sheet = parts.sheet] {
    if (UI::PoiBehaviourBase* s = sheet.Get()) s->Populate(UI::PoiBehaviourBase::Location::All);
  };
}

}  // namespace

Screens::SettingsViewController* BuildSettingsScreens(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                                      const SettingsParts& parts) {
  // Built before the settings screen, which stores this view as its supportView further down.
  Screens::SupportViewController* support = BuildSupportScreen(world, canvas, managers, parts);
  Engine::Node* node = HiddenScreenNode(world, canvas, "Settings");
  auto* settings = node->AddComponent<Screens::SettingsViewController>();
  if (parts.users) settings->loginState = parts.users->Weak<Data::ILoginState>();
  // Lets the scene manager read the occlusion choices from this screen through an interface,
  // without knowing the screen itself.
  if (parts.scenes) parts.scenes->occlusionSettings = settings->Weak<ARScene::IOcclusionSettings>();
  auto weak = settings->Weak<Screens::SettingsViewController>();

  Engine::Node* languageRoot = UiNode(world, *node, "Language");
  auto* selector = languageRoot->AddComponent<Screens::LanguageSelectorBehaviour>();
  selector->languageContainer = languageRoot->Weak();
  if (parts.map)
    selector->refreshMap = [map = parts.map->Weak<Location::MapController>()] {
      // A map whose view is not yet initialised has no imagery to refresh, so a language change is
      // then passed over.
      Location::MapController* m = map.Get();
      if (m && m->MapViewInitialized()) m->RefreshImagery();
    };
  selector->setSpeechLocale = [&world](const std::string& locale) {
    // Looked up at each change of language, so a mode registered after this screen was built is
    // still found. With none registered, or in a project that does not allow it, neither the voice
    // nor the transcript changes.
    UI::IAccessibilityMode* mode = UI::IAccessibilityMode::Registered(world);
    if (!mode || !mode->AllowsAccessibilityMode()) return;
    mode->SetSpeechLocale(locale);
    Transcript::Of(world).Write("speech: voice " + locale);
  };
  selector->Listen(selector->OnLanguageChanged, [&world](const std::string& code) {
    Transcript::Of(world).Write("language: " + Platform::Localization::LocalizationManager::Of(world).CurrentLanguage() +
                                " (" + code + ")");
  });
  settings->languageRoot = languageRoot->Weak();
  settings->languageSelector = selector->Weak<Screens::LanguageSelectorBehaviour>();
  // The entry every language is a copy of: a row with its flag picture,
  // check mark, arrow and label; kept inactive beside the list.
  Engine::Node* entry = UiNode(world, *node, "LanguageEntryTemplate");
  entry->AddComponent<Engine::Button>();
  entry->AddComponent<Engine::LayoutElement>();
  UiNode(world, *entry, "Image")->AddComponent<Engine::Image>();
  UiNode(world, *entry, "Checkmark")->AddComponent<Engine::Image>();
  UiNode(world, *entry, "Arrow")->AddComponent<Engine::Image>();
  UiNode(world, *entry, "Label")->AddComponent<Engine::Text>();
  entry->SetActive(false);
  selector->entryTemplate = entry->Weak();

  Engine::Node* supportRoot = UiNode(world, *node, "Other");
  // The support entry sends the bus's OpenSupportMenu, which the support menu listens for.
  Engine::Button* openSupport = AddButton(world, *supportRoot, "OpenSupport", *settings, [] {});
  auto* supportSender = openSupport->GetNode().AddComponent<MessageBus::MessageSender>();
  // The message is named by text, so the compiler will not notice if the message type is renamed;
  // this string has to be changed with it.
  supportSender->messageName = "Mirvel.MessageBus.OpenSupportMenu";
  settings->Own(openSupport->OnClick().Subscribe([sender = supportSender->Weak<MessageBus::MessageSender>()] {
    if (MessageBus::MessageSender* m = sender.Get()) m->Send();
  }));
  // The privacy policy, at the address its term gives in the current language.
  AddButton(world, *supportRoot, "PrivacyPolicy", *settings, [weak] {
    if (auto* s = weak.Get()) s->GoToURLFromLocalizationTerm(kPrivacyPolicyURLTerm);
  });
  settings->openURL = [&world](const std::string& address) {
    Platform::Device::SimulatedDevice::Of(world).OpenURL(address);
    Transcript::Of(world).Write("settings: opened " + address);
  };
  Engine::Node* badge = UiNode(world, *supportRoot, "SupportBadge");
  auto* badgeText = UiNode(world, *badge, "Count")->AddComponent<Engine::Text>();
  badge->AddComponent<Screens::SupportNotificationListener>()->text = badgeText->Weak<Engine::Text>();
  settings->supportRoot = supportRoot->Weak();
  settings->supportView = support->Weak<UI::AbstractViewController>();
  AddButton(world, *node, "ShowOnboarding", *settings, [weak] {
    if (auto* s = weak.Get()) s->ShowOnboarding();
  });
  if (parts.onboarding)
    settings->showOnboarding = [onboarding = parts.onboarding->Weak<Screens::OnboardingController>()] {
      Screens::OnboardingController* o = onboarding.Get();
      if (!o) return;
      // The node is activated before either kind of onboarding is shown. In permission mode just
      // the remaining permissions are asked for and the app's UI state is left alone. Otherwise
      // the state changes to onboarding first and then the full onboarding starts.
      o->GetNode().SetActive(true);
      if (o->onboardingMode == Screens::OnboardingMode::Permission) return o->ShowForRemainingPermissions();
      if (General::AppStatus* status = General::AppStatus::Instance())
        status->SetAppUIState(General::AppStatus::AppUIState::onboarding);
      o->ShowOnboarding(true);
    };
  // The share link widget is placed here by the sharing screens.
  settings->shareLinkRoot = UiNode(world, *node, "ShareLink")->Weak();
  // These calls depend on their order: the sections set the developer options node, the copy tool
  // creates the maintenance component, and the maintenance tools then use both.
  BuildSettingsSections(world, canvas, *node, *settings, parts);
  BuildAccessibilitySwitch(world, *node, *settings);
  BuildCopyDatabaseTool(world, *node, *settings, parts);
  if (Screens::SettingsMaintenanceTools* tools = settings->maintenanceTools.Get())
    BuildMaintenanceTools(world, *node, *settings, *tools, parts);
  AddButton(world, *node, "SettingsClose", *settings, [weak] {
    if (auto* s = weak.Get()) s->Show(false, {});
  });
  // The last step for the screen itself: by now its handles, functions and listeners are set, so
  // code that runs on activation finds them.
  node->SetActive(true);

  // The map's settings button.
  for (Engine::Node* child : canvas.Children()) {
    // Looks through the canvas's direct children, so the map's node must have been added before
    // this runs; otherwise there is no settings button. The search ends at the first match, so a
    // second node of that name would get none.
    if (child->Name() != "Map") continue;
    AddButton(world, *child, "SettingsButton", *settings, [weak] {
      if (auto* s = weak.Get()) s->Show(true, {});
    });
    break;
  }
  return settings;
}

}  // namespace Mirvel::App
