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

namespace Mirvel::App {

namespace {

// The help desk as this build has it: no help-desk account is configured, so
// what the desk is asked to do is written down for the visitor's record.
class EmbeddedSupportDesk : public Engine::Component, public Screens::ISupportDesk {
 public:
  void SetIdentity(const std::string& email, const std::string&) override {
    Transcript::Of(GetWorld()).Write(email.empty() ? "support: anonymous" : "support: identity " + email);
  }
  void SetLocale(const std::string& languageName, const std::string& code) override {
    locale_ = languageName + " (" + code + ")";
  }
  void OpenHelpCenter() override { Transcript::Of(GetWorld()).Write("support: help centre in " + locale_); }
  void OpenRequests() override { Transcript::Of(GetWorld()).Write("support: requests"); }
  // No help desk answers, so there are never new replies.
  void RequestSupportRequests() override {}
  int NewReplyCount() const override { return 0; }

 private:
  std::string locale_;
};

template <class F>
Engine::Button* AddButton(Engine::World& world, Engine::Node& parent, const std::string& name, Engine::Component& owner,
                          F onClick) {
  auto* button = UiNode(world, parent, name)->AddComponent<Engine::Button>();
  owner.Own(button->OnClick().Subscribe(std::move(onClick)));
  return button;
}

Engine::Node* HiddenScreenNode(Engine::World& world, Engine::Node& canvas, const std::string& name) {
  Engine::Node* node = UiNode(world, canvas, name);
  node->AddComponent<Engine::CanvasGroup>();
  node->SetActive(false);
  return node;
}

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
  node->SetActive(true);
  return support;
}

void BuildCopyDatabaseTool(Engine::World& world, Engine::Node& settingsNode, Screens::SettingsViewController& settings,
                           const SettingsParts& parts) {
  auto* tools = settingsNode.AddComponent<Screens::SettingsMaintenanceTools>();
  tools->popup = parts.popup;
  if (auto config = General::ActiveProjectConfiguration::Current())
    tools->allowCopyingDBIfNotLoggedIn = config->allowCopyingDBIfNotLoggedIn;
  if (parts.users)
    tools->currentLogin = [users = parts.users->Weak<Data::UserManager>()]()
        -> std::optional<Screens::SettingsMaintenanceTools::CurrentLogin> {
      Data::UserManager* u = users.Get();
      if (!u || !u->IsLoggedIn()) return std::nullopt;
      return Screens::SettingsMaintenanceTools::CurrentLogin{
          u->CurrentUserEmail(), u->currentUserPrefs && u->currentUserPrefs->isMasterLogin};
    };
  if (parts.cloud)
    tools->downloadLoginList = [cloud = parts.cloud->Weak<Data::CloudBackendHandler>()](std::function<void(bool)> done) {
      Data::CloudBackendHandler* c = cloud.Get();
      if (!c) return done(false);
      auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
      c->DownloadToFile(Screens::SettingsMaintenanceTools::kLoginListFileName,
                        Screens::SettingsMaintenanceTools::kLoginListFileName, [shared] { (*shared)(true); },
                        [shared](const Platform::Cloud::CloudError&) { (*shared)(false); });
    };
  tools->importTerms = [database = parts.databaseManager](std::function<void()> then) {
    Data::DatabaseManager* d = database ? database() : nullptr;
    if (!d) return then();
    d->DownloadLocalizationTerms(std::move(then));
  };
  tools->copyDatabaseFrom = [database = parts.databaseManager](const std::string& login) {
    Data::DatabaseManager* d = database ? database() : nullptr;
    if (!d) return;
    d->DeleteCurrentDatabase(true, std::nullopt, [database, login] {
      if (Data::DatabaseManager* again = database ? database() : nullptr)
        again->DownloadDatabaseFromLogin(login, [](bool) {});
    });
  };
  auto weak = tools->Weak<Screens::SettingsMaintenanceTools>();
  Engine::Button* copy = AddButton(world, settingsNode, "CopyDatabase", settings, [weak] {
    if (auto* t = weak.Get()) t->OnCopyDBButton();
  });
  settings.copyDbButtonRoot = copy->GetNode().Weak();
  settings.maintenanceTools = weak;
}

}  // namespace

Screens::SettingsViewController* BuildSettingsScreens(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                                      const SettingsParts& parts) {
  Screens::SupportViewController* support = BuildSupportScreen(world, canvas, managers, parts);
  Engine::Node* node = HiddenScreenNode(world, canvas, "Settings");
  auto* settings = node->AddComponent<Screens::SettingsViewController>();
  if (parts.users) settings->loginState = parts.users->Weak<Data::ILoginState>();
  if (parts.scenes) parts.scenes->occlusionSettings = settings->Weak<ARScene::IOcclusionSettings>();
  auto weak = settings->Weak<Screens::SettingsViewController>();

  Engine::Node* languageRoot = UiNode(world, *node, "Language");
  auto* selector = languageRoot->AddComponent<Screens::LanguageSelectorBehaviour>();
  selector->languageContainer = languageRoot->Weak();
  if (parts.map)
    selector->refreshMap = [map = parts.map->Weak<Location::MapController>()] {
      Location::MapController* m = map.Get();
      if (m && m->MapViewInitialized()) m->RefreshImagery();
    };
  selector->Listen(selector->OnLanguageChanged, [&world](const std::string& code) {
    Transcript::Of(world).Write("language: " + Platform::Localization::LocalizationManager::Of(world).CurrentLanguage() +
                                " (" + code + ")");
  });
  settings->languageRoot = languageRoot->Weak();
  settings->languageSelector = selector->Weak<Screens::LanguageSelectorBehaviour>();

  Engine::Node* supportRoot = UiNode(world, *node, "Other");
  AddButton(world, *supportRoot, "OpenSupport", *settings, [weak] {
    if (auto* s = weak.Get()) s->OpenSupport();
  });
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
      o->GetNode().SetActive(true);
      if (o->onboardingMode == Screens::OnboardingMode::Permission) return o->ShowForRemainingPermissions();
      if (General::AppStatus* status = General::AppStatus::Instance())
        status->SetAppUIState(General::AppStatus::AppUIState::onboarding);
      o->ShowOnboarding(true);
    };
  // The share link widget is placed here by the sharing screens.
  settings->shareLinkRoot = UiNode(world, *node, "ShareLink")->Weak();
  BuildCopyDatabaseTool(world, *node, *settings, parts);
  AddButton(world, *node, "SettingsClose", *settings, [weak] {
    if (auto* s = weak.Get()) s->Show(false, {});
  });
  node->SetActive(true);

  // The map's settings button.
  for (Engine::Node* child : canvas.Children()) {
    if (child->Name() != "Map") continue;
    AddButton(world, *child, "SettingsButton", *settings, [weak] {
      if (auto* s = weak.Get()) s->Show(true, {});
    });
    break;
  }
  return settings;
}

}  // namespace Mirvel::App
