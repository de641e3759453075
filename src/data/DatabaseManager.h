// DatabaseManager: owns the tour database of the running app: loads it from
// the local file or the built-in text, parses and links it, saves it (on a
// worker, the file replaced atomically), creates, moves and removes stations
// and scenes with their terms, deletes the local copy, re-imports the terms,
// sends the database to guided-tour peers, announces its replacement and
// warms the content caches with every object's asset before a tour.
//
// Owner: the composition root, as a plain object, no longer than its world.
// Thread rules: main thread only, with its world current (as in a frame);
// serialisation and file work run on the world's workers, and completions
// come back on the main thread in a later frame, each exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ContentWarmUpResult.h"
#include "data/DataRoot.h"
#include "data/GeoLocation.h"
#include "data/TourEnums.h"
#include "data/UploadDownloadHandlerStatus.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {
struct ProjectConfiguration;
}

namespace Mirvel::Data {

class CloudBackendHandler;
class DatabaseFileStore;
class IContentManager;
class IDeridiriManager;
class ILoginState;
class IMultipeerManager;
class SceneObjectCollection;

// The neighbours the manager calls. Each may be none (or gone): its part is
// then skipped (no current station is set, nothing is sent, no editor flag
// is set, nobody is signed in).
struct DatabaseManagerCollaborators {
  Engine::WeakPtr<IContentManager> contentManager;
  Engine::WeakPtr<IMultipeerManager> multipeerManager;
  Engine::WeakPtr<IDeridiriManager> deridiriManager;
  Engine::WeakPtr<ILoginState> loginState;
  // The cloud copies: transfers, and the popup of a failed upload (the
  // message term and the reason put in for "{reason}"). Without them
  // nothing is uploaded or downloaded (the caller hears so).
  Engine::WeakPtr<CloudBackendHandler> cloud;
  std::function<void(const std::string& messageTerm, const std::string& reason)> errorPopup;
  // The content editor's save after a login's copy arrived (for a guide or
  // creator: terms replaced, nothing sent); none: nothing is saved.
  std::function<void()> saveEditsAfterLoginDownload;
};

// What a load did.
enum class DatabaseLoadResult {
  Adopted,        // a text was parsed and became the database
  NothingToLoad,  // no file (or the file was ignored) and no built-in text
  ParseFailed,    // the text was no database ("Can't parse JSON:" logged); nothing changed
  ReadFailed,     // the file is there but could not be read (logged); nothing changed
  Superseded,     // asynchronous only: the database was replaced meanwhile; the text was not adopted
  Cancelled,      // asynchronous only: the manager was destroyed first
};

enum class DatabaseTextStatus {
  Success,
  NoDatabase,       // nothing has been loaded or reset yet; nothing was written
  SerializeFailed,  // `error` says why; nothing was written
  WriteFailed,      // `json` is the text; the file kept its previous content
  Superseded,       // the file was deleted after the save was asked for; `json` is the text, nothing written
};

struct DatabaseTextResult {
  DatabaseTextStatus status = DatabaseTextStatus::NoDatabase;
  std::string json;
  std::string error;
  bool Succeeded() const { return status == DatabaseTextStatus::Success; }
};

class DatabaseManager {
 public:
  using TextCallback = std::function<void(DatabaseTextResult)>;
  using LoadCallback = std::function<void(DatabaseLoadResult)>;

  static constexpr std::string_view databaseFileName = "varevedodosDatabase.json";

  explicit DatabaseManager(Engine::World& world, DatabaseManagerCollaborators collaborators = {});
  ~DatabaseManager();
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  void SetCollaborators(DatabaseManagerCollaborators collaborators);

  // The start-up load, called once by the composition root with the built-in
  // database text (none: the project has none). When the configuration
  // requires login the built-in text is dropped, the local file is loaded
  // unless the persona is Guest, and every later sign-in reloads the file (on
  // a worker) and resets a database that is not the signed-in user's (or,
  // unless the persona is Guest, one that did not come from the file); the
  // sign-ins come from the login state collaborator. Otherwise the
  // built-in text is loaded, and the local file in its place for Guide,
  // Creator and Traveller (also when the built-in text is missing, which is
  // logged as an error). With nothing loaded the database is reset.
  // Reads the file synchronously: it runs before the first frame, and the
  // app has no database to show until it is done.
  void LoadAtStartup(std::optional<std::string> builtInText);

  // Loads the local file (unless `ignorePersistentFile`), else the built-in
  // text, and adopts what parses. Reads the file synchronously on the main
  // thread: for start-up and for right after DeleteCurrentDatabase, when no
  // save is on its way; use LoadJsonFileAsync otherwise.
  DatabaseLoadResult LoadJsonFile(std::optional<std::string_view> builtInText, bool ignorePersistentFile);
  // The same with the file read on a worker, after every save asked for
  // before. The text is adopted on the main thread, unless the whole
  // database was replaced meanwhile (Superseded). `done` may be empty.
  void LoadJsonFileAsync(std::optional<std::string> builtInText, bool ignorePersistentFile, LoadCallback done);

  // The text read with the database rules, not yet linked (LoadFromParsedJSON
  // links it); null (with "Can't parse JSON:" and the reason logged as an
  // error) when it is no database.
  std::shared_ptr<DataRoot> ParseJSON(std::string_view json);
  // Makes `root` the database: links it by id, rebuilds the default tour
  // unless the configuration uses custom tours, raises OnDatabaseChanged.
  // Null changes nothing.
  void LoadFromParsedJSON(std::shared_ptr<DataRoot> root);

  // A snapshot of the database taken now, serialised on a worker; `done`
  // gets the text on the main thread in a later frame (empty: ignored).
  void GetCurrentDatabaseAsJsonAsync(TextCallback done);
  // Stamps the database (when `updateTimestamp`) and, while a user is signed
  // in, marks it as that user's; then serialises a snapshot and replaces the
  // local file on a worker, one save after another. "Saved JSON database"
  // or the error is logged; `done` gets the text in a later frame, also when
  // the write failed. A file that could not be read at the last load is kept
  // beside the database (".unreadable") before the first save replaces it.
  void SaveFile(bool updateTimestamp, TextCallback done = {});

  // The database; an empty root until something is loaded (see isLoaded).
  const std::shared_ptr<DataRoot>& GetVarevedodoData() const { return root_; }
  // The current root's lists, changed in place.
  std::vector<std::shared_ptr<SceneRecord>>& scenes() { return root_->scenes; }
  std::vector<std::shared_ptr<StationRecord>>& stations() { return root_->stations; }
  std::vector<std::shared_ptr<TourRecord>>& tours() { return root_->tours; }
  OrderedTextMap& projectSpecificFields() { return root_->projectSpecificFields; }
  // A database has been adopted (from a text, a copy or by a reset).
  bool isLoaded() const { return isLoaded_; }
  // The last load adopted the local file.
  bool isLoadedFromPersistent() const { return isLoadedFromPersistent_; }

  // The data folder of the world, and the database file in it.
  std::filesystem::path persistentDataPathCorrected() const;
  std::filesystem::path persistentFilePath() const;
  // The signed-in user's e-mail and "-", or the empty text.
  std::string LoginTermPrefix() const;

  // Empties the scene, station and tour lists; the other root members stay.
  void Clear();
  // One station and one scene in it at the configured map start, made
  // current; a timestamp older than any save; raises OnDatabaseChanged.
  void ResetToEmptyDatabase();
  // Replaces the tours by one active tour "001" of every station in order.
  void GenerateToursFromStations();

  // A new station with the next id, appended; with `createTerms` its title
  // term is added when it has no text. Raises OnStationCreated unless
  // `dontInvokeEvent`. None (with an error logged) when the ids are used up.
  std::shared_ptr<StationRecord> CreateStation(std::optional<GeoLocation> location = std::nullopt,
                                               bool createTerms = true, bool dontInvokeEvent = false);
  // A new active scene with the next id and its three term keys, in the
  // scene list only; raises OnSceneCreated.
  std::shared_ptr<SceneRecord> CreateScene(std::optional<GeoLocation> location = std::nullopt, bool createTerms = true);
  // Moves the scene into the station: out of every other station, appended
  // to this one, or kept in place when it is there already. A station that
  // is not in the database (or a null argument) is refused with a warning.
  // Arguments are taken by value: they may be elements of the lists changed.
  void AddSceneToStation(std::shared_ptr<SceneRecord> scene, std::shared_ptr<StationRecord> station);
  // Removes the record and those of its terms whose key starts with
  // LoginTermPrefix(); raises OnStationRemoved / OnSceneRemoved. Scenes and
  // tours that refer to it are left to the next link.
  void RemoveStation(std::shared_ptr<StationRecord> station);
  void RemoveScene(std::shared_ptr<SceneRecord> scene);

  void TriggerDatabaseChangedEvent() { OnDatabaseChanged.Raise(); }

  // Now on the world clock (or the given UTC moment, Unix milliseconds) in
  // the timestamp form "2024-03-05T14-07-09Z".
  std::string NowUTCFormatted(std::optional<std::int64_t> unixMillisUtc = std::nullopt) const;
  // The UTC moment (Unix milliseconds) of a timestamp; none when it is none.
  static std::optional<std::int64_t> FromUTCFormatted(std::string_view text);
  // Newer: `other` is newer than the database; Unknown without both timestamps.
  DatabaseVersion GetDatabaseVersionComparedToCurrent(const DataRoot* other) const;
  // The database's login is exactly `email`.
  bool BelongsToLogin(std::string_view email) const;
  // `root` bears the timestamp ResetToEmptyDatabase writes (a moment of the
  // first day of year 1, whatever the device's time zone): what is in it
  // comes from a deliberate reset, however little that is, not from a
  // broken or foreign text.
  static bool CarriesResetTimestamp(const DataRoot& root);

  // Deletes the local file, then (when `reload`) reloads the built-in text or
  // resets, and sends the database to the peers. A term import is asked for
  // whose end removes the login's terms: those starting with `loginName` and
  // "-" (default: the signed-in user), or, with no login, every "station"
  // and "scene" term of the tour; then `onTermsRemoved` runs (may be empty).
  void DeleteCurrentDatabase(bool reload, std::optional<std::string> loginName = std::nullopt,
                             std::function<void()> onTermsRemoved = {});
  // Re-imports the localization terms from the shared spreadsheet, one
  // import at a time per world (TermImportQueue); `callback` runs once when
  // this request's import has ended, whatever its outcome.
  void DownloadLocalizationTerms(std::function<void()> callback = {});
  // Reloads the local file (on a worker) and sends the database to the peers.
  void LoadDatabaseAndSyncWithPeers();

  // Cloud copies (DatabaseManagerCloud.cpp). A login names an account by its
  // e-mail; one that is not a usable e-mail (see
  // Platform::Cloud::IsUsableAccountEmail) names no cloud folder and no
  // cache file, and the operation fails with a clear reason.
  static constexpr std::string_view databaseCacheFolderName = "DatabaseCache";
  static constexpr int kMaxUploadRetries = 5;
  // Saves with a new timestamp, downloads the cloud copy as a timestamped
  // backup and uploads it beside it, then uploads the working copy; retried
  // up to 5 times, 1 s apart, then a popup. A first upload (no cloud copy
  // yet) uploads without a backup.
  void UploadDatabase(bool allowNotLoggedIn);
  // The signed-in user's cloud copy replaces the working copy (after it
  // parsed) and goes to the peers; on a failed download the cache copy
  // without login stands in. Exactly one of the callbacks runs (either may
  // be empty).
  void DownloadDatabase(std::function<void()> onSuccess, std::function<void(const std::string& error)> onFailure);
  // That login's cloud copy replaces the working copy (after it parsed); on
  // a failed download that login's cache copy (exact file name) stands in.
  // `completion` (may be empty) gets true or false once (false at once in
  // the two projects that load nothing without a login).
  void DownloadDatabaseFromLogin(const std::string& login, std::function<void(bool)> completion);
  // "guides/" + login + "/", "/" for an empty or blank login; a null login
  // means the signed-in user's (or "/"). None for a login that is no usable e-mail.
  std::optional<std::string> GetDatabaseRemotePath(const std::optional<std::string>& login) const;
  int UploadAttemptCount() const { return uploadAttemptCount_; }

  // Asks the content-source chain for the asset of every object of every
  // scene, one object at a time with at least one frame between two, so the
  // sources keep them for use without a network. Returns at once; the work
  // is a routine of the world's scheduler. A call while a warm-up runs joins
  // it. Each caller's onProgress gets values 0..1 while it runs and 1 at the
  // end; onComplete gets exactly one result: Complete when every asset was
  // fetched, else Partial or Failed with the objects that were not (by id
  // and path; a failure does not stop the warm-up, and the network is asked
  // once at the end), or Cancelled when the manager is destroyed first. The
  // end is logged; a failed end names the objects. Objects without an asset
  // path count as fetched. Without any objects both answer inside the call.
  // Either callback may be empty.
  using ContentWarmUpCallback = std::function<void(const ContentWarmUpResult&)>;
  void PredownloadAllContent(ContentWarmUpCallback onComplete, std::function<void(float)> onProgress);
  bool isDownloadingContent() const { return isDownloadingContent_; }

  // The whole database was replaced or reset.
  Engine::Event<> OnDatabaseChanged;
  Engine::Event<> OnStationCreated;
  Engine::Event<> OnSceneCreated;
  Engine::Event<> OnStationRemoved;
  Engine::Event<> OnSceneRemoved;
  // A scene's objects changed (raised by the records, for the whole world).
  Engine::Event<SceneRecord&, SceneObjectCollection&>& OnSceneObjectsChanged();

  Engine::WeakAnchor& Anchor() { return anchor_; }

 private:
  struct FileText;
  struct ContentWarmUp;

  DatabaseLoadResult FinishLoad(const FileText& file, std::optional<std::string_view> builtInText);
  void SendDatabaseToPeers();
  void FollowSignIns();
  void OnUserLogin();
  // Removes those of `keys` that start with LoginTermPrefix(), then refreshes
  // the lookup and sets the editor's flag.
  void RemoveRecordTerms(std::initializer_list<std::string> keys);
  void SetTermDataChanged();
  std::shared_ptr<General::ProjectConfiguration> Settings() const;
  // The warm-up's steps. Each may end the warm-up, whose callbacks may
  // destroy the manager: nothing touches `this` after them.
  static Engine::Routine RunContentWarmUp(Engine::WeakPtr<DatabaseManager> weak, std::shared_ptr<ContentWarmUp> run);
  void RequestWarmUpAsset(const std::shared_ptr<ContentWarmUp>& run, std::size_t index);
  void OnWarmUpAssetCompleted(const std::shared_ptr<ContentWarmUp>& run, bool requested);
  void OnWarmUpAssetFailed(const std::shared_ptr<ContentWarmUp>& run, UploadDownloadHandlerStatus status,
                           const UploadDownloadError& error);
  // Ends a warm-up whose every object has finished, with its outcome.
  void EndContentWarmUp(const ContentWarmUp& run);
  void BroadcastContentProgress(float value);
  // Answers every caller with `result` (the warm-up is idle before the
  // first one hears) and logs the end unless it was cancelled.
  void FinishContentWarmUp(const ContentWarmUpResult& result);

  // Cloud copies: reads the downloaded ".new" file, adopts it only when it
  // parses (then writes it over the working copy and into the cache), and
  // answers `done` with whether it did, with the reason when not.
  void AdoptDownloadedCopy(const std::string& cacheFileName, bool sendToPeers,
                           std::function<void(bool adopted, const std::string& reason)> done);
  void AdoptCacheCopy(const std::string& cacheFileName, bool sendToPeers,
                      std::function<void(bool adopted, const std::string& tried)> done);
  void ShowUploadFailure(const std::string& messageTerm, const std::string& reason);

  Engine::World& world_;
  int uploadAttemptCount_ = 0;
  DatabaseManagerCollaborators collaborators_;
  std::shared_ptr<DataRoot> root_;
  std::shared_ptr<DatabaseFileStore> file_;
  bool isLoaded_ = false;
  bool isLoadedFromPersistent_ = false;
  // The local file was there but could not be used at the last load; the
  // next save keeps it beside the database before replacing it.
  bool keepUnreadableFile_ = false;
  // Counts whole-database replacements, so a late asynchronous load can tell.
  std::uint64_t databaseRevision_ = 0;
  // What the start-up was given, for DeleteCurrentDatabase's reload.
  std::optional<std::string> databaseAsset_;
  bool followSignIns_ = false;
  Engine::EventToken loginSubscription_;
  // The content warm-up: its callers in call order, and its routine.
  bool isDownloadingContent_ = false;
  std::vector<ContentWarmUpCallback> contentCompleteCallbacks_;
  std::vector<std::function<void(float)>> contentProgressCallbacks_;
  Engine::ScheduleHandle contentWarmUpRoutine_;
  std::shared_ptr<ContentWarmUp> contentWarmUp_;  // the running one, for an answer when the manager goes first
  std::uint64_t contentWarmUpSerial_ = 0;  // counts warm-ups, so a nested start keeps its handle
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Data
