// SettingsMaintenanceTools: the settings screen's maintenance tools: download
// the current login's tour again, fetch every asset ahead, delete the local
// tour, clear every local cache and preference, and the copy-database tool
// (the master login copies the tour of another login onto this device).
// Each shows its progress on a fill image and ignores presses while it runs;
// none blocks the main thread (clearing the data folder runs on a worker,
// the rest completes through callbacks).
//
// Clearing keeps what is not this app's cache although it lies in the data
// folder (keepPaths: the embedded cloud and analytics stores of a device
// without a server).
//
// The list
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

#include <filesystem>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class DatabaseManager;
}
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

  // The other tools.
  static constexpr double kDownloadFlagSeconds = 5.0;
  static constexpr double kContentResultSeconds = 5.0;
  std::function<Data::DatabaseManager*()> databaseManager;
  // Set when a deep link opened the tour (its database's login is fetched then).
  std::function<bool()> hasDeepLink;
  // After a downloaded tour: the world maps, when the project calibrates with them.
  std::function<void()> downloadWorldMaps;
  // The content editor's lists are built again.
  std::function<void()> markListsDirty;
  // The undo and redo history starts afresh.
  std::function<void()> resetHistory;
  // Network reachability for clearing the cache.
  std::function<bool()> isReachable;
  // Clearing: visited and unlocked stations, station thumbnails, the asset
  // catalog's bundle cache; then what to keep in the data folder; and the
  // point-of-interest panel filled again at the end.
  std::function<void()> resetProgress;
  std::function<void()> releaseThumbnails;
  std::function<void()> clearBundleCaches;
  std::function<std::vector<std::filesystem::path>()> keepPaths;
  std::function<void()> refillPanel;
  Engine::WeakPtr<Engine::Image> downloadDbFillImage;
  Engine::WeakPtr<Engine::Image> downloadContentFillImage;
  Engine::WeakPtr<Engine::Image> deleteDbFillImage;
  Engine::WeakPtr<Engine::Button> clearCacheButton;

  void OnDownloadDatabaseButton();
  void OnDownloadContentButton();
  void OnDeleteDatabaseButton();
  void ClearCache();
  bool IsDownloadingDB() const { return isDownloadingDB; }
  bool IsDownloadingContent() const { return isDownloadingContent; }
  bool IsDeletingDB() const { return _isDeletingDB; }
  bool IsClearingCache() const { return clearingCache_; }

  std::string PersistentLoginListPath() const;
  // Whether the copy would be let through: the master login, or nobody
  // logged in where the project allows it.
  bool MayCopy() const;
  void OnCopyDBButton();

 protected:
  void OnDestroy() override;

 private:
  void Fill(const Engine::WeakPtr<Engine::Image>& image, float from, float to, double seconds, Engine::Ease ease,
            std::function<void()> then = {});
  void SetFill(const Engine::WeakPtr<Engine::Image>& image, float amount);
  void ClearLocalData();
  void FinishClearing();
  void OfferLogins(const std::string& ownEmail);
  void Refuse(const std::string& message, const std::string& buttonLabel);

  bool isDownloadingDB = false;
  bool isDownloadingContent = false;
  bool _isDeletingDB = false;
  bool clearingCache_ = false;
  Engine::TweenHandle downloadFill_;
  Engine::TweenHandle deleteFill_;
};

}  // namespace Mirvel::Screens
