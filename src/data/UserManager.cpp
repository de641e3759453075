/*
 * Keeps who is using the app: the persona in force, and the login with its preferences and saved
 * credentials. The persona belongs to the world rather than to a UserManager, so static callers
 * can read it; a change raises an event, and Awake's listener stores the choice of a logged-in
 * user. A login is checked, sent to the cloud backend and completed in OnLoginSucceeded, which
 * sets the login state before its listeners hear of it. Logout clears that state before it signs
 * out. Cloud answers come later, so their handlers hold weak pointers and check again what still
 * applies.
 */
#include "data/UserManager.h"

#include <string>

#include "data/DatabaseManager.h"
#include "data/DeepLinkManager.h"
#include "data/Personas.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/storage/SecureCredentialStore.h"

namespace Mirvel::Data {

namespace {

// `current` stays null until the first read chooses a persona or the first set gives one.
struct PersonaState {
  std::shared_ptr<Persona> current;
  Engine::Event<std::shared_ptr<Persona>> onPersonaChanged;
};

// Each world has its own state. Without a current world, callers share one static state that lasts
// as long as the process.
PersonaState& State() {
  if (Engine::World* world = Engine::World::Current()) return world->Service<PersonaState>();
  static PersonaState outsideAnyWorld;
  return outsideAnyWorld;
}

void LogToUI(const std::string& line) { General::Logger::LogToUI(General::Logger::LogType::Logic, line); }

}  // namespace

// The first read chooses the persona from the app flow and keeps it, so later changes of the
// configuration have no effect. This first choice raises no event.
std::shared_ptr<Persona> UserManager::CurrentPersona() {
  PersonaState& state = State();
  if (state.current) return state.current;
  const std::shared_ptr<General::ProjectConfiguration> settings = General::ActiveProjectConfiguration::Current();
  if (!settings) return std::make_shared<NullPersona>();
  switch (settings->appFlow) {
    case General::AppFlow::SelfGuided:
    case General::AppFlow::SelfGuidedWithoutMap: state.current = std::make_shared<Traveller>(); break;
    default: state.current = std::make_shared<Guest>(); break;
  }
  LogToUI("Initialized as " + std::string(state.current->Name()) + " persona");
  return state.current;
}

void UserManager::SetCurrentPersona(std::shared_ptr<Persona> persona) {
  if (!persona) {
    // Handlers and readers rely on a persona being there; keep the current one.
    Engine::Log::Warning("UserManager: a persona is required; set a Traveller, Guest, Guide or Creator");
    return;
  }
  PersonaState& state = State();
  // Compares objects, not kinds. Setting the same pointer again does nothing, while a second newly
  // made Guide replaces the first and raises the event.
  if (state.current == persona) return;
  // Stored before the event, so a listener that calls CurrentPersona() gets the new one.
  state.current = persona;
  LogToUI("Set Persona to " + std::string(persona->Name()));
  state.onPersonaChanged.Raise(persona);
}

Engine::Event<std::shared_ptr<Persona>>& UserManager::OnPersonaChanged() { return State().onPersonaChanged; }

bool UserManager::CurrentPersonaHasMapRight() const { return CurrentPersona()->Can(Access::Map); }

void UserManager::Awake() {
  General::IPersonaRights::Register(GetWorld(), Weak<General::IPersonaRights>());
  Listen(OnPersonaChanged(), [this](const std::shared_ptr<Persona>& persona) {
    // Without a login there is no e-mail to store the name under. OnLoginSucceeded sets both login
    // fields before it restores the persona, so the restored name is written back as well.
    if (!isLoggedIn || !currentUserPrefs || !persona) return;
    GetWorld().Prefs().SetString("Persona-" + currentUserPrefs->userEmail, std::string(persona->Name()));
    GetWorld().Prefs().Save();
  });
}

namespace {

// A name other than "Guide" or "Traveller" gives a Creator, and so does a login with no stored
// persona.
std::shared_ptr<Persona> PersonaNamed(const std::string& name) {
  if (name == "Guide") return std::make_shared<Guide>();
  if (name == "Traveller") return std::make_shared<Traveller>();
  return std::make_shared<Creator>();
}

// Has no life check of its own, so what is posted must capture values or weak pointers and not a
// bare `this`.
void Later(Engine::World& world, std::function<void()> fn) { world.MainQueue().Post(std::move(fn)); }

}  // namespace

// Reads the secure store first and the preferences only if that has nothing. An empty result means
// no saved password, and TryLoginWithSavedCredentials then does not try.
std::string UserManager::GetAndDecryptPassword() {
  Engine::World* world = Engine::World::Current();
  if (!world) return {};
  Platform::Storage::ISecureCredentialStore& store = Platform::Storage::SecureCredentials::Of(*world);
  if (std::optional<std::string> saved = store.Get(kPasswordKey)) return *saved;
  // Earlier versions kept it in plain preferences: move it once, then forget the plain copy.
  Engine::PlayerPreferences& prefs = world->Prefs();
  if (!prefs.HasKey(kPasswordKey)) return {};
  const std::string plain = prefs.GetString(kPasswordKey);
  store.Set(kPasswordKey, plain);
  // The plain copy goes only once the store holds the password: a store that
  // cannot keep it (no device key) must not lose the saved login.
  if (store.Get(kPasswordKey) != plain) return plain;
  prefs.DeleteKey(kPasswordKey);
  prefs.Save();
  return plain;
}

// The user name is kept as typed and folded again at the next login; the password goes to the
// secure store only.
void UserManager::SaveCredentials(const std::string& username, const std::string& password) {
  GetWorld().Prefs().SetString(kUsernameKey, username);
  Platform::Storage::SecureCredentials::Of(GetWorld()).Set(kPasswordKey, password);
  GetWorld().Prefs().Save();
}

void UserManager::DeleteSavedCredentials() {
  GetWorld().Prefs().DeleteKey(kUsernameKey);
  // The plain copy must go as well: if it stayed, GetAndDecryptPassword would find the secure
  // store empty and move the old password back into it.
  GetWorld().Prefs().DeleteKey(kPasswordKey);
  Platform::Storage::SecureCredentials::Of(GetWorld()).Delete(kPasswordKey);
  GetWorld().Prefs().Save();
}

// Passes no callbacks, so the outcome shows only in the returned handle. Null means that no
// sign-in was started.
CloudBackendHandler::SignInHandle UserManager::TryLoginWithSavedCredentials() {
  const std::string username = GetWorld().Prefs().GetString(kUsernameKey);
  const std::string password = GetAndDecryptPassword();
  if (username.empty() || password.empty()) return nullptr;
  return LoginWithUserAndPassword(username, password, {}, {});
}

// The sign-in uses the folded e-mail, while the name as typed travels on to be saved. If the input
// is refused, the result is null and onFailure gets the reason later.
CloudBackendHandler::SignInHandle UserManager::LoginWithUserAndPassword(const std::string& username,
                                                                       const std::string& password,
                                                                       std::function<void()> onSuccess,
                                                                       FailureCallback onFailure) {
  const std::string email = Platform::Cloud::CaseFoldEmail(username);
  CloudBackendHandler* cloud = cloudBackendHandler.Get();
  std::optional<std::string> refused;
  // The address is judged first, so a bad user name is reported as such even while the backend is
  // not ready.
  if (!Platform::Cloud::IsUsableAccountEmail(email)) refused = "The user name is not a usable e-mail address";
  else if (!cloud || !cloud->IsInitialized()) refused = "The cloud backend is not initialized";
  if (refused) {
    // The caller waits for an answer; it comes, as every answer does, in a later frame.
    Later(GetWorld(), [onFailure, refused] {
      if (onFailure) onFailure(refused);
    });
    return nullptr;
  }
  CloudBackendHandler::SignInHandle operation = cloud->SignInUserWithEmailAndPasswordAsync(email, password);
  if (!operation) return nullptr;
  // The handler holds the operation because OnLoginSucceeded passes it on, and this object only
  // weakly because it may be gone when the answer comes.
  operation->Then([self = Weak<UserManager>(), operation, username, password, onSuccess,
                   onFailure](const SignInOperation& done) {
    UserManager* users = self.Get();
    if (!users) return;
    if (!done.Succeeded()) {
      // An empty error message is passed on as no message.
      if (onFailure) onFailure(done.Error().message.empty() ? std::nullopt : std::optional(done.Error().message));
      return;
    }
    users->OnLoginSucceeded(operation, username, password, onSuccess);
  });
  return operation;
}

// The order counts: login state, persona, database, credentials, then the caller and the
// listeners. The cloud handler's own success step is posted, so it runs after all of this.
void UserManager::OnLoginSucceeded(const CloudBackendHandler::SignInHandle& operation, const std::string& username,
                                   const std::string& password, const std::function<void()>& onSuccess) {
  Engine::World& world = GetWorld();
  const std::string email = Platform::Cloud::CaseFoldEmail(username);
  // 1: scheduled, so the login state below is in place when it is raised.
  Later(world, [cloud = cloudBackendHandler, operation] {
    if (CloudBackendHandler* c = cloud.Get()) c->LoginSucceededTask(*operation);
  });
  // 2, 3.
  isLoggedIn = true;
  // Fresh preferences that hold just the e-mail take over at once, so nothing of an earlier user
  // stays visible while the download runs.
  currentUserPrefs = UserPreferences{};
  currentUserPrefs->userEmail = email;
  DownloadUserPreferences(email);
  // 4.
  SetCurrentPersona(PersonaNamed(world.Prefs().GetString("Persona-" + email)));
  // 5 to 7.
  isResettingDatabase = true;
  if (resetDatabaseDownloadState) resetDatabaseDownloadState();
  DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  if (db) {
    db->DownloadDatabaseFromLogin(email, {});
    // A login that follows before the last reset has ended drops the older subscription first.
    resettingDatabaseToken_.Remove();
    resettingDatabaseToken_ = db->OnDatabaseChanged.Subscribe([this] { ClearResettingDatabase(); });
  }
  // Bounds the reset: if no database change is raised, for example because the download failed,
  // the flag is still cleared after kResettingDatabaseSeconds.
  Own(world.GetScheduler().After(
      kResettingDatabaseSeconds,
      [this] {
        if (isResettingDatabase) ClearResettingDatabase();
      },
      Anchor().Flag()));
  // 8.
  world.Prefs().DeleteKey("deeplinkURL");
  // Saves the preferences too, which also makes the removal of the deep link above lasting.
  SaveCredentials(username, password);
  // 9, 10.
  if (db) db->DownloadLocalizationTerms();
  if (stopGuideConnection) stopGuideConnection();
  // 11.
  if (onSuccess) onSuccess();
  // Raised after onSuccess, so the direct caller is served before the general listeners.
  onUserLogin_.Raise();
}

void UserManager::ClearResettingDatabase() {
  resettingDatabaseToken_.Remove();
  isResettingDatabase = false;
}

void UserManager::DownloadUserPreferences(const std::string& username) {
  CloudBackendHandler* cloud = cloudBackendHandler.Get();
  DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  const std::optional<std::string> folder = db ? db->GetDatabaseRemotePath(username) : std::nullopt;
  // With no backend or no folder, the preferences set by the login stay as they are.
  if (!cloud || !folder) return;
  auto self = Weak<UserManager>();
  cloud->DownloadToFile(
      *folder + "preferences.json", "currentUserPrefs.json",
      [self, username, cloud = cloudBackendHandler] {
        UserManager* users = self.Get();
        CloudBackendHandler* c = cloud.Get();
        // The user may have changed during the download. If A's file arrives after B has logged
        // in, the e-mails differ and it is dropped.
        if (!users || !c || !users->isLoggedIn || users->CurrentUserEmail() != username) return;
        LogToUI("Downloaded User Preferences");
        // Text that cannot be parsed gives default preferences. The e-mail is set again below
        // because the whole object has been replaced.
        users->currentUserPrefs = UserPreferences::Parse(c->fileContents).value_or(UserPreferences{});
        users->currentUserPrefs->userEmail = username;
      },
      [self, username](const Platform::Cloud::CloudError&) {
        UserManager* users = self.Get();
        if (!users || !users->isLoggedIn || users->CurrentUserEmail() != username) return;
        LogToUI("Failed to download User Preferences");
        users->currentUserPrefs = UserPreferences{};
        users->currentUserPrefs->userEmail = username;
      });
}

bool UserManager::CurrentUserHasPermissionForPath(const std::string& assetPath) const {
  // Without preferences no path is allowed.
  return currentUserPrefs && currentUserPrefs->AllowsPath(assetPath);
}

// Clears the local state first, then signs out and raises OnUserLogout. It does not ask whether
// anyone was logged in.
void UserManager::Logout(bool signInAgainAnonymously) {
  Engine::World& world = GetWorld();
  if (currentUserPrefs) {
    // Done while the e-mail is still known, since it is part of the key. The next login of this
    // account therefore does not find the old persona.
    world.Prefs().DeleteKey("Persona-" + currentUserPrefs->userEmail);
    world.Prefs().Save();
  }
  isLoggedIn = false;
  currentUserPrefs.reset();
  CloudBackendHandler* cloud = cloudBackendHandler.Get();
  if (signInAgainAnonymously && cloud) {
    // The handler needs its own token to unsubscribe, but the token exists only after Subscribe
    // returns; the shared pointer lets the handler reach it later.
    auto token = std::make_shared<Engine::EventToken>();
    *token = cloud->OnCloudLoginSucceeded.Subscribe([self = Weak<UserManager>(), token] {
      // Only the first sign-in after this logout is meant, so the handler removes itself before it
      // does anything else.
      token->Remove();
      UserManager* users = self.Get();
      DatabaseManager* db = users && users->databaseManager ? users->databaseManager() : nullptr;
      if (!db) return;
      db->DownloadLocalizationTerms();
      if (users->resetDatabaseDownloadState) users->resetDatabaseDownloadState();
      const auto settings = General::ActiveProjectConfiguration::Current();
      // For this project the map is refreshed at once and no database is downloaded.
      if (settings && settings->projectName == "Kelverdune") {
        if (users->refreshMap) users->refreshMap();
        return;
      }
      db->DownloadDatabaseFromLogin(users->CurrentUserEmail(), [self](bool) {
        UserManager* u = self.Get();
        // The map right is asked when the download ends, because the persona may have changed by
        // then. Whether the download succeeded makes no difference here.
        if (u && u->refreshMap && CurrentPersona()->Can(Access::Map)) u->refreshMap();
      });
    });
  }
  // A pending deep link keeps the shared tour's login followed.
  const bool linkPending = DeepLinkManager::isInstantiated() && !DeepLinkManager::Instance()->deeplinkURL.empty();
  if (!linkPending && clearFollowedLogin) clearFollowedLogin();
  // Comes after the subscription above, so an anonymous sign-in that follows finds its handler in
  // place.
  if (cloud) cloud->SignOut(signInAgainAnonymously);
  OnUserLogout.Raise();
}

}  // namespace Mirvel::Data
