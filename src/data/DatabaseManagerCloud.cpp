// The database's cloud copies: the account path, the upload with its
// timestamped backup and bounded retries, the downloads with the cache.
#include <filesystem>

#include "data/CloudBackendHandler.h"
#include "data/DatabaseFileStore.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/LogFormat.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;
using General::Logger;
using Platform::Cloud::CloudError;
using Platform::Cloud::CloudErrorCode;

namespace {

// Named once here because the same name serves as the local working copy, the last part of the
// cloud path and the stem of the cache and backup names.
const std::string kFile(DatabaseManager::databaseFileName);
// Downloads land under this name beside the working copy, so a broken or half-finished transfer
// never touches the real file. AdoptDownloadedCopy reads it and then removes it.
const std::string kNewFile = kFile + ".new";

void LogLogic(const std::string& line) { Logger::LogToUI(Logger::LogType::Logic, line); }

// Empty text counts as blank too, because the search then finds nothing and returns npos.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Decides whether DownloadDatabaseFromLogin runs the editor's save after a copy was adopted. The
// names are compared exactly, including case.
bool EditsAfterLoginDownload() {
  const std::string_view persona = UserManager::CurrentPersona()->Name();
  return persona == "Creator" || persona == "Guide";
}

// A refusal that the same request meets again a second later: a project that
// may not upload, a path that may not be used, a client error of the server
// (but a time-out or "too many requests", which waiting cures).
bool IsPermanentRefusal(const CloudError& error) {
  // Checked before the status, so a refused argument is final whatever httpStatus holds.
  if (error.code == CloudErrorCode::InvalidArgument) return true;
  // For example, 403 is final, while 408, 429 and 503 may be tried again. An error with a status
  // below 400 also counts as worth a retry.
  return error.httpStatus >= 400 && error.httpStatus < 500 && error.httpStatus != 408 && error.httpStatus != 429;
}

}  // namespace

// Callers append the file name directly, so every path returned ends in "/". A given but blank
// login yields "/", and so does a null login while nobody is signed in. None comes back only for a
// name that fails the e-mail check, and callers must test for it before dereferencing.
std::optional<std::string> DatabaseManager::GetDatabaseRemotePath(const std::optional<std::string>& login) const {
  std::string name;
  if (login) {
    if (IsBlank(*login)) return std::string("/");
    // Accounts compare e-mails case-folded; so do their folders.
    name = Platform::Cloud::CaseFoldEmail(*login);
  } else {
    const ILoginState* state = collaborators_.loginState.Get();
    if (!state || !state->IsLoggedIn()) return std::string("/");
    name = state->LoggedInEmail();
  }
  // The login becomes a folder name: it must be one plain, safe part.
  if (!Platform::Cloud::IsUsableAccountEmail(name)) return std::nullopt;
  return "guides/" + name + "/";
}

void DatabaseManager::ShowUploadFailure(const std::string& messageTerm, const std::string& reason) {
  // The popup is optional, and calling an empty std::function would throw.
  if (collaborators_.errorPopup) collaborators_.errorPopup(messageTerm, reason);
}

// Runs as a chain of callbacks: save, download the old cloud copy as a backup, upload that backup,
// upload the working copy. uploadAttemptCount_ is a member because it has to survive from one
// retry to the next, and each retry enters here again. Failures of the backup download and of the
// main upload add to the same count.
void DatabaseManager::UploadDatabase(bool allowNotLoggedIn) {
  const ILoginState* login = collaborators_.loginState.Get();
  const bool loggedIn = login && login->IsLoggedIn();
  // Refused only when all three hold. With allowNotLoggedIn, or in a project without required
  // login, the upload goes on and may use the shared "/" path.
  if (Settings()->requireLogin && !allowNotLoggedIn && !loggedIn) {
    Engine::Log::Warning("The database was not uploaded: nobody is logged in");
    return;
  }
  CloudBackendHandler* cloud = collaborators_.cloud.Get();
  // Null asks for the signed-in user's folder. With nobody signed in this is "/", which gives
  // "/varevedodosDatabase.json" as the target.
  const std::optional<std::string> account = GetDatabaseRemotePath(std::nullopt);
  if (!cloud || !account) {
    const std::string reason = !cloud ? "no cloud storage is set up" : "the login is not a usable e-mail address";
    LogLogic("Failed to upload database: " + reason);
    ShowUploadFailure("Popup.Error.FailedToUploadDatabase", reason);
    // Giving up clears the count, so the next upload asked for starts with its full number of
    // retries.
    uploadAttemptCount_ = 0;
    return;
  }
  // The account is captured by value, so the steps after the save keep writing to the folder
  // chosen now, even if somebody else signs in meanwhile. The steps must wait for this callback,
  // because the upload reads the file from disk and not the database in memory.
  SaveFile(true, [weak = Engine::MakeWeak(this), allowNotLoggedIn, account = *account](DatabaseTextResult saved) {
    DatabaseManager* self = weak.Get();
    // Looked up again in each callback, since the manager may be gone and SetCollaborators may
    // have changed the cloud handler between two steps.
    CloudBackendHandler* cloud = self ? self->collaborators_.cloud.Get() : nullptr;
    if (!self || !cloud) return;
    if (!saved.Succeeded()) {
      // The file on disk is not what the guide sees: uploading it would report an
      // older tour as the upload of these edits.
      const std::string reason = !saved.error.empty() ? saved.error
                                 : saved.status == DatabaseTextStatus::Superseded
                                     ? std::string("the database was replaced before it was saved")
                                     : std::string("the database could not be saved");
      LogLogic("Failed to upload database: " + reason);
      self->ShowUploadFailure("Popup.Error.FailedToUploadDatabase", reason);
      self->uploadAttemptCount_ = 0;
      return;
    }
    // Repeats the whole of UploadDatabase, not just the failed step, so a retry saves again with a
    // new timestamp, makes a new backup name and works out the account anew. The manager is a
    // parameter so that callers pass the pointer they have just checked.
    auto retryLater = [weak, allowNotLoggedIn](DatabaseManager& manager) {
      (void)manager.world_.GetScheduler().After(
          1.0,
          [weak, allowNotLoggedIn] {
            if (DatabaseManager* again = weak.Get()) again->UploadDatabase(allowNotLoggedIn);
          },
          manager.anchor_.Flag());
    };
    // Kept as a separate step because two paths end in it: after a backup was made, and when there
    // was no cloud copy to back up.
    auto uploadMain = [weak, account, retryLater] {
      DatabaseManager* manager = weak.Get();
      CloudBackendHandler* backend = manager ? manager->collaborators_.cloud.Get() : nullptr;
      if (!backend) return;
      backend->UploadFromFile(
          kFile, account + kFile,
          [weak, retryLater](const CloudError& error) {
            DatabaseManager* m = weak.Get();
            if (!m) return;
            // The count is tested before it is raised: failures that find 0 to 4 retry and log 1
            // to 5, and a failure that finds 5 gives up.
            if (m->uploadAttemptCount_ < kMaxUploadRetries && !IsPermanentRefusal(error)) {
              ++m->uploadAttemptCount_;
              Logger::LogToConsole(General::FormatLogText("Upload failed, trying again in 1 second ({0}/5)",
                                                          {m->uploadAttemptCount_}));
              retryLater(*m);
              return;
            }
            LogLogic("Failed to upload database: " + error.message);
            m->ShowUploadFailure("Popup.Error.FailedToUploadDatabase", error.message);
            m->uploadAttemptCount_ = 0;
          },
          [weak] {
            if (DatabaseManager* m = weak.Get()) {
              m->uploadAttemptCount_ = 0;
              LogLogic("Uploaded database");
            }
          });
    };
    // The timestamp keeps backups of different seconds apart, and its time part uses hyphens
    // instead of colons, which some file systems refuse in names.
    const std::string backupName = kFile + ".backup-" + self->NowUTCFormatted();
    cloud->DownloadToFile(
        account + kFile, backupName,
        [weak, account, backupName, uploadMain] {
          DatabaseManager* m = weak.Get();
          CloudBackendHandler* backend = m ? m->collaborators_.cloud.Get() : nullptr;
          if (!backend) return;
          // The empty callbacks mean that a failed backup upload is neither reported nor retried,
          // and it does not hold back the upload of the working copy.
          backend->UploadFromFile(backupName, account + backupName, {}, {});
          uploadMain();
        },
        [weak, uploadMain, retryLater](const CloudError& error) {
          DatabaseManager* m = weak.Get();
          if (!m) return;
          // Must come before the IsPermanentRefusal test: 404 lies in the 4xx range, so a new
          // account would otherwise be turned away with a popup.
          if (error.code == CloudErrorCode::NotFound || error.httpStatus == 404) {
            // The first upload of an account: there is nothing to back up.
            m->uploadAttemptCount_ = 0;
            uploadMain();
            return;
          }
          ++m->uploadAttemptCount_;
          // Here the count has already been raised. Starting from 0, the first four failures give
          // 1 to 4 and retry, and the fifth gives up, one failure earlier than in the main upload.
          if (m->uploadAttemptCount_ <= kMaxUploadRetries - 1 && !IsPermanentRefusal(error)) {
            retryLater(*m);
            return;
          }
          LogLogic("Failed to download old database: " + error.message);
          m->ShowUploadFailure("Popup.Error.CantDownloadOldDatabase", error.message);
          m->uploadAttemptCount_ = 0;
        });
  });
}

// Works in four hops: a worker reads the ".new" file, the main thread parses it, a worker writes
// it, and the main thread adopts it. Each hop moves `done` and the text on to the next, which is
// why the lambdas are mutable. The worker steps use only captured values and the shared file
// store, never the manager, which belongs to the main thread.
void DatabaseManager::AdoptDownloadedCopy(const std::string& cacheFileName, bool sendToPeers,
                                          std::function<void(bool, const std::string&)> done) {
  const fs::path folder = world_.DataFolder();
  auto weak = Engine::MakeWeak(this);
  Engine::MainThreadQueue* main = &world_.MainQueue();
  file_->PostInOrder([folder, weak, main, cacheFileName, sendToPeers, done = std::move(done), file = file_]() mutable {
    std::optional<std::string> text = Platform::Storage::ReadWholeFile(folder / kNewFile);
    main->Post([folder, weak, main, cacheFileName, sendToPeers, done = std::move(done), file, text = std::move(text)]() mutable {
      DatabaseManager* self = weak.Get();
      if (!self) return;
      // Parsed before anything is replaced: a copy that does not parse leaves the working copy and the cache alone.
      std::shared_ptr<DataRoot> parsed = text && !IsBlank(*text) ? self->ParseJSON(*text) : nullptr;
      // Taken on the main thread before the write is queued and handed to Write with the text. Any
      // status other than Written is treated as a failure, and then nothing is adopted.
      const std::uint64_t generation = file->Generation();
      file->PostInOrder([folder, weak, main, cacheFileName, sendToPeers, done = std::move(done), file,
                         text = std::move(text), parsed, generation]() mutable {
        std::error_code ec;
        std::string failure;
        // A parsed root also guarantees that `text` holds a value, so the branches below may
        // dereference it.
        if (!parsed) {
          failure = "The downloaded database could not be read; the current one stays";
        } else if (DatabaseFileStore::WriteResult written = file->Write(*text, generation, false);
                   written.status != DatabaseFileStore::WriteStatus::Written) {
          failure = "The downloaded database could not be saved: " + written.error;
        } else {
          // The cache is written only after the working copy. A failure here is just a warning,
          // because the database itself is already saved.
          fs::create_directories(folder / databaseCacheFolderName, ec);
          if (std::string err = Platform::Storage::WriteAtomically(folder / databaseCacheFolderName / cacheFileName, *text);
              !err.empty())
            Engine::Log::Warning("The database cache copy could not be written: " + err);
        }
        // Removed after success and failure alike, so a later adoption cannot pick up this
        // download again.
        fs::remove(folder / kNewFile, ec);
        main->Post([weak, sendToPeers, done = std::move(done), parsed, failure] {
          DatabaseManager* self = weak.Get();
          if (!self) return;
          // An empty `failure` is the sign of success, so every failing branch has to set a text.
          if (!failure.empty()) {
            LogLogic(failure);
            if (done) done(false, failure);
            return;
          }
          // Adopted in memory only once the file has been written, so a failed write leaves both
          // as they were. The peers come after it because they are to get the new database, and
          // `done` runs last.
          self->LoadFromParsedJSON(parsed);
          self->isLoaded_ = true;
          self->isLoadedFromPersistent_ = true;
          if (sendToPeers) self->SendDatabaseToPeers();
          if (done) done(true, {});
        });
      });
    });
  });
}

// Follows the same hops as AdoptDownloadedCopy, but reads from the cache folder and leaves the
// cache file in place. `done` gets the path that was read instead of a reason.
void DatabaseManager::AdoptCacheCopy(const std::string& cacheFileName, bool sendToPeers,
                                     std::function<void(bool, const std::string&)> done) {
  const fs::path cachePath = world_.DataFolder() / databaseCacheFolderName / cacheFileName;
  auto weak = Engine::MakeWeak(this);
  Engine::MainThreadQueue* main = &world_.MainQueue();
  file_->PostInOrder([cachePath, weak, main, sendToPeers, done = std::move(done), file = file_]() mutable {
    std::optional<std::string> text = Platform::Storage::ReadWholeFile(cachePath);
    main->Post([cachePath, weak, main, sendToPeers, done = std::move(done), file, text = std::move(text)]() mutable {
      DatabaseManager* self = weak.Get();
      if (!self) return;
      // Only the exact file of this login counts, never one whose name merely contains it.
      const std::string tried = text ? cachePath.string() : std::string();
      if (!text) {
        if (done) done(false, tried);
        return;
      }
      Logger::LogToConsole("Loading database from cache: " + tried);
      std::shared_ptr<DataRoot> parsed = self->ParseJSON(*text);
      if (!parsed) {
        if (done) done(false, tried);
        return;
      }
      const std::uint64_t generation = file->Generation();
      file->PostInOrder([weak, main, sendToPeers, done = std::move(done), file, text = std::move(text), parsed,
                         generation, tried]() mutable {
        file->Write(*text, generation, false);
        main->Post([weak, sendToPeers, done = std::move(done), parsed, tried] {
          DatabaseManager* self = weak.Get();
          if (!self) return;
          self->LoadFromParsedJSON(parsed);
          self->isLoaded_ = true;
          if (sendToPeers) self->SendDatabaseToPeers();
          if (done) done(true, tried);
        });
      });
    });
  });
}

void DatabaseManager::DownloadDatabase(std::function<void()> onSuccess,
                                       std::function<void(const std::string&)> onFailure) {
  // Posts the answer to the main queue, so that a refusal also reaches the caller after this call
  // has returned, as a real download would. `this` is used only while DownloadDatabase itself
  // runs; the posted part holds copies.
  auto fail = [this, onFailure](const std::string& reason) {
    world_.MainQueue().Post([onFailure, reason] {
      if (onFailure) onFailure(reason);
    });
  };
  const auto settings = Settings();
  const ILoginState* login = collaborators_.loginState.Get();
  CloudBackendHandler* cloud = collaborators_.cloud.Get();
  // Any one of the four is enough. The cloud pointer may still be null here, so it is tested
  // inside the condition and gets its own message afterwards.
  const bool allowed = !settings->requireLogin || settings->allowCopyingDBIfNotLoggedIn ||
                       (login && login->IsLoggedIn()) || (cloud && cloud->HasAnonymousUser());
  if (!allowed) return fail("Not logged in but login is required");
  if (!cloud) return fail("No cloud storage is set up");
  const std::optional<std::string> account = GetDatabaseRemotePath(std::nullopt);
  if (!account) return fail("The login is not a usable e-mail address");
  auto weak = Engine::MakeWeak(this);
  // The cache is consulted only when the transfer fails. A copy that arrives but cannot be adopted
  // goes to onFailure with its reason, and the current database stays.
  cloud->DownloadToFile(
      *account + kFile, kNewFile,
      [weak, onSuccess, onFailure] {
        if (DatabaseManager* self = weak.Get())
          self->AdoptDownloadedCopy(kFile, true, [onSuccess, onFailure](bool adopted, const std::string& reason) {
            if (adopted) {
              LogLogic("Downloaded Diri Dazaviv Database");
              if (onSuccess) onSuccess();
            } else if (onFailure) {
              onFailure(reason);
            }
          });
      },
      [weak, onSuccess, onFailure](const CloudError& error) {
        if (DatabaseManager* self = weak.Get())
          self->AdoptCacheCopy(kFile, false, [onSuccess, onFailure, error](bool adopted, const std::string&) {
            if (adopted) {
              if (onSuccess) onSuccess();
            } else if (onFailure) {
              // Reports the error of the download, which is the actual cause, and not that the
              // cache had no usable copy.
              onFailure(error.message);
            }
          });
      });
}

// The login is passed on as a value, never as null, so an empty one means the shared "/" folder
// even while a user is signed in. `completion` runs before the follow-up work in afterAdopted.
void DatabaseManager::DownloadDatabaseFromLogin(const std::string& login, std::function<void(bool)> completion) {
  const auto settings = Settings();
  const ILoginState* state = collaborators_.loginState.Get();
  const bool loggedIn = state && state->IsLoggedIn();
  auto answer = [this, completion](bool ok) {
    world_.MainQueue().Post([completion, ok] {
      if (completion) completion(ok);
    });
  };
  // These projects load nothing without a login; the caller still hears so.
  if ((settings->projectName == "Kelverdune" || settings->projectName == "Linnebrook") && login.empty() && !loggedIn)
    return answer(false);
  CloudBackendHandler* cloud = collaborators_.cloud.Get();
  const std::optional<std::string> account = GetDatabaseRemotePath(login);
  if (!cloud || !account) {
    LogLogic(std::string("Failed to download database: ") +
             (!cloud ? "no cloud storage is set up" : "the login is not a usable e-mail address"));
    return answer(false);
  }
  // The name is folded like the cloud folder, so spellings that differ only in case share one
  // cache file. A blank login uses the plain name, the same cache file that DownloadDatabase
  // writes. The e-mail check above has already passed, so the login can serve as part of a file
  // name.
  const std::string cacheName = IsBlank(login) ? kFile : Platform::Cloud::CaseFoldEmail(login) + "_" + kFile;
  auto weak = Engine::MakeWeak(this);
  // Checks the manager again because `completion` has run just before and may have destroyed it.
  // The login logged is the one stored in the adopted database, not the one asked for.
  auto afterAdopted = [weak](bool fromCloud) {
    DatabaseManager* self = weak.Get();
    if (!self) return;
    if (fromCloud) LogLogic("Downloaded Diri Dazaviv Database from " + self->root_->login.value_or(""));
    self->DownloadLocalizationTerms();
    if (EditsAfterLoginDownload() && self->collaborators_.saveEditsAfterLoginDownload)
      self->collaborators_.saveEditsAfterLoginDownload();
  };
  auto fallBack = [weak, cacheName, completion, afterAdopted] {
    DatabaseManager* self = weak.Get();
    if (!self) return;
    // Passes true, so a copy from the cache is sent to the peers, while the cloud path below
    // passes false.
    self->AdoptCacheCopy(cacheName, true, [completion, afterAdopted](bool adopted, const std::string& tried) {
      if (!adopted) LogLogic("Failed to load database from cache: " + tried);
      if (completion) completion(adopted);
      if (adopted) afterAdopted(false);
    });
  };
  cloud->DownloadToFile(
      *account + kFile, kNewFile,
      [weak, cacheName, completion, afterAdopted] {
        DatabaseManager* self = weak.Get();
        if (!self) return;
        // A downloaded copy that cannot be adopted answers false without trying the cache;
        // fallBack is only for a failed transfer.
        self->AdoptDownloadedCopy(cacheName, false, [completion, afterAdopted](bool adopted, const std::string&) {
          if (completion) completion(adopted);
          if (adopted) afterAdopted(true);
        });
      },
      [fallBack](const CloudError&) { fallBack(); });
}

}  // namespace Mirvel::Data
