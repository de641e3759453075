/*
 * Signs the app in to a cloud backend, moves files between cloud storage and the data folder, and
 * sends analytics events. Start chooses the backend and signs in; a successful sign-in sets
 * signedIn, which transfers wait for. Downloads made with DownloadToFile run one at a time from a
 * queue, uploads start at once, and both pass through BeginTransfer, are timed by Update and end
 * in FinishTransfer. Backend callbacks hold weak references, so answers that outlive the handler
 * do not touch it. Many storage methods share fileContents and fileMetadataChangeString as working
 * buffers, so overlapping calls can replace each other's data.
 */
#include "data/CloudBackendHandler.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "data/CloudDeployment.h"
#include "data/DatabaseManager.h"
#include "data/UserManager.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudServices.h"
#include "platform/cloud/WebDavCloudBackend.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {

using General::Logger;
using Platform::Cloud::AnalyticsEvent;
using Platform::Cloud::AnalyticsParameter;
using Platform::Cloud::CloudError;
using Platform::Cloud::CloudErrorCode;

namespace {

constexpr const char* kValue = "value";
constexpr const char* kLevelName = "level_name";
constexpr const char* kScreenView = "screen_view";
constexpr const char* kScreenClass = "screen_class";

void Console(const std::string& line) { Logger::LogToConsole(line); }
void LogUI(const std::string& line) { Logger::LogToUI(Logger::LogType::Logic, line); }

std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }

CloudError TimedOut() { return CloudError::Make(CloudErrorCode::Network, "Network request timed out"); }

}  // namespace

// A callback added after completion runs at once, so callers need not care whether the sign-in has
// already ended. Empty functions are refused here, which lets Complete call each stored one
// without a test.
void SignInOperation::Then(std::function<void(const SignInOperation&)> next) {
  if (!next) return;
  if (completed_) return next(*this);
  next_.push_back(std::move(next));
}

// The first completion wins and later ones are ignored, so each callback runs at most once.
void SignInOperation::Complete(CloudError error, std::optional<Platform::Cloud::CloudUser> user) {
  if (completed_) return;
  completed_ = true;
  error_ = std::move(error);
  user_ = std::move(user);
  std::vector<std::function<void(const SignInOperation&)>> next;
  // The callbacks are moved out before they run. One that calls Then again finds completed_ set
  // and runs its function directly, instead of growing the vector being walked.
  next.swap(next_);
  for (auto& fn : next) fn(*this);
}

// One queued or running file transfer, shared by the queue, the active list and the backend's
// callbacks. Its stage moves from Queued to Running and then Done, with WaitingForSignIn in
// between when nobody is signed in yet.
struct CloudBackendHandler::Transfer {
  enum class Kind { Download, Upload };
  enum class Stage { Queued, WaitingForSignIn, Running, Done };
  Kind kind = Kind::Download;
  std::string remote;
  std::string localUri;
  std::function<void()> onSuccess;
  ErrorCallback onFailure;
  Platform::Cloud::CancellationToken token;
  Stage stage = Stage::Queued;
  // In the clock seconds of Now. It first limits the wait for sign-in and is set anew when the
  // transfer itself starts.
  double deadline = 0;
};

void CloudBackendHandler::Awake() { General::IAnalytics::Register(GetWorld(), Weak<General::IAnalytics>()); }

void CloudBackendHandler::Start() {
  persistentDataPath = GetWorld().DataFolder().string();
  const CloudDeployment& deployment = CloudDeployment::Of(GetWorld());
  // Accounts already set on this object take precedence over the deployment's list.
  if (autoLoginAccounts.empty()) autoLoginAccounts = deployment.autoLoginAccounts;
  auto& services = Platform::Cloud::CloudServices::Of(GetWorld());
  const auto settings = Settings();
  // The project picks the backend; a deployment or a test may have installed one already.
  if (settings && settings->cloudBackend == "webdav" && !services.HasInstalledBackend()) {
    const std::string& address = settings->cloudBackendAddress;
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the address.
    if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) {
      auto dav = std::make_shared<Platform::Cloud::WebDavCloudBackend>(GetWorld(), address, deployment.deviceAccount);
      // The backend learns the current reachability before it is installed, so its first request
      // does not start from a default.
      dav->SetReachable(services.DeviceReachable());
      services.SetBackend(dav);
    } else {
      LogUI(std::string(kErrorPrefix) + "cloudBackendAddress is no http:// or https:// address; using the folder backend");
    }
  }
  // Read after the choice above, so a WebDAV backend installed there is the one picked up. The two
  // calls at the end of Start need it: one dereferences it and the other signs in through it.
  backend_ = services.Backend();
  if (!backend_) {
    const std::string line = std::string(kErrorPrefix) + "Could not resolve all dependencies: no cloud backend";
    Console(line);
    LogUI(line);
    return;
  }
  InitializeCloudBackend();
  SignIn(true);
}

// Needs a non-null backend_, which Start has checked before calling.
void CloudBackendHandler::InitializeCloudBackend() {
  storageBucketURI = backend_->BucketAddress();
  Console("Cloud storage bucket: " + storageBucketURI);
}

double CloudBackendHandler::Now() const { return GetWorld().GetClock().Time(); }

// ---- sign-in

void CloudBackendHandler::SignIn(bool tryWithSavedCredentials) {
  // A pending deep link switches the saved credentials off, so the start falls through to the
  // anonymous sign-in unless the automatic login below switches them on again.
  const bool deepLinkPending = !GetWorld().Prefs().GetString("deeplinkURL").empty();
  const auto settings = Settings();
  UserManager* users = userManager.Get();
  bool useSaved = tryWithSavedCredentials && !deepLinkPending;
  if (settings && settings->autoLoginWithClientCredentialsIfSupported) {
    auto it = std::find_if(autoLoginAccounts.begin(), autoLoginAccounts.end(),
                           [&](const AutoLoginAccount& a) { return a.projectName == settings->projectName; });
    // The first account listed for the project is stored as the saved credentials and then used
    // through the ordinary saved login. This applies even with a pending deep link or when the
    // caller passed false.
    if (it != autoLoginAccounts.end() && users) {
      users->SaveCredentials(it->userName, it->password);
      useSaved = true;
    }
  }
  // When the saved login returns false, the anonymous sign-in below takes over.
  if (useSaved && users) {
    // The login attaches LoginSucceededTask itself, so it is raised once.
    if (users->TryLoginWithSavedCredentials()) return;
  }
  SignInHandle anonymous = SignInAnonymouslyAsync();
  // Subscribe returns the token only after the lambda exists, so the two share it through a
  // pointer. The handler removes itself on its first call, which makes the database download run
  // once per subscription.
  auto token = std::make_shared<Engine::EventToken>();
  *token = OnCloudLoginSucceeded.Subscribe([this, token] {
    OnCloudLoginSucceeded.Unsubscribe(*token);
    if (DatabaseManager* db = databaseManager ? databaseManager() : nullptr) {
      UserManager* u = userManager.Get();
      db->DownloadDatabaseFromLogin(u ? u->CurrentUserEmail() : std::string(), {});
    }
  });
  // Attached after the subscription above, because an operation that has already ended runs its
  // callback immediately and the login event would otherwise be raised with nobody listening.
  if (anonymous)
    anonymous->Then([self = Weak<CloudBackendHandler>()](const SignInOperation& op) {
      if (CloudBackendHandler* h = self.Get()) h->LoginSucceededTask(op);
    });
}

// Returns null when there is no backend, so callers must test the handle before using it.
// Otherwise the operation completes when the backend answers, whether it succeeded or not.
CloudBackendHandler::SignInHandle CloudBackendHandler::SignInAnonymouslyAsync() {
  if (!backend_) {
    Console("Cloud backend is not yet initialized");
    LogUI("Cloud backend is not yet initialized");
    return nullptr;
  }
  auto op = std::make_shared<SignInOperation>();
  backend_->SignInAnonymously([self = Weak<CloudBackendHandler>(), op](CloudError error, auto user) {
    CloudBackendHandler* h = self.Get();
    if (h) {
      // A local operation built from copies feeds the logging, so signedIn and loggedinUser are up
      // to date before anyone waiting on op is told.
      SignInOperation finished;
      finished.Complete(error, user);
      h->LogSignInTaskCompletion(finished, "Sign-in");
      if (finished.Succeeded()) h->loggedinUser = user;
    }
    // Comes last because it moves error and user away. It also runs when the handler is gone, so a
    // routine waiting on the operation still ends.
    op->Complete(std::move(error), std::move(user));
  });
  return op;
}

CloudBackendHandler::SignInHandle CloudBackendHandler::SignInUserWithEmailAndPasswordAsync(const std::string& email,
                                                                                         const std::string& password) {
  if (!backend_) {
    Console("Cloud backend is not yet initialized");
    LogUI("Cloud backend is not yet initialized");
    return nullptr;
  }
  auto op = std::make_shared<SignInOperation>();
  backend_->SignInWithEmailAndPassword(email, password, [self = Weak<CloudBackendHandler>(), op](CloudError error, auto user) {
    if (CloudBackendHandler* h = self.Get()) {
      SignInOperation finished;
      finished.Complete(error, user);
      h->LogSignInTaskCompletion(finished, "SignInWithEmailAndPasswordAsync");
      if (finished.Succeeded()) {
        h->loggedinUser = user;
        Console(user->email + " signed in");
      } else {
        // A failed email sign-in forgets the previous user, whereas a failed anonymous sign-in
        // leaves loggedinUser as it was.
        h->loggedinUser.reset();
      }
    }
    op->Complete(std::move(error), std::move(user));
  });
  return op;
}

// Shared end of both sign-in calls: it sets signedIn on success and reports failures. Transfers
// waiting for a sign-in start from Update once that flag is set.
void CloudBackendHandler::LogSignInTaskCompletion(const SignInOperation& operation, const std::string& operationName) {
  if (operation.Succeeded()) {
    Console(operationName + " completed");
    signedIn = true;
    return;
  }
  // A cancelled sign-in gets a console line only: no message in the app's log and no retry.
  if (operation.Error().code == CloudErrorCode::Cancelled) {
    Console(operationName + " canceled.");
    return;
  }
  Console(operationName + " encountered an error.");
  LogUI(operationName + " encountered an error.");
  const std::string detail = std::string(kErrorPrefix) + Platform::Cloud::CloudErrorCodeName(operation.Error().code) +
                             " " + operation.Error().message + " (no inner exception)";
  Console(detail);
  LogUI(detail);
  const std::string_view persona = UserManager::CurrentPersona()->Name();
  if (persona == "Guide" || persona == "Creator") LogUI("Can't sign in: " + operation.Error().message);
  const auto settings = Settings();
  // For the listed projects a failed sign-in is tried again after 2 seconds. Each failure comes
  // back through here, so the attempts go on until one succeeds or is cancelled. The anchor's flag
  // stops the timer from calling into a destroyed handler.
  if (settings && std::find(autoLoginProjectNames.begin(), autoLoginProjectNames.end(), settings->projectName) !=
                      autoLoginProjectNames.end())
    Own(GetWorld().GetScheduler().After(2.0, [this] { SignIn(true); }, Anchor().Flag()));
}

// Does nothing unless the operation succeeded and a user is stored, so listeners of the event can
// rely on loggedinUser.
void CloudBackendHandler::LoginSucceededTask(const SignInOperation& operation) {
  if (!operation.Succeeded() || !loggedinUser) return;
  OnCloudLoginSucceeded.Raise();
  if (auto sink = Platform::Cloud::CloudServices::Of(GetWorld()).Analytics()) {
    sink->SetCollectionEnabled(true);
    // 30 * 60 is 1800 seconds, a session time-out of half an hour.
    sink->SetSessionTimeoutSeconds(30 * 60);
  }
}

void CloudBackendHandler::SignOut(bool signInAgainAnonymously) {
  loggedinUser.reset();
  if (backend_) backend_->SignOut();
  // SignIn(true) still tries saved credentials first and turns to the anonymous account when they
  // do not apply.
  if (signInAgainAnonymously) SignIn(true);
}

// ---- storage

std::string CloudBackendHandler::PathToPersistentDataPathUriString(const std::string& filename) const {
  // A name that already has the file scheme comes back unchanged, so converting twice does no
  // harm. Other names are placed below the data folder: "a.json" becomes the scheme,
  // persistentDataPath and "/a.json".
  if (filename.rfind(UriFileScheme, 0) == 0) return filename;
  return std::string(UriFileScheme) + persistentDataPath + "/" + filename;
}

// Drops the file scheme if present and decodes percent escapes: "my%20map.png" becomes "my
// map.png". Text without the scheme is decoded too, so a plain path containing "%20" also changes.
std::string CloudBackendHandler::FileUriStringToPath(const std::string& uri) {
  std::string path = uri.rfind(UriFileScheme, 0) == 0 ? uri.substr(std::string_view(UriFileScheme).size()) : uri;
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the text, so a "%" or "%4" at the very end is kept as it is.
    if (path[i] == '%' && i + 2 < path.size()) {
      int v = 0;
      auto [p, ec] = std::from_chars(path.data() + i + 1, path.data() + i + 3, v, 16);
      // The end pointer shows whether both characters were hex digits. For "%4g" parsing stops
      // after the 4, so the three characters are copied literally.
      if (ec == std::errc() && p == path.data() + i + 3) {
        out.push_back(static_cast<char>(v));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

// Requests are served in the order they arrive, one at a time. The callbacks run later from
// FinishTransfer, or during this call if the transfer cannot even begin.
void CloudBackendHandler::DownloadToFile(const std::string& fromFileName, const std::string& toFileName,
                                         std::function<void()> onSuccess, ErrorCallback onFailure) {
  auto transfer = std::make_shared<Transfer>();
  transfer->kind = Transfer::Kind::Download;
  transfer->remote = fromFileName;
  // An absolute path only gets the scheme put in front; anything else is resolved against the data
  // folder.
  transfer->localUri = !toFileName.empty() && toFileName.front() == '/' ? std::string(UriFileScheme) + toFileName
                                                                         : PathToPersistentDataPathUriString(toFileName);
  transfer->onSuccess = std::move(onSuccess);
  transfer->onFailure = std::move(onFailure);
  downloadToFileQueue_.push_back(std::move(transfer));
  if (!runningDownload_) StartNextDownload();
}

void CloudBackendHandler::StartNextDownload() {
  if (runningDownload_ || downloadToFileQueue_.empty()) return;
  // Set before BeginTransfer, which can finish the transfer within the call when no sign-in can
  // start. FinishTransfer compares against this member to decide whether to move the queue on.
  runningDownload_ = downloadToFileQueue_.front();
  downloadToFileQueue_.pop_front();
  BeginTransfer(runningDownload_);
}

// The failure callback comes before the success callback here, the reverse of DownloadToFile.
// Uploads skip the queue, so several can run beside each other and beside a download.
void CloudBackendHandler::UploadFromFile(const std::string& fromFileName, const std::string& toFileName,
                                         ErrorCallback onFailure, std::function<void()> onSuccess) {
  const auto reach = Platform::Net::NetServices::Of(GetWorld()).Reachability();
  // When no reachability service exists the upload is attempted anyway; only a definite
  // NotReachable refuses it.
  if (reach && reach->Current() == Platform::Net::NetworkReachability::NotReachable) {
    if (onFailure) onFailure(CloudError::Make(CloudErrorCode::Network, "Network is not reachable"));
    return;
  }
  const auto settings = Settings();
  // Debug builds may upload without a login project; in other builds missing settings count as no
  // login.
  if (!(settings && settings->requireLogin) && !IsDebugBuild()) {
    // Uploads belong to projects with accounts; a caller still hears why nothing happened.
    if (onFailure)
      onFailure(CloudError::Make(CloudErrorCode::InvalidArgument, "Uploads need a project that requires login"));
    return;
  }
  auto transfer = std::make_shared<Transfer>();
  transfer->kind = Transfer::Kind::Upload;
  transfer->remote = toFileName;
  transfer->localUri = PathToPersistentDataPathUriString(fromFileName);
  transfer->onSuccess = std::move(onSuccess);
  transfer->onFailure = std::move(onFailure);
  BeginTransfer(transfer);
}

// Called once for a transfer that can start at once, and a second time from Update for one that
// had to wait for sign-in. The search keeps the second call from listing it twice.
void CloudBackendHandler::BeginTransfer(const std::shared_ptr<Transfer>& transfer) {
  if (std::find(transfers_.begin(), transfers_.end(), transfer) == transfers_.end()) transfers_.push_back(transfer);
  if (!signedIn) {
    if (transfer->stage == Transfer::Stage::Queued) {
      // A null handle means there is no backend, so the transfer fails now instead of waiting for
      // the sign-in deadline.
      if (!SignInAnonymouslyAsync()) return FinishTransfer(transfer, CloudError::Make(CloudErrorCode::Unavailable, "Can't sign anonymously"));
      transfer->stage = Transfer::Stage::WaitingForSignIn;
      transfer->deadline = Now() + kSignInWaitSeconds;
    }
    return;  // Update starts it once signed in
  }
  transfer->stage = Transfer::Stage::Running;
  // The time limit starts here, so waiting for sign-in does not use it up. It covers the whole
  // transfer: progress reports do not extend it.
  transfer->deadline = Now() + kOperationTimeoutSeconds;
  operationInProgress = true;
  // The backend is given a plain file path, while the log lines keep the URI form.
  const std::string local = FileUriStringToPath(transfer->localUri);
  auto self = Weak<CloudBackendHandler>();
  if (transfer->kind == Transfer::Kind::Download) {
    Console("Downloading " + transfer->remote + " to " + transfer->localUri + "...");
    backend_->DownloadToFile(
        transfer->remote, local,
        [self, name = transfer->remote](std::uint64_t done, std::uint64_t total) {
          if (CloudBackendHandler* h = self.Get()) h->DisplayDownloadState(name, done, total);
        },
        transfer->token, [self, transfer](CloudError error) {
          if (CloudBackendHandler* h = self.Get()) h->FinishTransfer(transfer, error);
        });
  } else {
    Console("Uploading '" + transfer->localUri + "' to '" + transfer->remote + "'...");
    backend_->UploadFromFile(
        local, transfer->remote, ParseMetadataChange(fileMetadataChangeString),
        [self, name = transfer->remote](std::uint64_t done, std::uint64_t total) {
          if (CloudBackendHandler* h = self.Get()) h->DisplayUploadState(name, done, total);
        },
        transfer->token, [self, transfer](CloudError error, std::optional<Platform::Cloud::CloudObjectMetadata> meta) {
          CloudBackendHandler* h = self.Get();
          if (!h) return;
          // An upload that reports success after its time-out is already Done, and must not clear
          // buffers that may hold new content by then.
          if (error.Ok() && transfer->stage == Transfer::Stage::Running) {
            h->fileContents.clear();
            h->fileMetadataChangeString.clear();
            Console("Finished uploading");
            if (meta) Console(MetadataToString(*meta, false));
          }
          // Called in either case; for a transfer that has already ended it returns at once.
          h->FinishTransfer(transfer, error);
        });
  }
}

// Drives waiting and running transfers each time it is called. Without these calls neither a
// finished sign-in nor a passed deadline would have any effect on them.
void CloudBackendHandler::Update() {
  if (transfers_.empty()) return;
  const double now = Now();
  // Walks a copy, because FinishTransfer removes entries from transfers_ while the loop is
  // running.
  for (const std::shared_ptr<Transfer>& transfer : std::vector<std::shared_ptr<Transfer>>(transfers_)) {
    if (transfer->stage == Transfer::Stage::WaitingForSignIn) {
      // signedIn is tested before the deadline, so a sign-in that arrived just too late still
      // starts the transfer.
      if (signedIn) BeginTransfer(transfer);
      else if (now > transfer->deadline)
        FinishTransfer(transfer, CloudError::Make(CloudErrorCode::Unauthorized, "Sign-in did not complete within 10 s"));
    } else if (transfer->stage == Transfer::Stage::Running && now > transfer->deadline) {
      Console("Network request timed out");
      LogUI(std::string(kErrorPrefix) + "Network request timed out");
      // Cancel only signals the backend. FinishTransfer then marks the transfer Done, so the
      // backend's own answer to the cancellation is ignored when it comes.
      transfer->token.Cancel();
      FinishTransfer(transfer, TimedOut());
    }
  }
}

// The single end of a transfer, whether it succeeded, failed, timed out or never started. The Done
// stage makes sure the caller is answered once.
void CloudBackendHandler::FinishTransfer(const std::shared_ptr<Transfer>& transfer, const CloudError& error) {
  if (transfer->stage == Transfer::Stage::Done) return;  // the time-out answered already
  transfer->stage = Transfer::Stage::Done;
  transfers_.erase(std::remove(transfers_.begin(), transfers_.end(), transfer), transfers_.end());
  // Worked out again from the list, since an upload may still be running when a download ends, or
  // the other way round.
  operationInProgress = std::any_of(transfers_.begin(), transfers_.end(),
                                    [](const auto& t) { return t->stage == Transfer::Stage::Running; });
  const bool isDownload = transfer->kind == Transfer::Kind::Download;
  // Frees the download slot, but only if this transfer still occupies it. For uploads it does
  // nothing.
  auto next = [self = Weak<CloudBackendHandler>(), transfer, isDownload] {
    CloudBackendHandler* h = self.Get();
    if (!h || !isDownload || h->runningDownload_ != transfer) return;
    h->runningDownload_.reset();
    h->StartNextDownload();
  };
  if (!error.Ok()) {
    LogStorageError(error);
    if (transfer->onFailure) transfer->onFailure(error);
    // The slot is freed after onFailure, so a download requested inside that callback joins the
    // end of the queue instead of overtaking those already waiting.
    return next();
  }
  if (!isDownload) {
    // Listeners of the event hear of the upload before the caller's own callback runs.
    OnUploaded.Raise(transfer->remote);
    if (transfer->onSuccess) transfer->onSuccess();
    return;
  }
  // The transfer has already left the list, so the time-out does not cover reading the file.
  const std::string local = FileUriStringToPath(transfer->localUri);
  Console("Finished downloading file " + transfer->localUri);
  // The file's text is read on a worker: main-thread code never waits on the disk.
  GetWorld().PostWork([local] { return Platform::Storage::ReadWholeFile(local); },
                      [self = Weak<CloudBackendHandler>(), transfer, local, next](std::optional<std::string> text) {
                        CloudBackendHandler* h = self.Get();
                        // No text means the file could not be read after the download. The caller
                        // then gets an Io failure, although the backend had reported success.
                        if (h && text) {
                          Console("File Size " + std::to_string(text->size()) + " bytes\n");
                          // Stored before the event and the callback, so both can read the
                          // downloaded text from fileContents.
                          h->fileContents = std::move(*text);
                          h->OnDownloaded.Raise(transfer->remote);
                          if (transfer->onSuccess) transfer->onSuccess();
                        } else if (h && transfer->onFailure) {
                          transfer->onFailure(CloudError::Make(CloudErrorCode::Io, "File " + local + " doesn't exist"));
                        }
                        // The next queued download starts only after the callbacks have run, so it
                        // cannot replace fileContents while they read it.
                        next();
                      },
                      Anchor().Flag());
}

// Routine form of a download that bypasses the queue, the active list and the time-out. It reports
// no failure to its caller: success shows only in fileContents and the log. The names are taken by
// value because the coroutine uses them after it has been suspended.
Engine::Routine CloudBackendHandler::DownloadToFileTask(std::string fromFileName, std::string toFileName) {
  if (!signedIn) {
    SignInHandle signIn = SignInAnonymouslyAsync();
    if (signIn) co_await Engine::Wait::Until([signIn] { return signIn->IsCompleted(); });
    // A null handle, which means no backend, skips the wait above and ends the routine here as a
    // failed sign-in does.
    if (!signIn || !signIn->Succeeded()) {
      Console("failed sign-in, aborting download");
      co_return;
    }
  }
  const std::string destination = PathToPersistentDataPathUriString(toFileName);
  const std::string local = FileUriStringToPath(destination);
  // Carries the answer from the callback to the routine: empty while the download is pending,
  // filled with a success or an error once it has ended. Being shared, it stays valid whichever of
  // the two goes first.
  auto result = std::make_shared<std::optional<CloudError>>();
  auto self = Weak<CloudBackendHandler>();
  backend_->DownloadToFile(
      fromFileName, local,
      [self, fromFileName](std::uint64_t done, std::uint64_t total) {
        if (CloudBackendHandler* h = self.Get()) h->DisplayDownloadState(fromFileName, done, total);
      },
      {}, [result](CloudError error) { *result = std::move(error); });
  co_await Engine::Wait::Until([result] { return result->has_value(); });
  if (!(*result)->Ok()) {
    LogStorageError(**result);
    co_return;
  }
  // The outer optional tells whether the read has ended, the inner one whether it produced any
  // text. A single level could not tell a pending read from a missing file.
  auto text = std::make_shared<std::optional<std::optional<std::string>>>();
  GetWorld().PostWork([local] { return Platform::Storage::ReadWholeFile(local); },
                      [text](std::optional<std::string> read) { *text = std::move(read); }, Anchor().Flag());
  co_await Engine::Wait::Until([text] { return text->has_value(); });
  if (!**text) co_return;
  Console("Finished downloading file " + destination);
  Console("File Size " + std::to_string((**text)->size()) + " bytes\n");
  // Three dereferences: the shared pointer, the ended read and the text itself. Both optionals
  // have been checked above.
  fileContents = std::move(***text);
}

// Affects running transfers only; queued downloads and those waiting for sign-in carry on. The
// tokens are just signalled here, and each transfer ends when the backend answers or its deadline
// passes.
void CloudBackendHandler::CancelOperation() {
  bool any = false;
  for (const auto& t : transfers_)
    if (t->stage == Transfer::Stage::Running) any = true;
  if (!any) return;
  Console("*** Cancelling operation *** ...");
  for (const auto& t : transfers_)
    if (t->stage == Transfer::Stage::Running) t->token.Cancel();
}

// Progress that arrives when no listed transfer is running any more is not printed.
void CloudBackendHandler::DisplayUploadState(const std::string& name, std::uint64_t transferred, std::uint64_t total) const {
  if (operationInProgress)
    Console("Uploading " + name + ": " + std::to_string(transferred) + " out of " + std::to_string(total));
}

void CloudBackendHandler::DisplayDownloadState(const std::string& name, std::uint64_t transferred,
                                               std::uint64_t total) const {
  if (operationInProgress)
    Console("Downloading " + name + ": " + std::to_string(transferred) + " out of " + std::to_string(total));
}

// The words "recoverable" and "not recoverable" are only text, chosen by whether the error is a
// Network one. Nothing is retried from here.
void CloudBackendHandler::LogStorageError(const CloudError& error) const {
  const std::string line = std::string(kErrorPrefix) + error.message + " (" +
                           Platform::Cloud::CloudErrorCodeName(error.code) + ", HTTP " +
                           std::to_string(error.httpStatus) + ", " +
                           (error.code == CloudErrorCode::Network ? "recoverable" : "not recoverable") + ")";
  Console(line);
  LogUI(line);
}

// The routines without a time-out: results only in console lines and fileContents.

void CloudBackendHandler::DownloadBytes(const std::string& fileName) {
  if (!backend_) return;
  backend_->GetBytes(fileName, 64u * 1024u * 1024u, [self = Weak<CloudBackendHandler>()](CloudError error, std::string bytes) {
    CloudBackendHandler* h = self.Get();
    if (!h) return;
    if (!error.Ok()) return h->LogStorageError(error);
    h->fileContents = std::move(bytes);
    Console("Finished downloading bytes");
    Console("File Size " + std::to_string(h->fileContents.size()) + " bytes\n");
  });
}

// Empties fileContents before the request, so a failure leaves it empty, while DownloadBytes keeps
// the previous contents when it fails.
void CloudBackendHandler::DownloadStream(const std::string& fileName) {
  fileContents.clear();
  if (!backend_) return;
  backend_->GetBytes(fileName, 64u * 1024u * 1024u, [self = Weak<CloudBackendHandler>()](CloudError error, std::string bytes) {
    CloudBackendHandler* h = self.Get();
    if (!h) return;
    if (!error.Ok()) return h->LogStorageError(error);
    h->fileContents = std::move(bytes);
    Console("Finished downloading stream\n");
  });
}

void CloudBackendHandler::UploadBytes(const std::string& fileName) {
  if (!backend_) return;
  backend_->PutBytes(fileName, fileContents, ParseMetadataChange(fileMetadataChangeString),
                     [self = Weak<CloudBackendHandler>()](CloudError error, std::optional<Platform::Cloud::CloudObjectMetadata> meta) {
                       CloudBackendHandler* h = self.Get();
                       if (!h) return;
                       if (!error.Ok()) return h->LogStorageError(error);
                       // The buffers are cleared on success only, so after a failed upload the
                       // same content and metadata can be sent again.
                       h->fileContents.clear();
                       h->fileMetadataChangeString.clear();
                       Console("Finished uploading");
                       if (meta) Console(MetadataToString(*meta, false));
                     });
}

void CloudBackendHandler::UploadStream(const std::string& fileName) {
  // ASCII, as the stream form sends: bytes above 127 become "?".
  std::string ascii = fileContents;
  for (char& c : ascii)
    if (static_cast<unsigned char>(c) > 127) c = '?';
  const std::string kept = fileContents;
  // UploadBytes sends whatever fileContents holds, so the converted text is swapped in for the
  // call.
  fileContents = ascii;
  UploadBytes(fileName);
  // Without a backend nothing was sent, so the original text is put back. Otherwise the converted
  // text stays until a successful upload clears it.
  if (!backend_) fileContents = kept;
}

void CloudBackendHandler::Delete(const std::string& fileName) {
  if (!backend_) return;
  Console("Deleting " + fileName + "...");
  backend_->Delete(fileName, [self = Weak<CloudBackendHandler>(), fileName](CloudError error) {
    CloudBackendHandler* h = self.Get();
    if (!h) return;
    if (!error.Ok()) return h->LogStorageError(error);
    Console(fileName + " deleted");
  });
}

void CloudBackendHandler::GetMetadata(const std::string& fileName) {
  if (!backend_) return;
  backend_->GetMetadata(fileName, [self = Weak<CloudBackendHandler>()](CloudError error, auto meta) {
    CloudBackendHandler* h = self.Get();
    if (!h) return;
    if (!error.Ok() || !meta) return h->LogStorageError(error);
    // "tours/a.png" has the parent "tours"; a file at the top level has an empty parent and is
    // printed as "(root)".
    const std::string parent = std::filesystem::path(meta->path).parent_path().string();
    Console("Bucket: " + meta->bucket);
    Console("Path: " + meta->path);
    Console("Name: " + meta->name);
    Console("Parent Path: " + (parent.empty() ? std::string("(root)") : parent));
    Console("Root Path: /");
    Console("App: mirvel");
    Console(MetadataToString(*meta, false));
  });
}

void CloudBackendHandler::UpdateMetadata(const std::string& fileName) {
  if (!backend_) return;
  std::optional<Platform::Cloud::CloudMetadataChange> change = ParseMetadataChange(fileMetadataChangeString);
  // Text without one usable line sends no request at all. After a successful update the text is
  // kept, unlike after an upload.
  if (!change) return;
  backend_->UpdateMetadata(fileName, *change, [self = Weak<CloudBackendHandler>()](CloudError error, auto meta) {
    CloudBackendHandler* h = self.Get();
    if (!h) return;
    if (!error.Ok() || !meta) return h->LogStorageError(error);
    Console("Updated metadata");
    Console(MetadataToString(*meta, false));
  });
}

void CloudBackendHandler::ShowDownloadUrl(const std::string& fileName) {
  if (backend_) Console("DownloadUrl=" + backend_->DownloadUrl(fileName));
}

// Writes Key=Value lines in the form ParseMetadataChange reads. With onlyChangeable the text can
// serve as a starting point for an edit, though a value containing "=" would be skipped when read
// back.
std::string CloudBackendHandler::MetadataToString(const Platform::Cloud::CloudObjectMetadata& m, bool onlyChangeable) {
  std::vector<std::pair<std::string, std::string>> lines{{"ContentType", m.contentType},
                                                         {"CacheControl", m.cacheControl},
                                                         {"ContentDisposition", m.contentDisposition},
                                                         {"ContentEncoding", m.contentEncoding},
                                                         {"ContentLanguage", m.contentLanguage}};
  if (!onlyChangeable) {
    lines.insert(lines.end(), {{"Reference", m.path},
                               {"Path", m.path},
                               {"Name", m.name},
                               {"Bucket", m.bucket},
                               {"Generation", std::to_string(m.generation)},
                               {"MetadataGeneration", std::to_string(m.metadataGeneration)},
                               {"CreationTimeMillis", std::to_string(m.creationTimeMillis)},
                               {"UpdatedTimeMillis", std::to_string(m.updatedTimeMillis)},
                               {"SizeBytes", std::to_string(m.sizeBytes)},
                               {"Md5Hash", m.md5Hash}});
  }
  for (const auto& [key, value] : m.custom) lines.emplace_back(key, value);
  std::string text;
  // The line break goes before each line except the first, so the text does not end with an empty
  // line.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i].first + "=" + lines[i].second;
  return text;
}

// Reads one change per line. Returns nothing when no line was usable, which callers take as no
// metadata to change.
std::optional<Platform::Cloud::CloudMetadataChange> CloudBackendHandler::ParseMetadataChange(const std::string& text) {
  Platform::Cloud::CloudMetadataChange change;
  bool any = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    // Exactly one "=" is required: "note" and "a=b=c" are skipped, while "ContentType=" is
    // accepted and sets an empty value.
    if (eq == std::string::npos || line.find('=', eq + 1) != std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // Keys must match exactly, including case. Others become custom entries, so "room=3" stores
    // "3" under "room". When a key is repeated, the last line wins.
    if (key == "ContentType") change.contentType = value;
    else if (key == "CacheControl") change.cacheControl = value;
    else if (key == "ContentDisposition") change.contentDisposition = value;
    else if (key == "ContentEncoding") change.contentEncoding = value;
    else if (key == "ContentLanguage") change.contentLanguage = value;
    else change.custom[key] = value;
    any = true;
  }
  if (!any) return std::nullopt;
  return change;
}

// ---- analytics

bool CloudBackendHandler::IsDebugBuild() const { return Logger::GetBuildFlags().debugBuild; }

// The analytics methods end here. Debug builds send nothing, and without an analytics sink the
// event is dropped silently.
void CloudBackendHandler::Send(AnalyticsEvent event) {
  if (IsDebugBuild()) return;
  // An event carries at most two parameters; further ones are cut from the end, so the important
  // ones must come first.
  if (event.parameters.size() > 2) event.parameters.resize(2);
  if (auto sink = Platform::Cloud::CloudServices::Of(GetWorld()).Analytics()) sink->LogEvent(event);
}

void CloudBackendHandler::SendAnalyticsEvent(const std::string& name) { Send({name, {}}); }
void CloudBackendHandler::SendAnalyticsEvent(const std::string& name, const std::string& value) {
  Send({name, {{kValue, value}}});
}
void CloudBackendHandler::SendAnalyticsEvent(const std::string& name, std::int64_t value) {
  Send({name, {{kValue, value}}});
}
void CloudBackendHandler::SendAnalyticsEvent(const std::string& name, double value) { Send({name, {{kValue, value}}}); }

// Entry for callers that have only text. It picks the parameter name and type by event name, so an
// event has the same shape here as when sent through its dedicated method.
void CloudBackendHandler::SendAnalyticsEvent(std::string_view nameView, std::string_view valueView) {
  const std::string name(nameView), value(valueView);
  // The type of the fallback selects whole-number or decimal parsing. from_chars leaves the value
  // alone when it finds no number, so "abc" gives the fallback, and it stops at the first foreign
  // character, so "12 s" gives 12.
  auto number = [&](auto fallback) {
    decltype(fallback) v = fallback;
    std::from_chars(value.data(), value.data() + value.size(), v);
    return v;
  };
  if (name == kScreenView) return ScreenNameAnalytics(value);
  if (name == "station_marker_selected_for_station" || name == "enter_AR_for_station")
    return Send({name, {{kLevelName, value}}});
  if (name == "time_spent_in_station") {
    // Sent as "<station id> <seconds>".
    const std::size_t blank = value.find(' ');
    // "s12 34.5" gives the id "s12" and 34.5 seconds. Without a blank the position is npos, so the
    // whole text becomes the id and the seconds stay 0.
    const std::string id = value.substr(0, blank);
    double seconds = 0;
    if (blank != std::string::npos) {
      const std::string rest = value.substr(blank + 1);
      std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    }
    return Send({name, {{kLevelName, id}, {kValue, seconds}}});
  }
  // The station's id is already part of the event name, so the value is left out.
  if (name.rfind("station_finished_", 0) == 0) return SendAnalyticsEvent(name);
  // These are sent as whole numbers: "42.7" is read as 42.
  if (name == "finished_onboarding_in" || name.rfind("onboarding_video_", 0) == 0)
    return SendAnalyticsEvent(name, static_cast<std::int64_t>(number(std::int64_t{0})));
  if (name == "average_fps" || name == "time_spent_navigating") return SendAnalyticsEvent(name, number(0.0));
  // An empty value sends the bare event instead of a parameter with empty text.
  if (value.empty()) return SendAnalyticsEvent(name);
  // Both arguments are std::string here, so overload resolution picks the text version above and
  // not this function again.
  SendAnalyticsEvent(name, value);
}

// Puts the id into the event name, giving one event per station, while StationFinishedAnalytics
// sends one common event with the id as its value.
void CloudBackendHandler::StationFinishedEvent(const std::string& id) { SendAnalyticsEvent("station_finished_" + id); }
void CloudBackendHandler::TimeSpentInStationAnalytics(const std::string& id, float seconds) {
  Send({"time_spent_in_station", {{kLevelName, id}, {kValue, static_cast<double>(seconds)}}});
}
void CloudBackendHandler::StationFinishedAnalytics(const std::string& id) { SendAnalyticsEvent("station_finished", id); }
void CloudBackendHandler::UnvisitedStationFinishedAnalytics(const std::string& id) {
  SendAnalyticsEvent("unvisited_station_finished", id);
}
void CloudBackendHandler::StationMarkerPressedAnalytics(const std::string& id) {
  Send({"station_marker_selected_for_station", {{kLevelName, id}}});
}
void CloudBackendHandler::EnteredARForStationAnalytics(const std::string& id) {
  Send({"enter_AR_for_station", {{kLevelName, id}}});
}
void CloudBackendHandler::FinishedOnboardingAnalytics(int timeSpent) {
  // The cast is needed: an int converts equally well to std::int64_t and to double, so the call
  // would be ambiguous without it.
  SendAnalyticsEvent("finished_onboarding_in", static_cast<std::int64_t>(timeSpent));
}
void CloudBackendHandler::OnboardingVideoCompletionAnalytics(const std::string& clip, int percentage) {
  SendAnalyticsEvent("onboarding_video_" + clip, static_cast<std::int64_t>(percentage));
}
void CloudBackendHandler::OnboardingProgressOnQuitAnalytics(int screen) {
  // Sent as text, so a screen given by number and one given by name arrive with the same parameter
  // type.
  SendAnalyticsEvent("onboarding_quitted_at", std::to_string(screen));
}
void CloudBackendHandler::OnboardingProgressOnQuitAnalytics(const std::string& screen) {
  SendAnalyticsEvent("onboarding_quitted_at", screen);
}
void CloudBackendHandler::PermissionAnswerAnalytics(const std::string& permission, const std::string& response) {
  SendAnalyticsEvent("permission_" + permission, response);
}
void CloudBackendHandler::AverageFPSAnalytics(float fps) { SendAnalyticsEvent("average_fps", static_cast<double>(fps)); }
void CloudBackendHandler::TimeSpentNavigatingAnalytics(float seconds) {
  SendAnalyticsEvent("time_spent_navigating", static_cast<double>(seconds));
}
void CloudBackendHandler::GeofenceNotificationOpenedAnalytics(const std::string& id) {
  SendAnalyticsEvent("geofence_notification_opened_at", id);
}
void CloudBackendHandler::ScreenNameAnalytics(const std::string& screenClass) {
  // Uses its own parameter key instead of "value", which is why the text entry above sends screen
  // views through this method.
  Send({kScreenView, {{kScreenClass, screenClass}}});
}

// Defines one method without arguments for each event that carries no parameters. The quoted text
// is what reaches the sink, so editing it changes the reported event even though the method name
// stays the same.
#define MIRVEL_EVENT(Operation, eventName) \
  void CloudBackendHandler::Operation() { SendAnalyticsEvent(std::string(eventName)); }
MIRVEL_EVENT(GlimoModeButtonAnalytics, "glimo_mode_button_pressed")
MIRVEL_EVENT(GlimoPhotoCaptureAnalytics, "glimo_photo_captured")
MIRVEL_EVENT(GlimoVideoCaptureAnalytics, "glimo_video_captured")
MIRVEL_EVENT(GlimoShareButtonAnalytics, "glimo_share_button_pressed")
MIRVEL_EVENT(OtherStationMarkerPressedAnalytics, "other_station_marker_selected")
MIRVEL_EVENT(SelectStationFromNearbyListAnalytics, "map_poi_nearby_station_selected")
MIRVEL_EVENT(NextSceneAnalytics, "next_scene_pressed")
MIRVEL_EVENT(PrevSceneAnalytics, "prev_scene_pressed")
MIRVEL_EVENT(CheckmarkPressedFinishedStationAnalytics, "pressed_checkmark_on_finished_station")
MIRVEL_EVENT(TooFarAwayEventAnalytics, "too_far_away_shown")
MIRVEL_EVENT(OpenHomeModeWebsiteAnalytics, "home_mode_website_opened")
MIRVEL_EVENT(TourFinishedAnalytics, "tour_finished")
MIRVEL_EVENT(ARNavigationAbortedAnalytics, "ar_navigation_aborted")
MIRVEL_EVENT(MapLocateUserButtonPressedAnalytics, "map_locate_user_button_pressed")
MIRVEL_EVENT(CalibrationCanceledAnalytics, "calibration_canceled")
MIRVEL_EVENT(CalibrateHelpECAOpenedAnalytics, "calibrate_help_cloud_anchors_opened")
MIRVEL_EVENT(CalibrateHelpMarkersOpenedAnalytics, "calibrate_help_markers_opened")
MIRVEL_EVENT(AudioSeekForwardAnalytics, "audio_seek_forward")
MIRVEL_EVENT(AudioSeekBackwardAnalytics, "audio_seek_backward")
MIRVEL_EVENT(OpenedSettingsAnalytics, "opened_settings")
MIRVEL_EVENT(ChangeLanguageAnalytics, "changed_language")
MIRVEL_EVENT(MinimizedWhileDownloadingAnalytics, "minimized_while_downloading_content")
MIRVEL_EVENT(ExitedWhileDownloadingAnalytics, "exited_while_downloading_content")
MIRVEL_EVENT(EnterHomeModeAnalytics, "enter_home_mode")
MIRVEL_EVENT(PoiCloseButtonPressedAnalytics, "poi_close_button_pressed")
MIRVEL_EVENT(EnabledAccessibilityModeAnalytics, "enabled_accessibility_mode")
MIRVEL_EVENT(EcaAuthTokenErrorAnalytics, "eca_auth_token_error")
MIRVEL_EVENT(EcaResolvingStartedAnalytics, "eca_resolving_started")
MIRVEL_EVENT(EcaResolvingFailedAnalytics, "eca_resolving_failed")
MIRVEL_EVENT(EcaResolvingCancelledAnalytics, "eca_resolving_cancelled")
MIRVEL_EVENT(EcaResolveLocalAnchorAnalytics, "eca_resolve_local_anchor")
MIRVEL_EVENT(EcaResolveEarthAnchorAnalytics, "eca_resolve_earth_anchor")
MIRVEL_EVENT(EcaResolveLocalAndEarthAnchorAnalytics, "eca_resolve_local_and_earth_anchor")
MIRVEL_EVENT(CpuThrottledSeriousAnalytics, "cpu_throttled_serious_ios")
MIRVEL_EVENT(CpuThrottledCriticalAnalytics, "cpu_throttled_critical_ios")
#undef MIRVEL_EVENT

}  // namespace Mirvel::Data
