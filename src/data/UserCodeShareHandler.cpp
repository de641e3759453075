/*
 * Resolves share codes to guide e-mails and back through CMS queries, and brings the tour database
 * behind a code onto the device. Both look-ups share one GET helper and one reader of the answer;
 * generating a code is a POST followed by the look-up by e-mail. A load hands one shared record
 * from step to step: resolve the code, ask if a tour would be replaced, switch the account if
 * needed, download, and wait for a database change if the download did not settle it. These paths
 * end in FinishLoad, which lets only the first result through. Look-ups by e-mail, generation and
 * loads share a memo of one code and its e-mail.
 */
#include "data/UserCodeShareHandler.h"

#include <nlohmann/json.hpp>

#include "data/CloudBackendHandler.h"
#include "data/CmsRequests.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/LogFormat.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data {

using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;
using TourSharing::Results;

const char* TourSharing::ToString(Results result) {
  switch (result) {
    case Results::Success: return "Success";
    case Results::Failure: return "Failure";
    case Results::NotLoggedIn: return "NotLoggedIn";
    case Results::NotFound: return "NotFound";
  }
  // With no default case above, a compiler can warn about an enumerator that was forgotten; this
  // line answers for a value that matches none.
  return "Failure";
}

namespace {

void Log(const std::string& message) { General::Logger::LogToConsole("[UserCodeShareHandler] " + message); }

// The error text of a request that was sent arrives with the access token already taken out by the
// Send handlers below, so it must be logged after them and not before.
void LogCompletion(const HttpResponse& response) {
  Log(General::FormatLogText("Request completed with result {0} and response {1} : {2}",
                             {std::string(Platform::Net::ToString(response.errorKind)), response.body,
                              response.errorText}));
}

using Item = UserCodeShareRow;

// The outer optional tells whether the answer was readable, the inner one whether it held a row.
// Callers test both before they touch the item.
std::optional<std::optional<Item>> FirstItem(const std::string& body, std::string* listText = nullptr) {
  return ReadUserCodeShareAnswer(body, listText);
}

}  // namespace

// Traced: `{"data":[]}` gives an outer value with no row inside, `{"data":[{"uuid":"ab1"}]}` a row
// with a code and no name, and `{"data":{}}` nothing at all, since `data` must be a list.
std::optional<std::optional<UserCodeShareRow>> ReadUserCodeShareAnswer(const std::string& body, std::string* listText) {
  // Nesting is checked on the raw text, before a tree exists, because dump() below recurses once
  // per level.
  if (!Engine::JsonNestingWithin(body)) return std::nullopt;
  // The last argument turns exceptions off: malformed text becomes a discarded value, which fails
  // is_object() on the next line.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_array()) return std::nullopt;
  const nlohmann::json& data = answer["data"];
  // Written before the check for an empty list, so the caller can still log "[]".
  if (listText) *listText = data.dump();
  // The type is spelled out because a bare std::nullopt would empty the outer optional and mean an
  // unreadable answer.
  if (data.empty() || !data[0].is_object()) return std::optional<Item>();
  Item item;
  // An empty text counts as absent too, so a uuid or name that is set is never empty.
  if (auto it = data[0].find("uuid"); it != data[0].end() && it->is_string() && !it->get<std::string>().empty())
    item.uuid = it->get<std::string>();
  if (auto it = data[0].find("Name"); it != data[0].end() && it->is_string() && !it->get<std::string>().empty())
    item.name = it->get<std::string>();
  return std::optional<Item>(item);
}

namespace {

// The e-mail as an account names it, or none when it cannot name one.
std::optional<std::string> AccountEmail(const std::string& email) {
  // Folding comes first, so the form that is checked is also the form that is returned and later
  // compared with the login.
  std::string folded = Platform::Cloud::CaseFoldEmail(email);
  if (!Platform::Cloud::IsUsableAccountEmail(folded)) return std::nullopt;
  return folded;
}

// Asked only when nobody is logged in: a Guide or Creator may then have a tour open that a load
// would replace.
bool IsOwnTourPersona() {
  const std::string_view name = UserManager::CurrentPersona()->Name();
  return name == "Guide" || name == "Creator";
}

}  // namespace

// The state of one load, shared by the handlers of its steps. They capture the shared pointer, so
// the record lives as long as a step is pending.
struct UserCodeShareHandler::Load {
  std::string code;
  std::string email;
  ResultCallback callback;
  // Set once by FinishLoad. A download answer or database change that comes after a timeout sees
  // it and stops.
  bool done = false;
  Engine::ScheduleHandle timeout;
  Engine::EventToken databaseChanged;
  Engine::EventToken signedIn;
};

UserCodeShareHandler::UserCodeShareHandler(Engine::World& world, UserCodeShareCollaborators collaborators)
    : world_(world), collaborators_(std::move(collaborators)) {}

// Posted calls, popup answers and download answers capture a raw `this` and test a copy of this
// flag first; clearing it keeps them from running on a destroyed handler.
UserCodeShareHandler::~UserCodeShareHandler() { anchor_.Invalidate(); }

bool UserCodeShareHandler::IsUsableUserCode(std::string_view code) {
  if (code.empty() || code.size() > kMaxUserCodeLength) return false;
  for (char c : code) {
    // Plain ASCII ranges keep the answer independent of the locale. "ab-12_X" passes; "a b", an
    // accented letter or a text of 65 characters does not.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Builds "<base>items/tour_shares?filter[Name]=<value>&access_token=<token>" with the brackets
// percent-encoded; without a filter the token follows "?" instead of "&". Log lines must pass
// withToken as false.
std::string UserCodeShareHandler::Address(std::string_view filterKey, std::string_view value, bool withToken) const {
  std::string url = collaborators_.cmsBaseAddress + kCollection;
  if (!filterKey.empty()) url += "?filter%5B" + std::string(filterKey) + "%5D=" + Cms::EscapeUrlComponent(value);
  if (withToken) url += std::string(filterKey.empty() ? "?" : "&") + "access_token=" + collaborators_.accessToken;
  return url;
}

// Runs fn from the main queue, so a caller gets its answer after its own call has returned, even
// when the result is known at once.
void UserCodeShareHandler::Later(std::function<void()> fn) {
  world_.MainQueue().Post([alive = anchor_.Flag(), fn = std::move(fn)] {
    if (alive->alive.load()) fn();
  });
}

// A refused address and a missing client are answered with a made-up failure response through
// Later, so `done` handles them like a request that failed on the way.
void UserCodeShareHandler::Get(const std::string& url, std::function<void(const HttpResponse&)> done) {
  HttpRequest request;
  request.method = HttpMethod::Get;
  request.url = url;
  request.timeoutSeconds = kRequestTimeoutSeconds;
  request.maxResponseBytes = 64 * 1024;
  request.owner = anchor_.Flag();
  // The token is part of the query, so the address has to pass before anything is sent.
  if (!Cms::MayCarryToken(url)) {
    Engine::Log::Error("[UserCodeShareHandler] The CMS address may not carry the access token: " +
                       Cms::RedactSecret(Cms::Redact(url), collaborators_.accessToken));
    Later([done = std::move(done)] {
      done(HttpResponse::Failure(Platform::Net::HttpErrorKind::InvalidRequest, "address refused"));
    });
    return;
  }
  // A client given by the collaborators goes first. Otherwise the current one is looked up for
  // each request, and the local pointer holds it during Send.
  std::shared_ptr<Platform::Net::IHttpClient> client = collaborators_.client;
  if (!client)
    if (auto* net = Platform::Net::NetServices::Current()) client = net->Http();
  if (!client) {
    Later([done = std::move(done)] { done(HttpResponse::Failure(Platform::Net::HttpErrorKind::CouldNotConnect, "")); });
    return;
  }
  // The token is copied into the handler, so the redaction does not need this object. It comes
  // before `done`, which logs the error text.
  static_cast<void>(client->Send(std::move(request), [done = std::move(done), token = collaborators_.accessToken](
                                                         HttpResponse response) {
    response.errorText = Cms::RedactSecret(std::move(response.errorText), token);
    done(response);
  }));
}

void UserCodeShareHandler::GetUserCodeForUser(const std::string& email, CodeCallback callback) {
  if (email.empty()) {
    Log("Email is null or empty");
    return;
  }
  // The memo holds one pair, code first, and may come from a load as well. The comparison is
  // exact: the same e-mail in another letter case goes to the CMS again.
  if (memo_ && memo_->second == email) {
    General::Logger::LogToConsole("UserCode already exists for this email");
    Later([callback, code = memo_->first] {
      if (callback) callback(Results::Success, code);
    });
    return;
  }
  // The address is built twice so that the logged one has no token.
  Log("Requesting user code from URL: " + Address("Name", email, false));
  Get(Address("Name", email, true), [this, email, callback](const HttpResponse& response) {
    LogCompletion(response);
    if (!response.Succeeded()) {
      if (callback) callback(Results::Failure, std::nullopt);
      return;
    }
    std::string list;
    const auto item = FirstItem(response.body, &list);
    if (!item) {
      Log("Response is null after deserialization: " + response.body);
      if (callback) callback(Results::NotFound, std::nullopt);
      return;
    }
    Log(General::FormatLogText("UserCode: {0}", {list}));
    // A code of the wrong shape is treated like a missing one, so it reaches neither the memo nor
    // a link.
    if (!*item || !(*item)->uuid || !IsUsableUserCode(*(*item)->uuid)) {
      Log("Code is null");
      if (callback) callback(Results::NotFound, std::nullopt);
      return;
    }
    Log("Code is not null");
    // Stored before the callback, which may already read CurrentUserCodeAndEmail().
    memo_ = std::make_pair(*(*item)->uuid, email);
    if (callback) callback(Results::Success, *(*item)->uuid);
  });
}

// Leaves the memo alone: resolving a code does not yet mean its tour is taken over.
// DownloadForLoad records the pair.
void UserCodeShareHandler::GetEmailFromUserCode(const std::string& userCode, CodeCallback callback) {
  if (!IsUsableUserCode(userCode)) {
    Log("Not a user code: nothing is asked");
    Later([callback] {
      if (callback) callback(Results::NotFound, std::nullopt);
    });
    return;
  }
  Log("Requesting email for user code " + userCode);
  Get(Address("uuid", userCode, true), [userCode, callback](const HttpResponse& response) {
    LogCompletion(response);
    if (!response.Succeeded()) {
      if (callback) callback(Results::Failure, std::nullopt);
      return;
    }
    Log("Response: " + response.body);
    const auto item = FirstItem(response.body);
    if (!item) {
      Log("Response is null after deserialization");
      if (callback) callback(Results::NotFound, std::nullopt);
      return;
    }
    // A missing row, a missing name and a name that is no usable account e-mail all end as
    // NotFound.
    const std::optional<std::string> email = *item && (*item)->name ? AccountEmail(*(*item)->name) : std::nullopt;
    if (!email) {
      Log("Email is null for user code " + userCode);
      if (callback) callback(Results::NotFound, std::nullopt);
      return;
    }
    Log("Email is " + *email + " for user code " + userCode);
    if (callback) callback(Results::Success, *email);
  });
}

void UserCodeShareHandler::GenerateNewUserCode(const UserCodePrefs&, CodeCallback callback) {
  UserManager* users = collaborators_.userManager.Get();
  const std::string email = users && users->currentUserPrefs ? users->currentUserPrefs->userEmail : std::string();
  if (email.empty()) {
    Log("No signed-in user to generate a user code for");
    Later([callback] {
      if (callback) callback(Results::NotLoggedIn, std::nullopt);
    });
    return;
  }
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = Address({}, {}, true);
  // An item, as such servers read items: JSON (a form is read only on their files endpoint).
  request.body = nlohmann::json{{"Name", email}}.dump();
  request.contentType = "application/json";
  request.timeoutSeconds = kRequestTimeoutSeconds;
  request.maxResponseBytes = 64 * 1024;
  request.owner = anchor_.Flag();
  Log("Generating new user code for email " + email);
  // Runs the look-up whether or not the POST succeeded. If the POST fails but the account already
  // has an item, that item's code is still reported as Success.
  auto afterPost = [this, email, callback](const HttpResponse& response) {
    LogCompletion(response);
    // The POST's own answer is not trusted for the code: the look-up decides.
    memo_.reset();
    // This asks the CMS only because the memo was cleared just above; a memo for the same e-mail
    // would answer with the old code.
    GetUserCodeForUser(email, [this, email, callback](Results result, const std::optional<std::string>& code) {
      // NotFound from the look-up becomes Failure here, since a code was meant to exist after the
      // POST.
      if (result != Results::Success || !code || code->empty()) {
        Log("Failed to generate user code");
        if (callback) callback(Results::Failure, std::nullopt);
        return;
      }
      Log("Generated user code " + *code + " for email " + email);
      if (callback) callback(Results::Success, code);
      memo_ = std::make_pair(*code, email);
    });
  };
  if (!Cms::MayCarryToken(request.url)) {
    Later([afterPost] { afterPost(HttpResponse::Failure(Platform::Net::HttpErrorKind::InvalidRequest, "")); });
    return;
  }
  std::shared_ptr<Platform::Net::IHttpClient> client = collaborators_.client;
  if (!client)
    if (auto* net = Platform::Net::NetServices::Current()) client = net->Http();
  if (!client) {
    Later([afterPost] { afterPost(HttpResponse::Failure(Platform::Net::HttpErrorKind::CouldNotConnect, "")); });
    return;
  }
  static_cast<void>(client->Send(std::move(request), [afterPost, token = collaborators_.accessToken](
                                                         HttpResponse response) {
    response.errorText = Cms::RedactSecret(std::move(response.errorText), token);
    afterPost(response);
  }));
}

// Resolves the code first and changes nothing until its e-mail is known. The callback gets Success
// only when the loaded database belongs to that e-mail.
void UserCodeShareHandler::LoadDatabaseFromUserCode(const std::string& userCode, ResultCallback callback) {
  auto load = std::make_shared<Load>();
  load->code = userCode;
  load->callback = std::move(callback);
  // One bound for the whole load: the popup excepted, no step may wait for ever.
  GetEmailFromUserCode(userCode, [this, load](Results result, const std::optional<std::string>& email) {
    if (result != Results::Success || !email) return FinishLoad(load, result == Results::Success ? Results::NotFound : result);
    load->email = *email;
    // Login and persona are read when the CMS has answered, not when the load was asked for, since
    // either may have changed meanwhile.
    UserManager* users = collaborators_.userManager.Get();
    const bool loggedIn = users && users->isLoggedIn;
    const std::string loggedInEmail = loggedIn ? Platform::Cloud::CaseFoldEmail(users->CurrentUserEmail()) : "";
    DatabaseManager* db = collaborators_.databaseManager ? collaborators_.databaseManager() : nullptr;
    // Asks only if a database is loaded and is not already the one of the code. Other personas
    // without a login, such as a Traveller, get the new tour without a question.
    const bool ownTour = !loggedIn && IsOwnTourPersona() && db && db->isLoaded() && !db->BelongsToLogin(load->email);
    if ((loggedIn && loggedInEmail != load->email) || ownTour) {
      if (!collaborators_.askToSwitchTour) return FinishLoad(load, Results::Failure);
      // The popup has no time limit, so the handler may be gone when a button is pressed; both
      // answers test the flag before using `this`.
      auto alive = anchor_.Flag();
      collaborators_.askToSwitchTour(
          loggedIn ? "Share.CodeTriggeredWhilstLoggedIn.Title" : "Share.CodeReplacesOwnTour.Title",
          loggedIn ? "Share.CodeTriggeredWhilstLoggedIn.Message" : "Share.CodeReplacesOwnTour.Message",
          [this, alive, load, loggedIn] {
            if (!alive->alive.load()) return;
            if (loggedIn) return SwitchAccountThenLoad(load);
            DownloadForLoad(load);
          },
          [this, alive, load] {
            if (alive->alive.load()) FinishLoad(load, Results::Failure);
          });
      return;
    }
    DownloadForLoad(load);
  });
}

void UserCodeShareHandler::SwitchAccountThenLoad(const std::shared_ptr<Load>& load) {
  UserManager* users = collaborators_.userManager.Get();
  CloudBackendHandler* cloud = collaborators_.cloud.Get();
  // Both are checked before the logout, so a missing collaborator does not cost the user the
  // login.
  if (!users || !cloud) return FinishLoad(load, Results::Failure);
  // `false` keeps Logout from subscribing its own sign-in handler, which would start a second
  // database download beside this load.
  users->Logout(false);
  // Subscribed before SignIn below, so a success raised during that call is not missed.
  load->signedIn = cloud->OnCloudLoginSucceeded.Subscribe([this, load] {
    // Makes the handler one-shot: a later sign-in must not start this download again.
    load->signedIn.Remove();
    if (!load->done) DownloadForLoad(load);
  });
  load->timeout = world_.GetScheduler().After(
      kLoadWaitSeconds,
      [this, load] {
        Log("No sign-in after the logout; the shared tour was not loaded");
        FinishLoad(load, Results::Failure);
      },
      anchor_.Flag());
  cloud->SignIn(false);
}

void UserCodeShareHandler::DownloadForLoad(const std::shared_ptr<Load>& load) {
  DatabaseManager* db = collaborators_.databaseManager ? collaborators_.databaseManager() : nullptr;
  if (!db) return FinishLoad(load, Results::Failure);
  memo_ = std::make_pair(load->code, load->email);
  // The download gets its own full wait. A sign-in after 29 of its 30 seconds still leaves the
  // tour 30 more, until second 59.
  world_.GetScheduler().Abort(load->timeout);
  load->timeout = world_.GetScheduler().After(
      kLoadWaitSeconds,
      [this, load] {
        Log("The tour of user code " + load->code + " did not arrive in time");
        FinishLoad(load, Results::Failure);
      },
      anchor_.Flag());
  auto alive = anchor_.Flag();
  db->DownloadDatabaseFromLogin(load->email, [this, alive, load](bool succeeded) {
    if (!alive->alive.load() || load->done) return;
    // Set on both outcomes. The object is new each time, so SetCurrentPersona raises its event
    // even if the user already was a Traveller.
    UserManager::SetCurrentPersona(std::make_shared<Traveller>());
    DatabaseManager* manager = collaborators_.databaseManager ? collaborators_.databaseManager() : nullptr;
    if (succeeded && manager && manager->BelongsToLogin(load->email)) {
      // The tour is here: the location side follows this login from now on
      // without a second download that would replace it under the caller.
      const bool followed = collaborators_.followedLogin && collaborators_.followedLogin() == load->email;
      if (!followed && collaborators_.followLogin) collaborators_.followLogin(load->email);
      return FinishLoad(load, Results::Success);
    }
    // Reached when the download failed or the loaded database belongs to another login; a later
    // change may still bring the right one before the timeout.
    WaitForDatabase(load);
  });
}

void UserCodeShareHandler::WaitForDatabase(const std::shared_ptr<Load>& load) {
  DatabaseManager* db = collaborators_.databaseManager ? collaborators_.databaseManager() : nullptr;
  if (!db) return FinishLoad(load, Results::Failure);
  auto alive = anchor_.Flag();
  // Subscribed before followLogin, which may start the very download that raises this event.
  // Changes to another login's database are ignored and the wait goes on.
  load->databaseChanged = db->OnDatabaseChanged.Subscribe([this, alive, load] {
    if (!alive->alive.load() || load->done) return;
    DatabaseManager* manager = collaborators_.databaseManager ? collaborators_.databaseManager() : nullptr;
    if (manager && manager->BelongsToLogin(load->email)) FinishLoad(load, Results::Success);
  });
  // Without a followedLogin hook the login counts as not followed, so followLogin is called.
  if (collaborators_.followLogin && (!collaborators_.followedLogin || collaborators_.followedLogin() != load->email)) {
    collaborators_.followLogin(load->email);
  } else if (db->BelongsToLogin(load->email)) {
    // Nothing more will change: the followed login's database is the one loaded.
    FinishLoad(load, Results::Success);
  }
}

void UserCodeShareHandler::FinishLoad(const std::shared_ptr<Load>& load, Results result) {
  if (load->done) return;
  // Set before anything else, so a step that is triggered again from the lines below or from the
  // callback finds the load closed.
  load->done = true;
  load->databaseChanged.Remove();
  load->signedIn.Remove();
  world_.GetScheduler().Abort(load->timeout);
  // Last on purpose: nothing of the load is pending any more, so the callback may start another
  // one.
  if (load->callback) load->callback(result);
}

}  // namespace Mirvel::Data
