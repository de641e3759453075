// UserCodeShareHandler: tour share codes on the CMS. The collection
// "items/tour_shares" holds one item per guide account: its `uuid` is the
// code, its `Name` the guide's e-mail. The handler looks codes up both
// ways, asks the CMS for a new code for the signed-in guide and loads the
// tour database of a code (the guide's cloud copy) as a Traveller.
//
// Outside input: a code is used only when it is a plain token
// (IsUsableUserCode); an e-mail from the CMS names a cloud folder, so it is
// case-folded and must pass Platform::Cloud::IsUsableAccountEmail, else the
// code counts as not found. Every request and every wait is bounded: the
// CMS requests by kRequestTimeoutSeconds, the sign-in after a logout and
// the wait for the code's database by kLoadWaitSeconds (then Failure).
// A load never replaces a signed-in user's or a guide's or creator's own
// tour without asking: the popup hook asks first, and declining changes
// nothing.
//
// Owner: the share link and the deep links each make their own (plain
// object, no longer than its world). When destroyed first, pending
// callbacks are dropped. Thread rules: main thread only; callbacks come
// later, on the main thread, exactly once (except the empty-e-mail refusal
// of GetUserCodeForUser, which calls nothing).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/IUserCodeDatabaseHandler.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/IHttpClient.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

class CloudBackendHandler;
class DatabaseManager;
class UserManager;

struct UserCodeShareCollaborators {
  std::string cmsBaseAddress;  // ends in "/"
  std::string accessToken;     // secret; never logged
  // None: the world's client (NetServices).
  std::shared_ptr<Platform::Net::IHttpClient> client;
  Engine::WeakPtr<UserManager> userManager;
  Engine::WeakPtr<CloudBackendHandler> cloud;
  std::function<DatabaseManager*()> databaseManager;
  // The login whose database the location side follows, and setting it
  // (which downloads that login's database when it changes). Either may be none.
  std::function<std::string()> followedLogin;
  std::function<void(const std::string& login)> followLogin;
  // Shows a popup with these title and message terms and two buttons
  // ("Button.Continue", "Button.Close"). None: the answer is Close.
  std::function<void(const std::string& titleTerm, const std::string& messageTerm, std::function<void()> onContinue,
                     std::function<void()> onClose)>
      askToSwitchTour;
};

class UserCodeShareHandler : public IUserCodeDatabaseHandler {
 public:
  static constexpr double kRequestTimeoutSeconds = 15.0;
  static constexpr double kLoadWaitSeconds = 30.0;
  static constexpr std::size_t kMaxUserCodeLength = 64;
  static constexpr const char* kCollection = "items/tour_shares";

  UserCodeShareHandler(Engine::World& world, UserCodeShareCollaborators collaborators);
  ~UserCodeShareHandler() override;
  UserCodeShareHandler(const UserCodeShareHandler&) = delete;
  UserCodeShareHandler& operator=(const UserCodeShareHandler&) = delete;

  void GetUserCodeForUser(const std::string& email, CodeCallback callback) override;
  void GetEmailFromUserCode(const std::string& userCode, CodeCallback callback);
  void GenerateNewUserCode(const UserCodePrefs& prefs, CodeCallback callback) override;
  void LoadDatabaseFromUserCode(const std::string& userCode, ResultCallback callback) override;

  // A code that may travel in a link and a query: 1..64 of letters, digits, "-" and "_".
  static bool IsUsableUserCode(std::string_view code);

  // The last code found, generated or loaded, with its e-mail.
  const std::optional<std::pair<std::string, std::string>>& CurrentUserCodeAndEmail() const { return memo_; }

 private:
  struct Load;

  void Get(const std::string& url, std::function<void(const Platform::Net::HttpResponse&)> done);
  std::string Address(std::string_view filterKey, std::string_view value, bool withToken) const;
  void Later(std::function<void()> fn);
  void SwitchAccountThenLoad(const std::shared_ptr<Load>& load);
  void DownloadForLoad(const std::shared_ptr<Load>& load);
  void WaitForDatabase(const std::shared_ptr<Load>& load);
  void FinishLoad(const std::shared_ptr<Load>& load, TourSharing::Results result);

  Engine::World& world_;
  UserCodeShareCollaborators collaborators_;
  std::optional<std::pair<std::string, std::string>> memo_;
  Engine::WeakAnchor anchor_;
};

// The first row of a share-code answer (the CMS's `data` list): none when
// the answer is no such object, no row inside when the list is empty or its
// first element no object; members that are no texts count as absent.
// `listText`, when given, receives the list as written again.
struct UserCodeShareRow {
  std::optional<std::string> uuid;
  std::optional<std::string> name;
};
std::optional<std::optional<UserCodeShareRow>> ReadUserCodeShareAnswer(const std::string& body,
                                                                        std::string* listText = nullptr);

}  // namespace Mirvel::Data
