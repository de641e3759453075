// SettingsMaintenanceTools: the settings screen's copy-database tool: the
// master login copies the tour of another login onto this device. The list
// of logins ("logins.json" at the cloud's root, {"logins":[...]}) is
// downloaded to the data folder and read as outside input: every login must
// be a usable account e-mail (one safe path part) before it is offered, since
// the chosen one names the cloud folder the tour is fetched from.
//
// Only the master login may copy (its preferences say isMasterLogin); any
// other account is refused with "Popup.Error.CopyDatabaseNotAllowed". With
// nobody logged in the project's allowCopyingDBIfNotLoggedIn decides.
// The collaborators are hooks the scene sets (src/app/SettingsScreens.cpp
// joins them to the accounts, the cloud and the tour database).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::General {
class IPopupWindow;
}

namespace Mirvel::Screens {

struct LoginList {
  std::vector<std::string> logins;

  std::string ToJson() const;
  // None when the text is not an object with a "logins" list of texts;
  // logins that are no usable account e-mail are left out.
  static std::optional<LoginList> FromJson(const std::string& text);
};

class SettingsMaintenanceTools : public Engine::Component {
 public:
  static constexpr const char* kLoginListFileName = "logins.json";

  struct CurrentLogin {
    std::string email;
    bool isMasterLogin = false;
  };

  // The logged-in user, none with nobody logged in.
  std::function<std::optional<CurrentLogin>()> currentLogin;
  bool allowCopyingDBIfNotLoggedIn = false;
  // Downloads the cloud's "logins.json" to PersistentLoginListPath; true on success.
  std::function<void(std::function<void(bool)>)> downloadLoginList;
  // Imports the localization terms again, then runs the callback.
  std::function<void(std::function<void()>)> importTerms;
  // Replaces the local tour with the login's own.
  std::function<void(const std::string& login)> copyDatabaseFrom;
  Engine::WeakPtr<General::IPopupWindow> popup;

  std::string PersistentLoginListPath() const;
  // Whether the copy would be let through: the master login, or nobody
  // logged in where the project allows it.
  bool MayCopy() const;
  void OnCopyDBButton();

 private:
  void OfferLogins(const std::string& ownEmail);
  void Refuse(const std::string& message, const std::string& buttonLabel);
};

}  // namespace Mirvel::Screens
