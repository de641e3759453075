/*
 * Keeps the settings screen in step with persona, login, admin state, database and device. Nearly
 * everything passes through SetComponentStatesAndListeners, which works out afresh which sections
 * show and what their switches do. Awake and Start subscribe it to the events that can change the
 * answer, so it runs many times and each step must bear repeating. Occlusion choices are held in
 * memory and stored in the preferences under a key that depends on the login. The remaining
 * methods answer single buttons: language, support, links, onboarding, logout and the hidden
 * opener.
 */
#include "screens/SettingsViewController.h"

#include <nlohmann/json.hpp>

#include "data/CloudBackendHandler.h"
#include "data/DeepLinkManager.h"
#include "data/ILoginState.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "frame/MobileDeviceInfo.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/webview/IWebView.h"
#include "screens/EnabledStateChecker.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "screens/LoginViewController.h"
#include "screens/SettingsMaintenanceTools.h"
#include "screens/ToggleSlider.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::Screens {

namespace {

// Listeners the refresh puts on the switches; the next refresh replaces them.
constexpr const char* kRefreshTag = "SettingsRefresh";

void SetActive(const Engine::WeakPtr<Engine::Node>& node, bool active) {
  if (Engine::Node* n = node.Get()) n->SetActive(active);
}

void ShowTerm(const Engine::WeakPtr<Engine::Text>& text, const std::string& term) {
  if (Engine::Text* t = text.Get()) t->SetText(General::ITermTranslator::Translate(term));
}

// Empty when no manager exists, so callers can treat "no manager" and "no link" alike.
std::string SavedDeepLink() {
  if (!Data::DeepLinkManager::isInstantiated()) return {};
  Data::DeepLinkManager* links = Data::DeepLinkManager::Instance();
  return links ? links->deeplinkURL : std::string();
}

// Removes the refresh's listeners of a switch and adds the new pair.
void Rebind(ToggleSlider& toggle, std::function<void()> on, std::function<void()> off) {
  // Only listeners with the refresh tag go; those added by others stay. Without the removal, three
  // refreshes would leave three pairs, and one flip would save three times.
  toggle.onEnable.RemoveTagged(kRefreshTag);
  toggle.onDisable.RemoveTagged(kRefreshTag);
  (void)toggle.onEnable.Subscribe(kRefreshTag, std::move(on));
  (void)toggle.onDisable.Subscribe(kRefreshTag, std::move(off));
}

}  // namespace

// Copies the base and the section sets only. All other members start from their defaults, so a
// copy must be given its references and hooks anew.
SettingsViewController::SettingsViewController(const SettingsViewController& other)
    : UI::AbstractViewController(other), settingsConfig(other.settingsConfig) {}

void SettingsViewController::Awake() {
  UI::AbstractViewController::Awake();
  Listen(Data::UserManager::OnPersonaChanged(),
         [this](const std::shared_ptr<Data::Persona>&) { SetComponentStatesAndListeners(); });
  // The login state is looked up once, here; one assigned after Awake is not listened to.
  if (Data::ILoginState* login = loginState.Get()) Listen(login->OnUserLogin(), [this] { SetComponentStatesAndListeners(); });
  // The refresh runs before the view appears, so outdated sections are not seen. The analytics
  // event and the layout wait until it is visible.
  Listen(OnViewWillBecomeVisible, [this] { SetComponentStatesAndListeners(); });
  Listen(OnViewDidBecomeVisible, [this] {
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
      analytics->SendAnalyticsEvent("opened_settings", "");
    ApplyOrientationLayout();
  });
}

void SettingsViewController::Start() {
  if (General::AppStatus* status = General::AppStatus::Instance())
    Listen(status->OnAdminStateChanged, [this] { SetComponentStatesAndListeners(); });
  if (auto* detector = UI::DetectDeviceOrientationChange::Instance())
    Listen(detector->OnDimensionsChanged, [this] { ApplyOrientationLayout(); });
  // The hook is asked once for its event, so it has to be set before Start.
  if (Engine::Event<>* changed = databaseChanged ? databaseChanged() : nullptr)
    Listen(*changed, [this] { SetComponentStatesAndListeners(); });
  // The first refresh is made here directly, since none of the events need have fired yet.
  SetComponentStatesAndListeners();
  if (General::MobileDeviceInfo::GetDeviceType() == General::MobileDeviceInfo::MobileDeviceType::Tablet)
    if (Engine::VerticalLayoutGroup* list = scrollViewContentLayoutGroup.Get()) {
      // The padding is read, changed on the right and written back, which keeps the other sides as
      // the scene set them.
      Engine::RectOffset padding = list->Padding();
      padding.right = kTabletRightInset;
      list->SetPadding(padding);
    }
  ApplyBuildInfo();
}

// A missing login state counts as logged out. RefreshLoginSections relies on this when it uses the
// login state without a null test after a true answer.
bool SettingsViewController::IsLoggedIn() const {
  const Data::ILoginState* login = loginState.Get();
  return login && login->IsLoggedIn();
}

// The one full refresh. It takes no arguments and reads the current state itself, so any event may
// call it in any order.
void SettingsViewController::SetComponentStatesAndListeners() {
  ++refreshCount_;
  const std::shared_ptr<Data::Persona> persona = Data::UserManager::CurrentPersona();
  // The chosen set is copied into the member, and the reference below points at that copy, not
  // into settingsConfig.
  activeOptions_ = settingsConfig.For(persona.get());
  const SettingsConfigOption& options = activeOptions_;
  // Forces a reload because the key changes with the login; the later unforced reads in this
  // refresh then see the current account's choices.
  GetOcclusionSettings(true);
  const General::AppStatus* status = General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr;
  const bool admin = status && status->IsAdmin();
  const auto config = General::ActiveProjectConfiguration::Current();

  // Admin overrides the persona's switch but not the project: with useMultipeerGuideSync off, the
  // section stays hidden for an admin too.
  SetActive(guideModeRoot, config && config->useMultipeerGuideSync && (admin || options.guideModeToggle));
  if (ToggleSlider* guide = guideToggleSlider.Get())
    Rebind(
        *guide,
        [this] {
          // The hook is tested at the flip and not when binding, so it may be set after the
          // refresh.
          if (enableGuideMode) enableGuideMode(true);
        },
        [this] {
          if (enableGuideMode) enableGuideMode(false);
        });
  SetActive(languageRoot, admin || options.languageOptions);
  SetActive(occlusionRoot, admin || options.occlusionOptions);
  SetActive(developerModeRoot, admin);
  SetActive(developerOptionsRoot, admin);
  RefreshLoginSections(options);
  SetActive(mirvelButton, true);
  if (LanguageSelectorBehaviour* selector = languageSelector.Get()) selector->CreateLanguageItems();
  RefreshOcclusion(options);
  SetActive(geofencesPermissionsRoot, false);
  BindOverlaySwitch(logToggle, guideLog);
  BindOverlaySwitch(performanceGraphToggle, performanceGraph);
  // The entry depends only on whether a support view exists to open, not on the persona's options.
  if (Engine::Node* support = supportRoot.Get()) support->SetActive(supportView.Get() != nullptr);
}

void SettingsViewController::RefreshLoginSections(const SettingsConfigOption& options) {
  const bool loggedIn = IsLoggedIn();
  const Data::CloudBackendHandler* cloud = cloudBackend.Get();
  // The cloud session and the app's login are separate: a visitor can be signed in to the cloud,
  // even anonymously, while loggedIn is false.
  const bool cloudUser = cloud && cloud->signedIn && cloud->loggedinUser.has_value();
  // cloudUser stands first because it guarantees both the pointer and the user read after it.
  const bool anonymous = cloudUser && cloud->loggedinUser->isAnonymous;
  const auto config = General::ActiveProjectConfiguration::Current();
  const bool guided = config && config->appFlow == General::AppFlow::Guided;
  // In the guided flow any cloud user sees the section, an anonymous one included. In other flows
  // it takes a named cloud user who is also logged in.
  SetActive(loginInfoRoot, cloudUser && (guided || (!anonymous && loggedIn)));

  const bool deepLink = !SavedDeepLink().empty();
  // A saved deep link shows the entry even with nobody logged in or the option off, since
  // OnLogoutButton is also the way to drop the link.
  SetActive(logoutRoot, (options.logoutButton && loggedIn) || deepLink);
  ShowTerm(logoutHeader, deepLink ? "Settings.Logout.Deeplink" : "Settings.Logout");

  // The copy entry shows only where the tool would let the copy through
  // (admin mode lets no other account copy).
  if (Engine::Node* copy = copyDbButtonRoot.Get()) {
    const SettingsMaintenanceTools* tools = maintenanceTools.Get();
    copy->SetActive(tools && tools->MayCopy());
  }
  if (Engine::Text* user = loggedInUserText.Get()) {
    // With nobody logged in the text falls back to the login of the open database, or to nothing
    // without the hook.
    user->SetText(loggedIn ? loginState.Get()->LoggedInEmail() : (databaseLogin ? databaseLogin() : std::string()));
    // Without a cloud user the header keeps its old text, which does no harm because the section
    // is hidden then.
    if (cloudUser) ShowTerm(loginInfoHeader, anonymous ? "Settings.LoginInfo.OtherTour" : "Settings.LoginInfo.OwnTour");
  }
}

void SettingsViewController::RefreshOcclusion(const SettingsConfigOption& options) {
  const auto config = General::ActiveProjectConfiguration::Current();
  // Four conditions must hold: the project allows it, the hook is set, the device supports it and
  // the persona may see it. An unset hook counts as unsupported.
  const bool human = config && config->allowHumanOcclusion && humanOcclusionSupported && humanOcclusionSupported() &&
                     options.occlusionOptions;
  const bool environment = config && config->allowEnvironmentOcclusion && environmentOcclusionSupported &&
                           environmentOcclusionSupported() && options.occlusionOptions;
  SetActive(humanOcclusionRoot, human);
  SetActive(environmentOcclusionRoot, environment);
  const OcclusionSettings held = GetOcclusionSettings(false);
  if (ToggleSlider* toggle = humanOcclusionToggle.Get()) {
    toggle->SetEnabled(held.humanSegmentationEnabled);
    // Reads the held settings at the flip and changes one field. Saving from the copy taken above
    // would undo the other switch: with human turned on and then environment, the second save must
    // start from human on.
    auto save = [this](bool on) {
      OcclusionSettings next = GetOcclusionSettings(false);
      next.humanSegmentationEnabled = on;
      SaveOcclusionSettings(next);
    };
    Rebind(*toggle, [save] { save(true); }, [save] { save(false); });
  }
  if (ToggleSlider* toggle = environmentOcclusionToggle.Get()) {
    toggle->SetEnabled(held.environmentOcclusionEnabled);
    auto save = [this](bool on) {
      OcclusionSettings next = GetOcclusionSettings(false);
      next.environmentOcclusionEnabled = on;
      SaveOcclusionSettings(next);
    };
    Rebind(*toggle, [save] { save(true); }, [save] { save(false); });
  }
  // One usable switch is enough to show the section; with none it disappears instead of standing
  // empty.
  SetActive(occlusionRoot, human || environment);
}

// Ties a switch and an overlay both ways: a flip shows or hides the overlay, and an overlay that
// is disabled by other means turns the switch off.
void SettingsViewController::BindOverlaySwitch(const Engine::WeakPtr<ToggleSlider>& toggleRef,
                                               const Engine::WeakPtr<Engine::Node>& overlayRef) {
  ToggleSlider* toggle = toggleRef.Get();
  if (!toggle) return;
  Engine::Node* overlay = overlayRef.Get();
  // The overlay's own state decides, so nothing about the switch needs to be stored. Without an
  // overlay it reads off.
  toggle->SetEnabled(overlay && overlay->ActiveSelf());
  Rebind(
      *toggle,
      [overlayRef] {
        if (Engine::Node* o = overlayRef.Get()) o->SetActive(true);
      },
      [overlayRef] {
        if (Engine::Node* o = overlayRef.Get()) o->SetActive(false);
      });
  if (!overlay) return;
  auto* checker = overlay->GetComponent<EnabledStateChecker>();
  // Added on the first refresh and found again on later ones, so an overlay does not collect
  // checkers.
  if (!checker) checker = overlay->AddComponent<EnabledStateChecker>();
  // Assigned and not subscribed, so each refresh replaces the callback of the one before.
  checker->onDisable = [self = Weak<SettingsViewController>(), toggleRef] {
    SettingsViewController* settings = self.Get();
    ToggleSlider* t = toggleRef.Get();
    // While the settings are hidden the switch is left alone; the refresh before they next appear
    // reads the overlay's state anyway.
    if (settings && t && settings->isVisible) t->SetEnabled(false);
  };
}

// Exactly one of the two widths is in force: landscape gets a fixed preferred width and no
// stretch, everything else stretches with no preferred width. An orientation that is neither
// landscape value is laid out as portrait.
void SettingsViewController::ApplyOrientationLayout() {
  Engine::LayoutElement* element = portraitLayoutElement.Get();
  if (!element) return;
  const Engine::ScreenOrientation orientation = UI::DetectDeviceOrientationChange::GetDeviceOrientation();
  const bool landscape = orientation == Engine::ScreenOrientation::LandscapeLeft ||
                         orientation == Engine::ScreenOrientation::LandscapeRight;
  element->SetFlexibleWidth(landscape ? 0.0f : kPortraitFlexibleWidth);
  element->SetPreferredWidth(landscape ? kLandscapePreferredWidth : 0.0f);
}

void SettingsViewController::ApplyBuildInfo() {
  // Outside a debug build the section is hidden and the record is not even loaded.
  if (!General::Logger::GetBuildFlags().debugBuild) return SetActive(buildInfoRoot, false);
  const std::optional<std::string> text = loadBuildInfo ? loadBuildInfo() : std::nullopt;
  if (!text) return Engine::Log::Error(std::string(kBuildInfoResource) + " not found!");
  // Text nested too deeply becomes a null value, and malformed text a discarded one. Neither is an
  // object, so both end in the same error as a record with missing fields.
  const nlohmann::json json = Engine::JsonNestingWithin(*text)
                                  ? nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false)
                                  : nlohmann::json();
  auto member = [&json](const char* name) -> std::optional<std::string> {
    // at() throws on a missing name, so contains() has to be asked first.
    if (!json.is_object() || !json.contains(name) || !json.at(name).is_string()) return std::nullopt;
    return json.at(name).get<std::string>();
  };
  const std::optional<std::string> date = member("buildDate");
  const std::optional<std::string> hash = member("buildHash");
  // Both fields are needed before either text is set, so the screen never shows half a record.
  if (!date || !hash) return Engine::Log::Error(std::string(kBuildInfoResource) + " is not a build record");
  if (Engine::Text* t = buildDateText.Get()) t->SetText("Build date: " + *date);
  if (Engine::Text* t = buildHashText.Get()) t->SetText("Build version: " + *hash);
}

// Finds the language by name and goes on with its code; a name not in the list changes nothing.
void SettingsViewController::SetLanguage(const std::string& languageName) {
  auto& localization = Platform::Localization::LocalizationManager::Of(GetWorld());
  for (const auto& language : localization.Languages(true)) {
    if (language.name != languageName) continue;
    // With a selector present the whole change is left to it, and this method neither sets the
    // language nor sends the event.
    if (LanguageSelectorBehaviour* selector = languageSelector.Get()) return selector->OnSelectLanguage(language.code);
    localization.SetCurrentLanguage(language.code);
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
      analytics->SendAnalyticsEvent("changed_language", language.code);
    return;
  }
}

void SettingsViewController::OpenSupport() {
  if (UI::AbstractViewController* support = supportView.Get()) support->Show(true, {});
}

void SettingsViewController::GoToURLFromLocalizationTerm(const std::string& term) {
  const std::string address = General::ITermTranslator::Translate(term);
  // The target comes from a translation and not from code, so it is tested after translating.
  // Anything that is not a web address is logged and dropped.
  if (!Platform::WebView::IsWebAddress(address)) {
    Engine::Log::Warning("The term " + term + " does not give a web address; nothing opened");
    return;
  }
  if (openURL) openURL(address);
}

void SettingsViewController::ShowOnboarding() {
  // Without the hook the settings stay open, so the visitor is not left with neither view.
  if (!showOnboarding) return;
  showOnboarding();
  Show(false, {});
}

void SettingsViewController::OnLogoutButton() {
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  // Clears both places a link lives in, the stored key and the manager's copy. Leaving the copy
  // would keep SavedDeepLink non-empty and the logout entry in its deep link form.
  auto forgetDeepLink = [&prefs] {
    prefs.DeleteKey(Data::DeepLinkManager::kPrefsKey);
    // The manager keeps the link it read; a logged-out visitor follows it no more.
    if (Data::DeepLinkManager::isInstantiated())
      if (Data::DeepLinkManager* links = Data::DeepLinkManager::Instance()) links->deeplinkURL.clear();
  };
  forgetDeepLink();
  if (Data::CloudBackendHandler* cloud = cloudBackend.Get()) {
    // The listener needs its own token to unsubscribe, but the token exists only after Subscribe
    // returns. The shared holder is captured empty and filled afterwards.
    auto token = std::make_shared<Engine::EventToken>();
    *token = cloud->OnCloudLoginSucceeded.Subscribe([token] {
      // Works once: it unsubscribes first, so only the next cloud login makes the visitor a
      // Traveller and later ones leave the persona alone. It is set up before Logout, so a login
      // that follows at once is not missed.
      token->Remove();
      Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    });
  }
  if (LoginViewController* login = loginView.Get()) {
    login->Logout();
    auto token = std::make_shared<Engine::EventToken>();
    *token = login->OnBecameVisible().Subscribe([token, self = Weak<SettingsViewController>()] {
      // Also a single use. The settings close only when the login view has become visible, and the
      // subscription precedes Show so that the event cannot slip by.
      token->Remove();
      if (SettingsViewController* settings = self.Get()) settings->Show(false, {});
    });
    const auto config = General::ActiveProjectConfiguration::Current();
    const bool selfGuided = config && (config->appFlow == General::AppFlow::SelfGuided ||
                                       config->appFlow == General::AppFlow::SelfGuidedWithoutMap);
    login->Show(true, selfGuided);
  }
  // Repeated so that a link put back during the steps above is forgotten as well.
  forgetDeepLink();
}

void SettingsViewController::OnUserLoggedOut() {
  if (isVisible) Show(false, {});
  // Refreshes even while hidden, so the sections no longer reflect the account that left.
  SetComponentStatesAndListeners();
}

// Opens the settings on the third press within the window. The first press, coming after a pause,
// sets the count to 0 and notes the time; the second makes it 1 and returns; the third makes it 2
// and shows the view.
void SettingsViewController::ShowSettingsViewFromMirvelButton() {
  const double now = GetWorld().GetClock().Time();
  // Despite its name, timeSinceLastClick holds a moment and not a span. The second press does not
  // move it, so the window runs from the first press.
  if (now - timeSinceLastClick > kHiddenOpenerWindowSeconds) {
    numberOfClicks = 0;
    timeSinceLastClick = now;
    return;
  }
  if (++numberOfClicks < 2) return;
  Show(true, {});
  numberOfClicks = 0;
  timeSinceLastClick = now;
}

// Each login gets its own entry, the base key followed by a dash and the e-mail; with nobody
// logged in the bare key is used. The key is worked out at each call, so reads and writes follow
// whoever is logged in then.
std::string SettingsViewController::OcclusionPrefsKey() const {
  const Data::ILoginState* login = loginState.Get();
  if (login && login->IsLoggedIn()) return std::string(kOcclusionPrefsKey) + "-" + login->LoggedInEmail();
  return kOcclusionPrefsKey;
}

OcclusionSettings SettingsViewController::GetOcclusionSettings(bool force) {
  // Gives the optional a value before anything else, so the return below can read it even if
  // nothing is stored.
  if (!_savedOcclusionSettings) _savedOcclusionSettings = OcclusionSettings{};
  if (force || !_didLoadOcclusionSettings) {
    const std::string stored = GetWorld().Prefs().GetString(OcclusionPrefsKey());
    // Text that FromJson refuses leaves the held value in place. Until a read succeeds the flag
    // stays down, and unforced calls try the preferences again.
    if (std::optional<OcclusionSettings> read = OcclusionSettings::FromJson(stored)) {
      _savedOcclusionSettings = *read;
      _didLoadOcclusionSettings = true;
    }
  }
  return *_savedOcclusionSettings;
}

void SettingsViewController::SaveOcclusionSettings(const OcclusionSettings& settings) {
  // The held copy and the stored text are written together, so the forced read of the next refresh
  // does not bring back the old choice.
  _savedOcclusionSettings = settings;
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetString(OcclusionPrefsKey(), settings.ToJson());
  prefs.Save();
}

}  // namespace Mirvel::Screens
