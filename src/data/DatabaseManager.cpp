/*
 * Keeps one tour database in memory as a DataRoot and moves it between the persistent file, a
 * built-in text, the editing calls and the peers. Both ways of loading meet in FinishLoad, which
 * parses on the main thread and passes the tree to LoadFromParsedJSON; callers that need a usable
 * database fall back on ResetToEmptyDatabase. Saves and background loads share the file store's
 * ordered queue and answer on the main queue. databaseRevision_ tells a late load that the
 * database was replaced meanwhile, and isLoaded_ must be set before text is saved or sent. The
 * content warm-up is separate: a routine requests the scene objects' assets one after another.
 */
#include "data/DatabaseManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "data/DatabaseFileStore.h"
#include "data/DatabaseJson.h"
#include "data/DatabaseTimestamp.h"
#include "data/IContentManager.h"
#include "data/IDeridiriManager.h"
#include "data/ILoginState.h"
#include "data/IMultipeerManager.h"
#include "data/Personas.h"
#include "data/RecordIds.h"
#include "data/SceneObjectEvents.h"
#include "data/SceneObjectRecord.h"
#include "data/TermImportQueue.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/LogFormat.h"
#include "frame/Logger.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data {

using General::Logger;
using Platform::Localization::LanguageSource;
using Platform::Localization::LocalizationManager;

// What a load learned about the persistent file, passed from the reading step to FinishLoad.
struct DatabaseManager::FileText {
  DatabaseFileStore::ReadResult read;
  // Tells "not looked at" from "missing": FinishLoad skips the read status when this is set, so
  // keepUnreadableFile_ stays untouched by a file nobody read.
  bool ignored = false;
};

// One warm-up: the objects counted when it began (it goes on with them when
// the database changes meanwhile) and the object in flight.
struct DatabaseManager::ContentWarmUp {
  // Shared pointers keep the records alive when the database they came from is replaced during the
  // warm-up.
  std::vector<std::shared_ptr<SceneObjectRecord>> objects;
  // The warm-up ends when this reaches objects.size(), so each object must add to it exactly once.
  std::size_t finished = 0;  // done or failed
  // Separates Partial from Failed at the end. An object without an asset path raises finished but
  // not this.
  std::size_t fetched = 0;   // delivered by a source
  std::vector<ContentWarmUpFailure> failures;
  std::size_t current = 0;  // the object in flight
  std::string path;         // its asset path, for the log lines
  // The routine waits on this flag. RequestWarmUpAsset clears it before each request, and both
  // answer handlers set it.
  bool objectFinished = false;

  // Leaves networkReachable at its default; EndContentWarmUp fills it in when something failed.
  ContentWarmUpResult Result(ContentWarmUpOutcome outcome) const {
    ContentWarmUpResult result;
    result.outcome = outcome;
    result.objectCount = objects.size();
    result.failedObjects = failures;
    return result;
  }
};

namespace {

void LogScenes(std::string_view line) { Logger::LogToUI(Logger::LogType::Scenes, line); }

// The cast also accepts classes derived from PersonaType, and yields false when there is no
// current persona.
template <class PersonaType>
bool CurrentPersonaIs() {
  return dynamic_cast<PersonaType*>(UserManager::CurrentPersona().get()) != nullptr;
}

// A text shorter than the prefix compares unequal, since substr stops at its end. An empty prefix
// matches every text, which RemoveRecordTerms relies on when nobody is logged in.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// An empty text counts as blank, because all_of holds for an empty range. The range from '\t' to
// '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// "station" or "scene" followed by three digits: the terms of a tour made
// without a login.
bool IsUnprefixedRecordTerm(std::string_view key) {
  // "station007.title" matches and "scene12.title" does not, as its third character after the word
  // is a dot. The word has to stand at the very start, so a key that begins with a login prefix is
  // left alone. The size check guarantees that three characters are there to test.
  for (std::string_view word : {std::string_view("station"), std::string_view("scene")}) {
    if (!StartsWith(key, word) || key.size() < word.size() + 3) continue;
    const std::string_view digits = key.substr(word.size(), 3);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

// A coordinate of the configuration: decimal degrees with "." whatever the
// device's culture, read as a single-precision number.
float ParseCoordinate(std::string_view text, std::string_view name) {
  // Trimming works on this view; `text` stays as configured so the warning can quote it unchanged.
  std::string_view trimmed = text;
  while (!trimmed.empty() && IsBlank(trimmed.substr(0, 1))) trimmed.remove_prefix(1);
  while (!trimmed.empty() && IsBlank(trimmed.substr(trimmed.size() - 1))) trimmed.remove_suffix(1);
  // std::from_chars takes a minus sign but no leading plus.
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // Comparing `end` with the end of the text rejects trailing characters, as in "48.1N", where
  // from_chars would stop after 48.1 and report success. The isfinite test is needed because
  // from_chars also reads "inf" and "nan".
  if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) {
    Engine::Log::Warning(
        "The configured " + std::string(name) + " \"" + std::string(text) +
        "\" is no number; the empty database starts at 0. Set it in decimal degrees, such as 48.137154");
    return 0.0f;
  }
  return value;
}

// Removes every term of the device's first source that belongs to `login`
// (its keys start with the login and "-"), or, for no login, every term of
// the tour made without one. Called when a deleted database's term import ends.
void RemoveLoginTerms(Engine::World& world, const Engine::WeakPtr<IDeridiriManager>& editor, const std::string& login) {
  if (LanguageSource* source = LocalizationManager::Of(world).FirstSource()) {
    const bool noLogin = IsBlank(login);
    // An e-mail never ends in "-"; a term prefix always does.
    const std::string prefix = noLogin || login.back() == '-' ? login : login + "-";
    // Keys are gathered first and removed in a second pass, so the source is not changed while its
    // keys are being walked.
    std::vector<std::string> doomed;
    for (const std::string& key : source->TermKeys())
      if (noLogin ? IsUnprefixedRecordTerm(key) : StartsWith(key, prefix)) doomed.push_back(key);
    for (const std::string& key : doomed) source->RemoveTerm(key);
    source->UpdateDictionary(/*force=*/true);
  }
  // The editor is held weakly because this runs after a term import, by which time it may be gone.
  // It is told even when there was no source to remove terms from.
  if (IDeridiriManager* e = editor.Get()) e->SetTermDataChanged(true);
}

// Any network the device reports counts; whether the internet beyond it
// answers is not asked. Without one the warning goes to the console.
bool TestNetworkConnectivity(Engine::World& world) {
  // A missing reachability service is treated like no network.
  const auto reachability = Platform::Net::NetServices::Of(world).Reachability();
  if (reachability && reachability->Current() != Platform::Net::NetworkReachability::NotReachable) return true;
  Engine::Log::Warning("Network is not reachable");
  return false;
}

// A tour may hold hundreds of objects; the log line names the first ones,
// the result all of them.
constexpr std::size_t kFailedObjectsNamedInLog = 10;

// With 12 failures among 40 objects the line reads "Download of 12 of 40 assets failed:", then ten
// paths with their object ids in brackets where known, then "and 2 more".
std::string FailedWarmUpLine(const ContentWarmUpResult& result) {
  std::string names;
  const std::size_t named = std::min(result.failedObjects.size(), kFailedObjectsNamedInLog);
  for (std::size_t i = 0; i < named; ++i) {
    const ContentWarmUpFailure& failure = result.failedObjects[i];
    if (i > 0) names += ", ";
    names += failure.path;
    if (!failure.objectID.empty()) names += " (" + failure.objectID + ")";
  }
  if (result.failedObjects.size() > named)
    names += " and " + std::to_string(result.failedObjects.size() - named) + " more";
  return General::FormatLogText(
      "Download of {0} of {1} assets failed: {2}",
      {static_cast<std::uint64_t>(result.failedObjects.size()), static_cast<std::uint64_t>(result.objectCount), names});
}

}  // namespace

// root_ starts as an empty root and LoadFromParsedJSON refuses null, so the other methods use it
// without a check. The file store is shared because work queued on it may still run after the
// manager is gone.
DatabaseManager::DatabaseManager(Engine::World& world, DatabaseManagerCollaborators collaborators)
    : world_(world),
      collaborators_(std::move(collaborators)),
      root_(std::make_shared<DataRoot>()),
      file_(std::make_shared<DatabaseFileStore>(world.DataFolder() / databaseFileName, world.Workers())) {}

// The anchor goes first, so that callbacks called further down already find the manager gone
// through their weak pointers. The progress callbacks are dropped before finishing, since
// FinishContentWarmUp would otherwise report 1.0 for a warm-up that was cancelled.
DatabaseManager::~DatabaseManager() {
  anchor_.Invalidate();
  loginSubscription_.Remove();
  // The routine and the requests die with the anchor; the warm-up's callers
  // still get their one answer.
  (void)world_.GetScheduler().Abort(contentWarmUpRoutine_);
  if (isDownloadingContent_) {
    contentProgressCallbacks_.clear();
    FinishContentWarmUp(contentWarmUp_ ? contentWarmUp_->Result(ContentWarmUpOutcome::Cancelled)
                                       : ContentWarmUpResult{ContentWarmUpOutcome::Cancelled});
  }
}

// The login subscription belongs to the previous login state, so it has to be moved to the new
// one. That is done only once LoadAtStartup has chosen to follow sign-ins.
void DatabaseManager::SetCollaborators(DatabaseManagerCollaborators collaborators) {
  collaborators_ = std::move(collaborators);
  if (followSignIns_) FollowSignIns();
}

// Gives a usable configuration at any time. It is asked for anew at each use instead of being
// kept, so a configuration published later takes effect from the next call.
std::shared_ptr<General::ProjectConfiguration> DatabaseManager::Settings() const {
  if (auto settings = world_.Service<General::ActiveProjectConfiguration>().Get()) return settings;
  // Before the composition root publishes one: the record's defaults.
  static const auto defaults = std::make_shared<General::ProjectConfiguration>();
  return defaults;
}

std::filesystem::path DatabaseManager::persistentDataPathCorrected() const { return world_.DataFolder(); }

std::filesystem::path DatabaseManager::persistentFilePath() const { return file_->Path(); }

// Empty when nobody is logged in or the login has no e-mail. Record terms then begin directly with
// "station" or "scene", the form IsUnprefixedRecordTerm looks for.
std::string DatabaseManager::LoginTermPrefix() const {
  const ILoginState* login = collaborators_.loginState.Get();
  if (!login || !login->IsLoggedIn()) return {};
  const std::string email = login->LoggedInEmail();
  return email.empty() ? std::string() : email + "-";
}

// The event belongs to a service of the world, so it is not tied to the lifetime of this manager.
Engine::Event<SceneRecord&, SceneObjectCollection&>& DatabaseManager::OnSceneObjectsChanged() {
  return world_.Service<SceneObjectEvents>().OnSceneObjectsChanged;
}

// Loading ---------------------------------------------------------------

void DatabaseManager::LoadAtStartup(std::optional<std::string> builtInText) {
  // Ends with a database in memory in either mode: whatever result other than Adopted comes back,
  // the empty one is built. That reset leaves keepUnreadableFile_ alone, so after a failed read or
  // parse the next save still asks for the old file to be kept.
  DatabaseLoadResult loaded = DatabaseLoadResult::NothingToLoad;
  if (Settings()->requireLogin) {
    // Each login has its own database; a built-in tour belongs to nobody.
    databaseAsset_.reset();
    // A guest loads nothing here and therefore starts with the empty database.
    if (!CurrentPersonaIs<Guest>()) loaded = LoadJsonFile(std::nullopt, /*ignorePersistentFile=*/false);
    followSignIns_ = true;
    FollowSignIns();
  } else {
    databaseAsset_ = std::move(builtInText);
    // Other personas get the built-in text only; the local file is then ignored even if it exists.
    const bool mayUseLocalFile =
        CurrentPersonaIs<Guide>() || CurrentPersonaIs<Creator>() || CurrentPersonaIs<Traveller>();
    if (!databaseAsset_) LogScenes("Error: No default database asset reference specified!");
    // Without a built-in text the local file is still read for those who may
    // use it, so a saved tour is not replaced by an empty one.
    if (databaseAsset_ || mayUseLocalFile)
      loaded = LoadJsonFile(databaseAsset_ ? std::optional<std::string_view>(*databaseAsset_) : std::nullopt,
                            /*ignorePersistentFile=*/!mayUseLocalFile);
  }
  if (loaded != DatabaseLoadResult::Adopted) ResetToEmptyDatabase();
}

void DatabaseManager::FollowSignIns() {
  // Dropping the previous subscription first keeps a repeated call from loading twice for one
  // sign-in. The handler captures a plain `this`, which holds because the destructor removes the
  // subscription.
  loginSubscription_.Remove();
  if (ILoginState* login = collaborators_.loginState.Get())
    loginSubscription_ = login->OnUserLogin().Subscribe([this] { OnUserLogin(); });
}

void DatabaseManager::OnUserLogin() {
  const ILoginState* login = collaborators_.loginState.Get();
  if (!login || !login->IsLoggedIn()) return;
  // The e-mail is captured now, so the answer is judged against the login that asked for the load
  // and not against whoever is signed in when it arrives.
  LoadJsonFileAsync(
      std::nullopt, /*ignorePersistentFile=*/false,
      [weak = Engine::MakeWeak(this), email = login->LoggedInEmail()](DatabaseLoadResult result) {
        DatabaseManager* self = weak.Get();
        // Whoever replaced the database meanwhile chose it for this sign-in.
        if (!self || result == DatabaseLoadResult::Superseded) return;
        // The result alone does not decide. After a failed load the previous database is still in
        // memory: it is replaced if it carries another login or none, and also if it did not come
        // from the file, unless the persona is a guest. A failed load thus leaves the same login's
        // database from the file in place.
        if (!self->BelongsToLogin(email) || (!self->isLoadedFromPersistent_ && !CurrentPersonaIs<Guest>()))
          self->ResetToEmptyDatabase();
      });
}

// The blocking variant: it reads the file on the calling thread and has the outcome ready on
// return. The built-in text is used only when the file yields no text.
DatabaseLoadResult DatabaseManager::LoadJsonFile(std::optional<std::string_view> builtInText,
                                                 bool ignorePersistentFile) {
  FileText file;
  file.ignored = ignorePersistentFile;
  if (!ignorePersistentFile) file.read = file_->Read();
  return FinishLoad(file, builtInText);
}

void DatabaseManager::LoadJsonFileAsync(std::optional<std::string> builtInText, bool ignorePersistentFile,
                                        LoadCallback done) {
  // Taken out here because the worker must not touch the manager, which may be destroyed while the
  // read is waiting. The manager is reached again only on the main queue, through the weak
  // pointer.
  Engine::MainThreadQueue* mainQueue = &world_.MainQueue();
  // Going through the same ordered queue as SaveFile puts this read behind the saves asked for
  // earlier. The revision is noted at the moment of asking, not when the read starts.
  file_->PostInOrder([file = file_, mainQueue, ignorePersistentFile, revision = databaseRevision_,
                      weak = Engine::MakeWeak(this), builtInText = std::move(builtInText),
                      done = std::move(done)]() mutable {
    FileText text;
    text.ignored = ignorePersistentFile;
    if (!ignorePersistentFile) text.read = file->Read();
    mainQueue->Post([text = std::move(text), revision, weak, builtInText = std::move(builtInText),
                     done = std::move(done)]() mutable {
      // Stays Cancelled if the manager is gone by now; `done` is called in that case too.
      DatabaseLoadResult result = DatabaseLoadResult::Cancelled;
      if (DatabaseManager* self = weak.Get()) {
        // Say the load was asked for at revision 4 and a reset made it 5 meanwhile: the text is
        // dropped unparsed and the answer is Superseded, so a late file cannot overwrite the newer
        // database.
        result =
            self->databaseRevision_ != revision
                ? DatabaseLoadResult::Superseded
                : self->FinishLoad(text, builtInText ? std::optional<std::string_view>(*builtInText) : std::nullopt);
      }
      if (done) done(result);
    });
  });
}

// Where both kinds of load come together. It also maintains keepUnreadableFile_, which makes the
// next save ask for the present file to be kept: set when the file could not be read or parsed,
// cleared when it is missing or was parsed. On failure root_ is left as it was.
DatabaseLoadResult DatabaseManager::FinishLoad(const FileText& file, std::optional<std::string_view> builtInText) {
  std::string_view text;
  bool fromFile = false;
  if (!file.ignored) {
    switch (file.read.status) {
      case DatabaseFileStore::ReadStatus::Found:
        LogScenes("Loading Database from persistent storage.");
        text = file.read.text;
        fromFile = true;
        break;
      case DatabaseFileStore::ReadStatus::Missing:
        LogScenes("No Database found in persistent storage.");
        keepUnreadableFile_ = false;
        break;
      case DatabaseFileStore::ReadStatus::Unreadable:
        // Treated like a text that does not parse: the file stays as it is.
        Engine::Log::Error("Can't read the persistent JSON database: " + file.read.error);
        keepUnreadableFile_ = true;
        // Returns without trying the built-in text, unlike the case of a missing file.
        return DatabaseLoadResult::ReadFailed;
    }
  }
  // Reached with no text when the file was ignored, is missing, or was found empty.
  if (text.empty() && builtInText) {
    LogScenes("Loading Database from Assets.");
    text = *builtInText;
    fromFile = false;
  }
  if (text.empty()) return DatabaseLoadResult::NothingToLoad;
  std::shared_ptr<DataRoot> root = ParseJSON(text);
  if (!root) {
    // A built-in text that does not parse says nothing about the file, so the flag changes only
    // for a text that came from it.
    if (fromFile) keepUnreadableFile_ = true;
    return DatabaseLoadResult::ParseFailed;
  }
  if (fromFile) keepUnreadableFile_ = false;
  // Set before the database is adopted, because listeners of OnDatabaseChanged may ask where it
  // came from.
  isLoadedFromPersistent_ = fromFile;
  LoadFromParsedJSON(std::move(root));
  return DatabaseLoadResult::Adopted;
}

std::shared_ptr<DataRoot> DatabaseManager::ParseJSON(std::string_view json) {
  DatabaseReadOptions options;
  // Linking is left to LoadFromParsedJSON, which does it after taking over the root.
  options.linkByIds = false;
  DatabaseParseResult parsed = DatabaseJson::Parse(json, options);
  if (!parsed.Succeeded()) {
    Engine::Log::Error("Can't parse JSON:" + parsed.message);
    return nullptr;
  }
  return std::move(parsed.root);
}

void DatabaseManager::LoadFromParsedJSON(std::shared_ptr<DataRoot> root) {
  if (!root) return;
  // The order matters: records are linked by id before the generated tour takes over the station
  // list, and the flag and the revision are up to date before listeners are told. A null root
  // returns above and keeps the current database.
  root_ = std::move(root);
  root_->LinkByIds();
  if (!Settings()->useCustomTours) GenerateToursFromStations();
  isLoaded_ = true;
  // Counts replacements of the whole database. Edits such as CreateStation leave it alone, so they
  // do not make a pending load Superseded.
  ++databaseRevision_;
  OnDatabaseChanged.Raise();
}

void DatabaseManager::GenerateToursFromStations() {
  // Replaces all tours by a single active one that holds every station in database order. The tour
  // shares the station records but has its own copy of the list, so a station added later appears
  // in it after the next call.
  auto tour = std::make_shared<TourRecord>();
  tour->tourID = std::string(kDefaultTourId);
  tour->active = true;
  tour->stations = root_->stations;
  root_->tours.clear();
  root_->tours.push_back(std::move(tour));
}

// Saving ----------------------------------------------------------------

void DatabaseManager::GetCurrentDatabaseAsJsonAsync(TextCallback done) {
  if (!isLoaded_) {
    // An empty root is no database to hand on; report it like any answer, later.
    world_.MainQueue().Post([done = std::move(done)] {
      if (done) done({DatabaseTextStatus::NoDatabase, {}, "no database is loaded yet; load or reset one first"});
    });
    return;
  }
  // The snapshot is taken here, before the work is posted, so the worker does not read root_ while
  // the main thread goes on editing. An exception from writing becomes a SerializeFailed answer.
  // Nothing here needs the manager, so the caller is answered even if it is destroyed meanwhile.
  world_.PostWork(
      [snapshot = DatabaseSnapshot::Take(*root_)] {
        DatabaseTextResult result;
        try {
          result.json = DatabaseJson::Serialize(snapshot);
          result.status = DatabaseTextStatus::Success;
        } catch (const std::exception& e) {
          result.status = DatabaseTextStatus::SerializeFailed;
          result.error = std::string("the database could not be written as text: ") + e.what();
        }
        return result;
      },
      [done = std::move(done)](DatabaseTextResult result) mutable {
        if (done) done(std::move(result));
      });
}

void DatabaseManager::SaveFile(bool updateTimestamp, TextCallback done) {
  if (!isLoaded_) {
    // Writing the empty root would replace a saved database with nothing.
    Engine::Log::Error("Can't save to persistent JSON database path: no database is loaded yet");
    world_.MainQueue().Post([done = std::move(done)] {
      if (done) done({DatabaseTextStatus::NoDatabase, {}, "no database is loaded yet; load or reset one first"});
    });
    return;
  }
  // Timestamp and login are written into the root before the snapshot is taken, so they are part
  // of the saved text and of the database in memory. Without a login the one already stored stays.
  if (updateTimestamp) root_->timestamp = NowUTCFormatted();
  if (const ILoginState* login = collaborators_.loginState.Get(); login && login->IsLoggedIn())
    root_->login = login->LoggedInEmail();

  // This save takes over the duty to keep the unreadable file, so a second save queued right
  // behind it does not ask for that again. The main thread sets the flag back if the save fails.
  const bool keepUnreadable = std::exchange(keepUnreadableFile_, false);
  Engine::MainThreadQueue* mainQueue = &world_.MainQueue();
  // The generation is noted at the time of asking. If the file is deleted before the worker gets
  // here, Write can tell and answers Superseded instead of bringing the deleted database back.
  file_->PostInOrder([file = file_, snapshot = DatabaseSnapshot::Take(*root_), generation = file_->Generation(),
                      keepUnreadable, mainQueue, weak = Engine::MakeWeak(this), done = std::move(done)]() mutable {
    DatabaseTextResult result;
    DatabaseFileStore::WriteResult written;
    try {
      result.json = DatabaseJson::Serialize(snapshot);
      written = file->Write(result.json, generation, keepUnreadable);
      result.status = written.status == DatabaseFileStore::WriteStatus::Written      ? DatabaseTextStatus::Success
                      : written.status == DatabaseFileStore::WriteStatus::Superseded ? DatabaseTextStatus::Superseded
                                                                                     : DatabaseTextStatus::WriteFailed;
      result.error = written.error;
    } catch (const std::exception& e) {
      // Text that was never offered to the file is not handed on with an error.
      result.json.clear();
      result.status = DatabaseTextStatus::SerializeFailed;
      result.error = std::string("the database could not be written as text: ") + e.what();
    }
    // Logging and the flag belong to the main thread. The manager is needed only to restore the
    // flag, so `done` gets its answer even when the manager is gone.
    mainQueue->Post([result = std::move(result), keptCopy = written.keptCopy, keepUnreadable, weak,
                     done = std::move(done)]() mutable {
      if (!keptCopy.empty()) Engine::Log::Warning("Kept the unreadable database as " + keptCopy.string());
      switch (result.status) {
        case DatabaseTextStatus::Success: LogScenes("Saved JSON database"); break;
        case DatabaseTextStatus::Superseded:
          Engine::Log::Warning("The database was not saved: its file was deleted after the save was asked for");
          break;
        default:
          Engine::Log::Error("Can't save to persistent JSON database path: " + result.error);
          // The unreadable file is still there; the next save tries again to keep it.
          if (DatabaseManager* self = weak.Get(); self && keepUnreadable) self->keepUnreadableFile_ = true;
          break;
      }
      if (done) done(std::move(result));
    });
  });
}

// Editing ---------------------------------------------------------------

void DatabaseManager::Clear() {
  // Empties the lists within the same root; timestamp and login stay, and no event is raised.
  root_->scenes.clear();
  root_->stations.clear();
  root_->tours.clear();
}

// Builds a database with one station and one scene in it. Clear comes first, so both get number 1
// and station creation cannot run into the id limit. No terms are created for these placeholders.
// The creation events are raised along the way, before OnDatabaseChanged.
void DatabaseManager::ResetToEmptyDatabase() {
  Clear();
  const auto settings = Settings();
  const GeoLocation start(ParseCoordinate(settings->mapStartingLat, "mapStartingLat"),
                          ParseCoordinate(settings->mapStartingLon, "mapStartingLon"));
  std::shared_ptr<StationRecord> station = CreateStation(start, /*createTerms=*/false, /*dontInvokeEvent=*/false);
  std::shared_ptr<SceneRecord> scene = CreateScene(start, /*createTerms=*/false);
  AddSceneToStation(scene, station);
  // Done before OnDatabaseChanged, so its listeners find the new station and scene as the current
  // ones and not records of the old database.
  if (IContentManager* content = collaborators_.contentManager.Get()) {
    content->AssignCurrentStation(station);
    content->AssignCurrentScene(scene);
  }
  // The earliest moment taken as local time, so that any saved copy is newer.
  const std::int64_t offsetMillis = static_cast<std::int64_t>(world_.GetClock().UtcOffsetMinutes()) * 60000;
  // With an offset of -300 minutes, offsetMillis is -18000000 and the timestamp lies five hours
  // after the earliest moment. With +120 minutes the result would fall before the earliest moment,
  // so max keeps it exactly there.
  root_->timestamp = NowUTCFormatted(
      std::max(DatabaseTimestamp::kEarliestUnixMillis, DatabaseTimestamp::kEarliestUnixMillis - offsetMillis));
  isLoaded_ = true;
  isLoadedFromPersistent_ = false;
  ++databaseRevision_;
  OnDatabaseChanged.Raise();
}

void DatabaseManager::SetTermDataChanged() {
  if (IDeridiriManager* editor = collaborators_.deridiriManager.Get()) editor->SetTermDataChanged(true);
}

// The new id is one above the highest in use, and gaps are not filled: 1, 2 and 7 give 8. The
// first station gets 1. Returns null when the highest id is already the largest 32-bit number, so
// callers have to expect that.
std::shared_ptr<StationRecord> DatabaseManager::CreateStation(std::optional<GeoLocation> location, bool createTerms,
                                                              bool dontInvokeEvent) {
  // Held in 64 bits, so that adding one stays clear of 32-bit overflow.
  std::int64_t highest = 0;
  for (const auto& s : root_->stations)
    if (s) highest = std::max<std::int64_t>(highest, s->stationIDInt);
  if (highest >= std::numeric_limits<std::int32_t>::max()) {
    Engine::Log::Error("Can't create a station: the highest station id is " + std::to_string(highest) +
                       "; renumber the stations below it first");
    return nullptr;
  }
  auto station = std::make_shared<StationRecord>();
  if (location) {
    station->latitude = location->latitude;
    station->longitude = location->longitude;
  }
  station->stationIDInt = static_cast<std::int32_t>(highest + 1);
  station->stationID = FormatRecordId(station->stationIDInt);

  const std::string titleKey = LoginTermPrefix() + "station" + station->stationID + ".title";
  LocalizationManager& localization = LocalizationManager::Of(world_);
  // A key that already has a translation is left as it is, so existing text is not replaced.
  if (createTerms && localization.GetTranslationOrEmpty(titleKey).empty()) {
    if (LanguageSource* source = localization.FirstSource()) {
      source->AddTerm(titleKey);
      source->UpdateDictionary(/*force=*/false);
    }
    SetTermDataChanged();
  }
  // The record is in the database before the event, so listeners can find it there.
  root_->stations.push_back(station);
  LogScenes("Created new varevedodo station record");
  if (!dontInvokeEvent) OnStationCreated.Raise();
  return station;
}

std::shared_ptr<SceneRecord> DatabaseManager::CreateScene(std::optional<GeoLocation> location, bool createTerms) {
  // Scene ids are text, so their number has to be read back: "007" loses its zeros and counts as
  // 7. Ids that give no number are passed over; with "007" as the highest the new scene gets
  // number 8.
  std::int64_t highest = 0;
  for (const auto& s : root_->scenes) {
    if (!s) continue;
    std::string_view id = s->sceneID;
    while (!id.empty() && id.front() == '0') id.remove_prefix(1);
    if (const std::optional<std::int32_t> number = ParseRecordNumber(id))
      highest = std::max<std::int64_t>(highest, *number);
  }
  auto scene = std::make_shared<SceneRecord>();
  if (location) {
    scene->latitude = location->latitude;
    scene->longitude = location->longitude;
  }
  scene->sceneID = FormatRecordId(highest + 1);
  scene->active = true;
  // The three keys are stored in the record even when no terms are created; createTerms decides
  // only whether the language source gets entries for them.
  const std::string stem = LoginTermPrefix() + "scene" + scene->sceneID;
  scene->titleTerm = stem + ".title";
  scene->descriptionTerm = stem + ".description";
  scene->locationTerm = stem + ".location";
  if (createTerms) {
    LocalizationManager& localization = LocalizationManager::Of(world_);
    LanguageSource* source = localization.FirstSource();
    // Each key is tested by itself, so a title that is already translated does not stop a missing
    // description from being added.
    for (const NullableText* key : {&scene->titleTerm, &scene->descriptionTerm, &scene->locationTerm})
      if (source && localization.GetTranslationOrEmpty(*key).empty()) source->AddTerm(*key);
    if (source) source->UpdateDictionary(/*force=*/false);
    SetTermDataChanged();
  }
  scene->showSceneDistance = Settings()->defaultShowSceneDistance;
  root_->scenes.push_back(scene);
  LogScenes("Created new varevedodo scene record");
  OnSceneCreated.Raise();
  return scene;
}

// Moves a scene: it leaves the other stations' lists and ends up in the target's. Records are
// matched by id, not by pointer, so a copy of a scene or station works as well. The scene is not
// added to root_->scenes.
void DatabaseManager::AddSceneToStation(std::shared_ptr<SceneRecord> scene, std::shared_ptr<StationRecord> station) {
  if (!scene || !station) {
    Engine::Log::Warning("AddSceneToStation needs a scene and a station; nothing was moved");
    return;
  }
  auto& allStations = root_->stations;
  const bool targetInDatabase = std::any_of(allStations.begin(), allStations.end(),
                                            [&](const auto& s) { return s && s->stationID == station->stationID; });
  if (!targetInDatabase) {
    // Moving on would take the scene out of every station and put it nowhere.
    Engine::Log::Warning("AddSceneToStation: station " + station->stationID +
                         " is not in the database; add it (CreateStation) before moving scenes into it");
    return;
  }
  for (const auto& s : allStations) {
    if (!s) continue;
    auto& list = s->scenes;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& e) { return e && e->sceneID == scene->sceneID; });
    // Remembers the place within this one station, so replacing a scene keeps its order: in A, B,
    // C a new record for B is erased at 1 and put back at 1. A scene that comes from another
    // station has no position in the target and goes to the end.
    std::optional<std::size_t> position;
    if (found != list.end()) {
      position = static_cast<std::size_t>(found - list.begin());
      list.erase(found);
    }
    if (s->stationID != station->stationID) continue;
    // One entry with the id is erased above, so an equal record further back may still be in the
    // list; in that case nothing is inserted.
    const bool holdsIt = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e && *e == *scene; });
    if (!holdsIt) list.insert(position ? list.begin() + static_cast<std::ptrdiff_t>(*position) : list.end(), scene);
  }
  // The generated tour holds a list of its own, so it is built again after the move. Custom tours
  // are left as they are.
  if (!Settings()->useCustomTours) GenerateToursFromStations();
}

void DatabaseManager::RemoveRecordTerms(std::initializer_list<std::string> keys) {
  // Keys start with the login prefix; a key that merely contains a login
  // (another e-mail ending the same way) belongs to someone else.
  const std::string prefix = LoginTermPrefix();
  // Without a login the prefix is empty and each non-empty key passes the test.
  if (LanguageSource* source = LocalizationManager::Of(world_).FirstSource()) {
    for (const std::string& key : keys)
      if (!key.empty() && StartsWith(key, prefix)) source->RemoveTerm(key);
    source->UpdateDictionary(/*force=*/false);
  }
  SetTermDataChanged();
}

// Looks for an equal record, not merely the same id. The terms are removed and the event raised
// even if the list held no match. Because the pointer is taken by value, the record lives on after
// the erase and its terms can still be read.
void DatabaseManager::RemoveStation(std::shared_ptr<StationRecord> station) {
  if (!station) return;
  auto& list = root_->stations;
  if (auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s && *s == *station; });
      it != list.end())
    list.erase(it);
  RemoveRecordTerms({station->titleTerm, station->noARTextTerm});
  OnStationRemoved.Raise();
}

// Matches by id alone, so a changed copy of the scene also removes the stored one. As with
// stations, terms and event follow whether or not it was found.
void DatabaseManager::RemoveScene(std::shared_ptr<SceneRecord> scene) {
  if (!scene) return;
  auto& list = root_->scenes;
  if (auto it =
          std::find_if(list.begin(), list.end(), [&](const auto& s) { return s && s->sceneID == scene->sceneID; });
      it != list.end())
    list.erase(it);
  RemoveRecordTerms({scene->titleTerm, scene->descriptionTerm, scene->locationTerm});
  OnSceneRemoved.Raise();
}

// Timestamps and logins ---------------------------------------------------

std::string DatabaseManager::NowUTCFormatted(std::optional<std::int64_t> unixMillisUtc) const {
  return DatabaseTimestamp::Format(unixMillisUtc.value_or(world_.GetClock().UnixMillisNow()));
}

std::optional<std::int64_t> DatabaseManager::FromUTCFormatted(std::string_view text) {
  return DatabaseTimestamp::Parse(text);
}

// The answer describes `other`: if this database is from 10:00 and the other from 11:00, the
// result is Newer. Without a timestamp on both sides it is Unknown, which callers must not take
// for Same.
DatabaseVersion DatabaseManager::GetDatabaseVersionComparedToCurrent(const DataRoot* other) const {
  if (!other || !other->timestamp || !root_->timestamp) return DatabaseVersion::Unknown;
  const std::optional<std::int64_t> current = FromUTCFormatted(*root_->timestamp);
  const std::optional<std::int64_t> theirs = FromUTCFormatted(*other->timestamp);
  // A timestamp that names no moment cannot be ordered.
  if (!current || !theirs) return DatabaseVersion::Unknown;
  if (*current < *theirs) return DatabaseVersion::Newer;
  return *current == *theirs ? DatabaseVersion::Same : DatabaseVersion::Older;
}

// An exact comparison, including case. A database without a stored login belongs to nobody, not
// even to an empty e-mail.
bool DatabaseManager::BelongsToLogin(std::string_view email) const { return root_->login && *root_->login == email; }

// Recognises the timestamp ResetToEmptyDatabase writes. That lies at the earliest moment or, west
// of UTC, later by the offset, such as 18000000 ms for five hours. A window of one day (86400000
// ms) covers these offsets without knowing which one the writing device had.
bool DatabaseManager::CarriesResetTimestamp(const DataRoot& root) {
  if (!root.timestamp) return false;
  const std::optional<std::int64_t> at = FromUTCFormatted(*root.timestamp);
  constexpr std::int64_t kDayMillis = 24LL * 60 * 60 * 1000;
  return at && *at >= DatabaseTimestamp::kEarliestUnixMillis && *at < DatabaseTimestamp::kEarliestUnixMillis + kDayMillis;
}

// Deleting, terms and peers -----------------------------------------------

void DatabaseManager::DeleteCurrentDatabase(bool reload, std::optional<std::string> loginName,
                                            std::function<void()> onTermsRemoved) {
  // A failed delete is logged and the rest still runs. The delete does not wait in the queue:
  // saves asked for earlier but not yet written carry an older generation and end as Superseded.
  if (const std::string error = file_->Delete(); !error.empty())
    Engine::Log::Error("Can't delete the persistent JSON database: " + error);
  keepUnreadableFile_ = false;

  // Whose terms go is fixed now: a sign-out before the import ends must not
  // turn this into the removal of the tour made without a login.
  DownloadLocalizationTerms([world = &world_, editor = collaborators_.deridiriManager,
                             login = loginName.value_or(LoginTermPrefix()),
                             onTermsRemoved = std::move(onTermsRemoved)] {
    // Captures the world and a weak editor instead of the manager, so the terms are removed even
    // if the manager is destroyed before the import ends. The login may come with or without the
    // final "-"; RemoveLoginTerms accepts both.
    RemoveLoginTerms(*world, editor, login);
    if (onTermsRemoved) onTermsRemoved();
  });

  if (reload) {
    DatabaseLoadResult loaded = DatabaseLoadResult::NothingToLoad;
    // When a login is required and there is no built-in text, the file just deleted was the only
    // source, so the load is skipped and the reset follows.
    if (!(Settings()->requireLogin && !databaseAsset_))
      loaded = LoadJsonFile(databaseAsset_ ? std::optional<std::string_view>(*databaseAsset_) : std::nullopt,
                            /*ignorePersistentFile=*/false);
    // Keeping the deleted database in memory would write it back at the next save.
    if (loaded != DatabaseLoadResult::Adopted) ResetToEmptyDatabase();
  }
  // Sent with or without a reload; without one, the peers get the database still held in memory.
  SendDatabaseToPeers();
}

void DatabaseManager::DownloadLocalizationTerms(std::function<void()> callback) {
  TermImportQueue::Of(world_).Request(world_, collaborators_.deridiriManager, std::move(callback));
}

void DatabaseManager::LoadDatabaseAndSyncWithPeers() {
  // The load result is ignored on purpose: peers are sent whatever database is in memory
  // afterwards, be it from the file or the one held before.
  LoadJsonFileAsync(std::nullopt, /*ignorePersistentFile=*/false, [weak = Engine::MakeWeak(this)](DatabaseLoadResult) {
    if (DatabaseManager* self = weak.Get()) self->SendDatabaseToPeers();
  });
}

void DatabaseManager::SendDatabaseToPeers() {
  // The peers' manager is held weakly and looked up when the text is ready, so this needs neither
  // it nor the database manager to live that long.
  GetCurrentDatabaseAsJsonAsync([peers = collaborators_.multipeerManager](DatabaseTextResult result) {
    if (!result.Succeeded()) {
      Engine::Log::Error("Can't send the database to the peers: " + result.error);
      return;
    }
    // This device already holds the database, hence dontRunOnSelf.
    if (IMultipeerManager* multipeer = peers.Get())
      multipeer->SendSyncedCommand(TourCommandType::setDatabase, TourCommandParam{std::move(result.json)},
                                   /*delaySeconds=*/0.0f, /*dontRunOnSelf=*/true, /*toPeer=*/"",
                                   /*sendReliably=*/true);
  });
}

// Content warm-up -----------------------------------------------------------

void DatabaseManager::PredownloadAllContent(ContentWarmUpCallback onComplete, std::function<void(float)> onProgress) {
  // Both callbacks are stored even if empty; they are tested when called. A caller who joins a
  // running warm-up hears progress from then on and gets the same final result as the first.
  contentCompleteCallbacks_.push_back(std::move(onComplete));
  contentProgressCallbacks_.push_back(std::move(onProgress));
  if (isDownloadingContent_) return;  // the running warm-up answers this caller too

  isDownloadingContent_ = true;
  auto run = std::make_shared<ContentWarmUp>();
  for (const auto& scene : root_->scenes)
    if (scene)
      for (const auto& object : scene->objects) run->objects.push_back(object);
  // Nothing to fetch is a success. The callbacks then run inside this call, before it returns to
  // the caller.
  if (run->objects.empty()) return FinishContentWarmUp(run->Result(ContentWarmUpOutcome::Complete));
  contentWarmUp_ = run;
  // The routine's first step runs now and may end the warm-up; a callback may
  // then have destroyed the manager or started the next warm-up.
  const Engine::WeakPtr<DatabaseManager> weak = Engine::MakeWeak(this);
  // Guards the stored handle. Suppose warm-up 3 ends in its first step and its callback starts
  // warm-up 4, which stores its own handle. Back here the serial is 4, not 3, so the finished
  // routine's handle does not overwrite the one the destructor may have to abort.
  const std::uint64_t serial = ++contentWarmUpSerial_;
  const Engine::ScheduleHandle handle =
      world_.GetScheduler().StartRoutine(RunContentWarmUp(weak, std::move(run)), anchor_.Flag());
  if (DatabaseManager* self = weak.Get(); self && self->contentWarmUpSerial_ == serial)
    self->contentWarmUpRoutine_ = handle;
}

// Takes its parameters by value, so they live in the coroutine for as long as it runs. The manager
// is looked up again for each object and not used across a wait, as it may be destroyed in
// between.
Engine::Routine DatabaseManager::RunContentWarmUp(Engine::WeakPtr<DatabaseManager> weak,
                                                  std::shared_ptr<ContentWarmUp> run) {
  for (std::size_t index = 0; index < run->objects.size(); ++index) {
    DatabaseManager* self = weak.Get();
    if (!self) co_return;
    self->RequestWarmUpAsset(run, index);
    // A source may have answered inside the request.
    if (!run->objectFinished) co_await Engine::Wait::Until([run] { return run->objectFinished; });
    // Spreads the work over frames: at most one object is begun per frame, even when answers come
    // at once.
    co_await Engine::Wait::NextFrame();
  }
}

void DatabaseManager::RequestWarmUpAsset(const std::shared_ptr<ContentWarmUp>& run, std::size_t index) {
  const SceneObjectRecord& object = *run->objects[index];
  // The run must be fully set up before the request, since an answer inside it already uses
  // current and path. Clearing the flag later would wipe out such an answer and leave the routine
  // waiting.
  run->objectFinished = false;
  run->current = index;
  run->path = object.GetPathFromAssetType();
  // Nothing to fetch: the chain would only answer NotFound for an empty path.
  if (run->path.empty()) return OnWarmUpAssetCompleted(run, /*requested=*/false);

  const UploadDownloadManager::WarmUpRequest request = UploadDownloadManager::WarmUpRequestFor(object.GetAssetType());
  const AssetKind kind = request.kind;
  Logger::LogToConsole(std::string(request.consoleLine) + run->path);

  const Engine::WeakPtr<DatabaseManager> weak = Engine::MakeWeak(this);
  // Not zero, because PredownloadAllContent ends at once for an empty list.
  const float total = static_cast<float>(run->objects.size());
  // `this` is not used after the call: an answer inside it may end the warm-up.
  UploadDownloadManager::LoadAsset(
      kind, run->path,
      [weak, run](std::shared_ptr<AssetDownloadResult> result) {
        // The warm-up fills the sources' caches; it keeps nothing it was given.
        if (result) UploadDownloadManager::ReleaseDelivered(*result);
        if (DatabaseManager* self = weak.Get()) self->OnWarmUpAssetCompleted(run, /*requested=*/true);
      },
      [weak, run](UploadDownloadHandlerStatus status, const UploadDownloadError& error) {
        if (DatabaseManager* self = weak.Get()) self->OnWarmUpAssetFailed(run, status, error);
      },
      [weak, run, total](float progress) {
        // Joins the progress of one asset to that of the whole. With 4 objects, 1 finished and the
        // current one half done, it is 0.5 / 4 + 1 / 4 = 0.375.
        if (DatabaseManager* self = weak.Get())
          self->BroadcastContentProgress(progress / total + static_cast<float>(run->finished) / total);
      },
      anchor_.Flag());
}

void DatabaseManager::OnWarmUpAssetCompleted(const std::shared_ptr<ContentWarmUp>& run, bool requested) {
  // Lets the waiting routine go on.
  run->objectFinished = true;
  if (requested) {
    Logger::LogToConsole("Download of asset completed: " + run->path);
    ++run->fetched;
  }
  ++run->finished;
  // No progress is sent for the last object, as FinishContentWarmUp reports 1.0 itself. The
  // manager may be destroyed by a callback in there, so nothing may follow this call.
  if (run->finished >= run->objects.size()) return EndContentWarmUp(*run);
  BroadcastContentProgress(static_cast<float>(run->finished) / static_cast<float>(run->objects.size()));
}

void DatabaseManager::OnWarmUpAssetFailed(const std::shared_ptr<ContentWarmUp>& run,
                                          UploadDownloadHandlerStatus status, const UploadDownloadError& error) {
  run->objectFinished = true;
  ++run->finished;
  // `current` still names the failed object, because the routine does not start the next one
  // before this one has finished.
  run->failures.push_back({run->objects[run->current]->objectID, run->path, status, error.ToString()});
  Logger::LogToConsole(General::FormatLogText("Download of asset failed: {0} {1}",
                                              {UploadDownloadHandlerStatusName(status), error.ToString()}));
  // A failure does not stop the warm-up, and reports no progress of its own.
  if (run->finished >= run->objects.size()) EndContentWarmUp(*run);
}

void DatabaseManager::EndContentWarmUp(const ContentWarmUp& run) {
  // Objects without a path do not prevent Complete. They do not count as deliveries either: of
  // three objects, one without a path and two failing, fetched is 0 and the outcome is Failed, not
  // Partial.
  if (run.failures.empty()) return FinishContentWarmUp(run.Result(ContentWarmUpOutcome::Complete));
  ContentWarmUpResult result = run.Result(run.fetched > 0 ? ContentWarmUpOutcome::Partial : ContentWarmUpOutcome::Failed);
  // Tells the caller whether to blame the device's network or the sources.
  result.networkReachable = TestNetworkConnectivity(world_);
  FinishContentWarmUp(result);
}

void DatabaseManager::BroadcastContentProgress(float value) {
  // On a copy: a callback may join (and so grow the list) or destroy the manager.
  const std::vector<std::function<void(float)>> callbacks = contentProgressCallbacks_;
  // A share in the flag itself, so it can still be read after a callback has destroyed the
  // manager; the destructor invalidates it.
  const std::shared_ptr<Engine::WeakFlag> alive = anchor_.Flag();
  for (const auto& onProgress : callbacks) {
    if (!alive->alive.load(std::memory_order_acquire)) return;
    if (onProgress) onProgress(value);
  }
}

void DatabaseManager::FinishContentWarmUp(const ContentWarmUpResult& result) {
  // Idle before anyone is told, so a callback that asks again starts afresh;
  // nothing of the manager is used after the first callback (`result` may
  // belong to the run this releases, hence the copy).
  const ContentWarmUpResult answer = result;
  isDownloadingContent_ = false;
  contentWarmUp_.reset();
  // Both lists are moved out, so callbacks registered from inside a callback land in fresh lists
  // and belong to the next warm-up.
  const auto progress = std::exchange(contentProgressCallbacks_, {});
  const auto complete = std::exchange(contentCompleteCallbacks_, {});
  // Progress reaches 1.0 even after failures, and all progress callbacks hear it before the first
  // completion callback runs.
  for (const auto& onProgress : progress)
    if (onProgress) onProgress(1.0f);
  for (const auto& onComplete : complete)
    if (onComplete) onComplete(answer);
  // Works on the local copy alone. A cancelled warm-up leaves no line in the log.
  if (answer.Succeeded())
    Logger::LogToConsole("Download of all assets completed");
  else if (answer.outcome != ContentWarmUpOutcome::Cancelled)
    Engine::Log::Warning(FailedWarmUpLine(answer));
}

}  // namespace Mirvel::Data
