// UserManager: who is using the app. The current persona and its change event
// are statics, so any code can ask UserManager::CurrentPersona()->Can at any
// time; the component sits in the main scene and carries the login state:
// login with e-mail and password through the cloud backend, the saved
// credentials (the user name in the player preferences, the password in the
// secure credential store), the user's preferences, the persona restored
// per account, and logout.
//
// An account is named by its e-mail, case-folded: the cloud folder, the
// cache file, the persona key and the database's login all use that form,
// so one account never gets two folders. "LoginUsername" keeps the name as
// it was typed. A user name that is not a usable e-mail fails the login
// (onFailure, in a later frame) before anything is sent.
// The statics act on the current world (two worlds are two devices), or on a
// process-wide state while none is current. The first read picks from the
// app flow of ActiveProjectConfiguration (Traveller when self-guided, else
// Guest); with no configuration published (no composition root, e.g. during
// shutdown) it gives a fresh NullPersona and stores nothing.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/CloudBackendHandler.h"
#include "data/ILoginState.h"
#include "data/Persona.h"
#include "data/UserPreferences.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "frame/IPersonaRights.h"

namespace Mirvel::Data {

class DatabaseManager;

// The main scene's component also answers the status checks' question for
// the map right (IPersonaRights), registered when it wakes.
class UserManager : public Engine::Component, public General::IPersonaRights, public ILoginState {
 public:
  using FailureCallback = std::function<void(const std::optional<std::string>& error)>;
  static constexpr const char* kPasswordKey = "LoginPassword";
  static constexpr const char* kUsernameKey = "LoginUsername";
  static constexpr double kResettingDatabaseSeconds = 10.0;

  // Set by the scene builder.
  Engine::WeakPtr<CloudBackendHandler> cloudBackendHandler;
  std::function<DatabaseManager*()> databaseManager;
  // The guided-tour connection stopped silently at a login; none: nothing to stop.
  std::function<void()> stopGuideConnection;
  // The map rebuilt and zoomed after the renewed sign-in of a logout.
  std::function<void()> refreshMap;
  // The location manager's isDatabaseDownloaded and isDatabaseDownloading
  // cleared (a login and the renewed sign-in of a logout); its followed
  // login (DownloadDatabaseFromUser) cleared at a logout without a pending
  // deep link.
  std::function<void()> resetDatabaseDownloadState;
  std::function<void()> clearFollowedLogin;

  bool isLoggedIn = false;
  std::optional<UserPreferences> currentUserPrefs;
  bool isResettingDatabase = false;
  Engine::Event<> OnUserLogout;

  CloudBackendHandler::SignInHandle LoginWithUserAndPassword(const std::string& username, const std::string& password,
                                                             std::function<void()> onSuccess, FailureCallback onFailure);
  CloudBackendHandler::SignInHandle TryLoginWithSavedCredentials();
  // The saved password of the current world (after the one-time move of a
  // plain "LoginPassword" preference), or the empty text.
  static std::string GetAndDecryptPassword();
  void SaveCredentials(const std::string& username, const std::string& password);
  void DeleteSavedCredentials();
  void Logout(bool signInAgainAnonymously);
  void DownloadUserPreferences(const std::string& username);
  bool CurrentUserHasPermissionForPath(const std::string& assetPath) const;
  // The logged-in account's e-mail, or the empty text.
  std::string CurrentUserEmail() const { return currentUserPrefs ? currentUserPrefs->userEmail : std::string(); }

  // ILoginState.
  bool IsLoggedIn() const override { return isLoggedIn; }
  std::string LoggedInEmail() const override { return isLoggedIn ? CurrentUserEmail() : std::string(); }
  Engine::Event<>& OnUserLogin() override { return onUserLogin_; }

  // The stored persona; else, without a configuration, a new NullPersona
  // (not stored); else a new persona for the configured app flow, stored and
  // logged as "Initialized as <name> persona", without raising
  // OnPersonaChanged. Never nullptr.
  static std::shared_ptr<Persona> CurrentPersona();
  // Stores `persona`, logs "Set Persona to <name>" and raises
  // OnPersonaChanged, unless it is the stored object already (then nothing
  // happens). nullptr is refused with a warning and changes nothing.
  static void SetCurrentPersona(std::shared_ptr<Persona> persona);
  // Raised with the new persona after it is stored.
  static Engine::Event<std::shared_ptr<Persona>>& OnPersonaChanged();

  bool CurrentPersonaHasMapRight() const override;

 protected:
  void Awake() override;

 private:
  void OnLoginSucceeded(const CloudBackendHandler::SignInHandle& operation, const std::string& username,
                        const std::string& password, const std::function<void()>& onSuccess);
  void ClearResettingDatabase();

  Engine::Event<> onUserLogin_;
  Engine::EventToken resettingDatabaseToken_;
};

}  // namespace Mirvel::Data
