/*
 * Acts as cloud storage and account service out of a plain folder: objects lie under "bucket", a
 * JSON side file for each stamped object under "metadata", and the accounts in one JSON file. An
 * operation resolves its path and reads the clock on the calling side, then posts a job that works
 * on captured copies. The job's return value goes to a reply, which calls the caller's callback.
 * Uploads write the object first and stamp its metadata second, since the stamp reads the size
 * from the finished object. Sign-in replies also store the user before they call back.
 */
#include "platform/cloud/FolderCloudBackend.h"

#include <sodium.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "engine/InputNesting.h"
#include "engine/World.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Cloud {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Accounts files of every folder of the process are changed one at a time.
std::mutex& AccountsLock() {
  // Built on first use, which the language makes thread-safe. Two backends on the same folder
  // share this lock too, so neither can overwrite an account the other has just added.
  static std::mutex lock;
  return lock;
}

// sodium_init returns 0 the first time, 1 when the library was already started and -1 on failure,
// hence the test for >= 0. The static keeps the first answer for the life of the process, a
// failure included.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Each byte becomes two digits, so 10 bytes give 20. sodium_bin2hex also writes a closing NUL,
// which is why the buffer holds 21 characters and the last is popped. Callers check SodiumReady
// first, because the random source needs a started library.
std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// The result is an object with an "accounts" array whatever the file holds, so callers index it
// without asking. A missing, too deeply nested or malformed file reads as no accounts. The entries
// themselves are not checked here; callers test is_object on each.
Json ReadAccounts(const fs::path& file) {
  std::optional<std::string> text = Storage::ReadWholeFile(file);
  if (!text || !Engine::JsonNestingWithin(*text)) return Json{{"accounts", Json::array()}};
  // With exceptions turned off, a syntax error gives a discarded value, for which is_object() is
  // false.
  Json parsed = Json::parse(*text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("accounts") || !parsed["accounts"].is_array())
    return Json{{"accounts", Json::array()}};
  return parsed;
}

// Where one object and its metadata side file lie on disk.
struct Paths {
  fs::path object, metadata;
};

// "/a/b.png" gives bucket/a/b.png and metadata/a/b.png.json; keeping the full name before ".json"
// keeps b.png and b.jpg apart. Operations call this before they post, but report a bad path from
// the job, so that error arrives through the callback like the others.
std::optional<Paths> PathsOf(const fs::path& folder, const std::string& path) {
  std::optional<std::string> normal = NormalizeObjectPath(path);
  if (!normal) return std::nullopt;
  return Paths{folder / "bucket" / *normal, folder / "metadata" / (*normal + ".json")};
}

CloudError BadPath(const std::string& path) {
  return CloudError::Make(CloudErrorCode::InvalidArgument, "The storage path '" + path + "' may not be used");
}

// A file where a folder of the object's path should be, as a server reports it.
CloudError FolderTaken(const fs::path& bucket, const fs::path& object) {
  // Climbs from the object's folder to the bucket: for bucket/a/b/c.txt it looks at a/b, then at
  // a. A folder that does not exist yet is no conflict, since the write makes it. The object path
  // must have been built from the same bucket path for the climb to stop there; has_relative_path
  // ends it at the file system root otherwise.
  std::error_code ec;
  for (fs::path at = object.parent_path(); at != bucket && at.has_relative_path(); at = at.parent_path())
    if (fs::exists(at, ec) && !fs::is_directory(at, ec))
      return CloudError::Make(CloudErrorCode::Conflict, "A folder cannot be made in '" +
                                                            fs::relative(at.parent_path(), bucket, ec).generic_string() +
                                                            "/': a file there has the folder's name");
  return {};
}

CloudError Missing(const std::string& path) {
  return CloudError::Make(CloudErrorCode::NotFound, "Object does not exist at location " + path);
}

// Path, name, bucket and size are left out because ReadMetadata works them out from the folder and
// the object itself, so a stored copy cannot disagree with them.
Json ToJson(const CloudObjectMetadata& m) {
  return Json{{"contentType", m.contentType},
              {"cacheControl", m.cacheControl},
              {"contentDisposition", m.contentDisposition},
              {"contentEncoding", m.contentEncoding},
              {"contentLanguage", m.contentLanguage},
              {"generation", m.generation},
              {"metadataGeneration", m.metadataGeneration},
              {"creationTimeMillis", m.creationTimeMillis},
              {"updatedTimeMillis", m.updatedTimeMillis},
              {"custom", m.custom}};
}

// Has no failure result: without a readable side file the texts are empty and the numbers 0, and a
// generation of 0 marks an object that was never stamped. `normal` must already have passed
// NormalizeObjectPath, since it is joined to the folder as it is.
CloudObjectMetadata ReadMetadata(const fs::path& folder, const std::string& normal) {
  CloudObjectMetadata m;
  std::optional<std::string> text = Storage::ReadWholeFile(folder / "metadata" / (normal + ".json"));
  Json j = text && Engine::JsonNestingWithin(*text) ? Json::parse(*text, nullptr, false) : Json();
  // A key that is absent or of the wrong type gives the default, so one bad field does not spoil
  // the rest. The is_object test also covers a missing file (null) and a syntax error (discarded).
  auto text_of = [&](const char* key) { return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string(); };
  auto int_of = [&](const char* key) { return j.is_object() && j.contains(key) && j[key].is_number_integer() ? j[key].get<std::int64_t>() : std::int64_t{0}; };
  m.contentType = text_of("contentType");
  m.cacheControl = text_of("cacheControl");
  m.contentDisposition = text_of("contentDisposition");
  m.contentEncoding = text_of("contentEncoding");
  m.contentLanguage = text_of("contentLanguage");
  m.generation = int_of("generation");
  m.metadataGeneration = int_of("metadataGeneration");
  m.creationTimeMillis = int_of("creationTimeMillis");
  m.updatedTimeMillis = int_of("updatedTimeMillis");
  if (j.is_object() && j.contains("custom") && j["custom"].is_object())
    for (const auto& [key, value] : j["custom"].items())
      if (value.is_string()) m.custom[key] = value.get<std::string>();
  const fs::path object = folder / "bucket" / normal;
  std::error_code ec;
  const auto size = fs::file_size(object, ec);
  // On an error file_size returns the largest value of its type, so the error code decides and the
  // size becomes 0.
  m.sizeBytes = ec ? 0 : static_cast<std::int64_t>(size);
  m.path = normal;
  m.name = fs::path(normal).filename().string();
  m.bucket = folder.filename().string();
  return m;
}

CloudError WriteMetadata(const fs::path& folder, const std::string& normal, const CloudObjectMetadata& m) {
  const fs::path file = folder / "metadata" / (normal + ".json");
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // WriteAtomically answers with an empty string for success and with the reason otherwise. An
  // error from making the folders is not looked at, as the write into a missing folder fails
  // anyway.
  if (std::string err = Storage::WriteAtomically(file, ToJson(m).dump(2)); !err.empty())
    return CloudError::Make(CloudErrorCode::Io, "Could not write the metadata: " + err);
  return {};
}

// Copies `from` over `to` through a temporary file beside it; the token is
// asked just before the rename, so a cancelled copy leaves `to` as it was.
// Progress reports (bytes so far, total) from the worker; see OnMainThread.
using WorkerProgress = std::function<void(std::uint64_t, std::uint64_t)>;

// The bytes of `from` into `to` in pieces, reporting each piece as it is written.
bool CopyInPieces(const fs::path& from, const fs::path& to, const WorkerProgress& progress, const CancellationToken& token) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  std::error_code ec;
  const std::uint64_t total = fs::file_size(from, ec);
  // Pieces are 256 KiB: a 600 KiB file is reported at 262144, 524288 and 614400 bytes. An empty
  // file gives no report from here.
  std::vector<char> piece(256 * 1024);
  std::uint64_t copied = 0;
  while (in && !token.IsCancelled()) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // tells how many bytes arrived. They must be written before the loop tests the stream again.
    // When the size is an exact multiple of the piece, a further read returns 0 and breaks out.
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    if (!out.write(piece.data(), n)) return false;
    copied += static_cast<std::uint64_t>(n);
    if (progress) progress(copied, total);
  }
  out.flush();
  // Reaching the end is required because a read error ends the loop too. A cancelled copy also
  // returns true although the file is partial; CopyAtomically asks the token next, and so reports
  // Cancelled and not Io.
  return static_cast<bool>(out) && (in.eof() || token.IsCancelled());
}

// Wraps the caller's callback so that a worker can report without running it: each report is
// posted to the world's main queue. The callback sits in a shared pointer, so reports still queued
// after the copy has ended keep it alive. An empty callback stays empty, and CopyInPieces then
// posts nothing. The queue is held by plain pointer, so the world must outlive the job.
WorkerProgress OnMainThread(Engine::World& world, const ICloudBackend::Progress& progress) {
  if (!progress) return {};
  auto shared = std::make_shared<ICloudBackend::Progress>(progress);
  Engine::MainThreadQueue* queue = &world.MainQueue();
  return [shared, queue](std::uint64_t done, std::uint64_t total) {
    queue->Post([shared, done, total] { (*shared)(done, total); });
  };
}

CloudError CopyAtomically(const fs::path& from, const fs::path& to, const CancellationToken& token,
                          const WorkerProgress& progress = {}) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and `to` goes from the old content to the new in one step.
  const fs::path temp = Storage::TemporaryPathBeside(to);
  if (!CopyInPieces(from, temp, progress, token)) ec = std::make_error_code(std::errc::io_error);
  // Holds an error from making the folder as well as one from copying; both end in the same
  // clean-up. The removals below reuse ec, which is no longer needed by then.
  if (ec) {
    fs::remove(temp, ec);
    return CloudError::Make(CloudErrorCode::Io, "Could not copy " + from.filename().string());
  }
  if (token.IsCancelled()) {
    fs::remove(temp, ec);
    return CloudError::Make(CloudErrorCode::Cancelled, "The operation was cancelled");
  }
  // Cancelling has no effect from here on: once the rename succeeds the copy counts as done,
  // whatever the token says.
  fs::rename(temp, to, ec);
  if (ec) {
    fs::remove(temp, ec);
    return CloudError::Make(CloudErrorCode::Io, "Could not replace " + to.filename().string());
  }
  Storage::SyncFolder(to.parent_path());
  return {};
}

// After an object was written: its metadata with a new generation and the change.
std::pair<CloudError, std::optional<CloudObjectMetadata>> StampWritten(const fs::path& folder, const std::string& normal,
                                                                       const std::optional<CloudMetadataChange>& change,
                                                                       std::int64_t nowMillis) {
  // Starts from the stored metadata, so fields that the change leaves unset survive a new upload.
  // The object must already be in place, because its size is read here.
  CloudObjectMetadata m = ReadMetadata(folder, normal);
  if (m.generation == 0) m.creationTimeMillis = nowMillis;
  // A new object content raises both counters, a metadata update only the second. A first upload
  // gives 1 and 1, an UpdateMetadata after it 1 and 2, and the next upload 2 and 3. The creation
  // time is set just when the generation was still 0.
  ++m.generation;
  ++m.metadataGeneration;
  m.updatedTimeMillis = nowMillis;
  if (change) change->ApplyTo(m);
  if (CloudError err = WriteMetadata(folder, normal, m); !err.Ok()) return {err, std::nullopt};
  // Read back from disk, so the caller receives what was stored and not what was meant to be
  // stored.
  return {CloudError{}, ReadMetadata(folder, normal)};
}

}  // namespace

// Does no file work itself; the folders are made by the writes that need them.
FolderCloudBackend::FolderCloudBackend(Engine::World& world, fs::path folder)
    : world_(world), folder_(std::move(folder)), work_(world) {}

// The one way from the operations to the worker: what `work` returns becomes the argument of
// `reply`, so the two types must match.
template <class Work, class Reply>
void FolderCloudBackend::Post(Work work, Reply reply) {
  work_.Post(std::move(work), std::move(reply));
}

// Adds an account or, when the e-mail is already there, gives it a new password and keeps its uid.
// It works on the calling thread, hashing included, and does not go through work_.
CloudError FolderCloudBackend::CreateAccount(const fs::path& folder, const std::string& email,
                                             const std::string& password) {
  if (!IsUsableAccountEmail(email)) return CloudError::Make(CloudErrorCode::InvalidArgument, "The e-mail may not name an account");
  if (password.empty()) return CloudError::Make(CloudErrorCode::InvalidArgument, "An account needs a password");
  if (!SodiumReady()) return CloudError::Make(CloudErrorCode::Unavailable, "libsodium could not start");
  // The finished string carries the salt and the cost settings along with the hash, so signing in
  // needs nothing else to verify a password. The array size includes the closing NUL.
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return CloudError::Make(CloudErrorCode::Unavailable, "Not enough memory to hash the password");
  // Taken after the hashing, which is slow by design, so other account work does not wait for it.
  // It is then held from the read to the write: a change made by another thread in between would
  // be lost.
  std::lock_guard lock(AccountsLock());
  const fs::path file = folder / kAccountsFileName;
  Json accounts = ReadAccounts(file);
  const std::string folded = CaseFoldEmail(email);
  Json* entry = nullptr;
  for (Json& a : accounts["accounts"])
    if (a.is_object() && a.value("email", "") == folded) entry = &a;
  if (!entry) {
    accounts["accounts"].push_back(Json{{"email", folded}, {"uid", "u" + RandomHex(10)}, {"passwordHash", ""}});
    // Taken after push_back, because growing the array may move its elements.
    entry = &accounts["accounts"].back();
  }
  (*entry)["passwordHash"] = std::string(hash);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (std::string err = Storage::WriteAtomically(file, accounts.dump(2) + "\n"); !err.empty())
    return CloudError::Make(CloudErrorCode::Io, "Could not write the accounts: " + err);
  return {};
}

// Writes the object alone, on the calling thread, without a metadata stamp. GetMetadata then shows
// the real size but generation 0, and a later upload to the path sets the creation time and
// generation 1.
CloudError FolderCloudBackend::PutFile(const fs::path& folder, const std::string& path, const std::string& bytes) {
  std::optional<Paths> paths = PathsOf(folder, path);
  if (!paths) return BadPath(path);
  std::error_code ec;
  fs::create_directories(paths->object.parent_path(), ec);
  if (std::string err = Storage::WriteAtomically(paths->object, bytes); !err.empty())
    return CloudError::Make(CloudErrorCode::Io, "Could not write " + path + ": " + err);
  return {};
}

void FolderCloudBackend::SignInWithEmailAndPassword(const std::string& email, const std::string& password,
                                                    SignInDone done) {
  const fs::path file = folder_ / kAccountsFileName;
  Post(
      [file, email = CaseFoldEmail(email), password]() -> std::pair<CloudError, std::optional<CloudUser>> {
        // One error serves an unusable e-mail, an unknown account, a wrong password and a
        // libsodium that did not start, so callers cannot tell these apart.
        const CloudError wrong = CloudError::Make(CloudErrorCode::Unauthorized, "The e-mail or the password is wrong");
        if (!IsUsableAccountEmail(email) || !SodiumReady()) return {wrong, std::nullopt};
        Json accounts;
        {
          // Held just for the read; the slow password check below works on the copy.
          std::lock_guard lock(AccountsLock());
          accounts = ReadAccounts(file);
        }
        for (const Json& a : accounts["accounts"]) {
          if (!a.is_object() || a.value("email", "") != email) continue;
          const std::string hash = a.value("passwordHash", "");
          // crypto_pwhash_str_verify returns 0 for a match. An entry without a hash is refused
          // before the password is looked at.
          if (hash.empty() || crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
            return {wrong, std::nullopt};
          return {CloudError{}, CloudUser{a.value("uid", ""), email, false}};
        }
        return {wrong, std::nullopt};
      },
      [this, done = std::move(done)](std::pair<CloudError, std::optional<CloudUser>> result) {
        // Also runs after a failed attempt, where the result is empty: a wrong password therefore
        // signs out the user who was there before. It is set before the callback, which may ask
        // for the current user.
        user_ = result.second;
        done(result.first, result.second);
      });
}

// Each call makes a fresh uid, "a" and 20 hex digits, and writes nothing to disk, so the same
// anonymous user cannot be signed in again later. Account uids start with "u", which keeps the two
// kinds apart.
void FolderCloudBackend::SignInAnonymously(SignInDone done) {
  Post(
      []() -> std::pair<CloudError, std::string> {
        if (!SodiumReady()) return {CloudError::Make(CloudErrorCode::Unavailable, "libsodium could not start"), {}};
        return {CloudError{}, "a" + RandomHex(10)};
      },
      [this, done = std::move(done)](std::pair<CloudError, std::string> result) {
        // Unlike a failed e-mail sign-in, a failure here leaves the previous user in place.
        if (!result.first.Ok()) return done(result.first, std::nullopt);
        user_ = CloudUser{result.second, "", true};
        done(CloudError{}, user_);
      });
}

// Checks the path, then the object, and only then touches localFile, which is replaced by a
// rename. A bad path, a missing object or a cancelled copy leaves an existing local file as it
// was.
void FolderCloudBackend::DownloadToFile(const std::string& path, const fs::path& localFile, Progress progress,
                                        CancellationToken token, Done done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  Post(
      [paths, path, localFile, token, running = OnMainThread(world_, progress)]() -> std::pair<CloudError, std::uint64_t> {
        if (!paths) return {BadPath(path), 0};
        std::error_code ec;
        if (!fs::is_regular_file(paths->object, ec)) return {Missing(path), 0};
        const std::uint64_t size = fs::file_size(paths->object, ec);
        return {CopyAtomically(paths->object, localFile, token, running), size};
      },
      [progress = std::move(progress), done = std::move(done)](std::pair<CloudError, std::uint64_t> result) {
        // A closing report of the full size, so a successful download of an empty object, which
        // has no pieces to report, still gives one report (0 of 0).
        if (result.first.Ok() && progress) progress(result.second, result.second);
        done(result.first);
      });
}

void FolderCloudBackend::UploadFromFile(const fs::path& localFile, const std::string& path,
                                        std::optional<CloudMetadataChange> change, Progress progress,
                                        CancellationToken token, MetadataDone done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  // Read here and captured, so the job does not touch the world's clock; the stamp is the time of
  // the request, not of the end of the copy.
  const std::int64_t now = world_.GetClock().UnixMillisNow();
  Post(
      [folder = folder_, paths, path, localFile, change, token, now, running = OnMainThread(world_, progress)]()
          -> std::tuple<CloudError, std::optional<CloudObjectMetadata>, std::uint64_t> {
        if (!paths) return {BadPath(path), std::nullopt, 0};
        std::error_code ec;
        if (!fs::is_regular_file(localFile, ec))
          return {CloudError::Make(CloudErrorCode::Io, "File " + localFile.string() + " doesn't exist"), std::nullopt, 0};
        const std::uint64_t size = fs::file_size(localFile, ec);
        // Asked before the copy, because the copy would fail on the same obstacle with a plain Io
        // error instead of Conflict.
        if (CloudError err = FolderTaken(folder / "bucket", paths->object); !err.Ok()) return {err, std::nullopt, 0};
        if (CloudError err = CopyAtomically(localFile, paths->object, token, running); !err.Ok()) return {err, std::nullopt, 0};
        // The dereference holds because paths is set only when this same path passed
        // NormalizeObjectPath.
        auto [err, meta] = StampWritten(folder, *NormalizeObjectPath(path), change, now);
        return {err, meta, size};
      },
      [progress = std::move(progress), done = std::move(done)](
          std::tuple<CloudError, std::optional<CloudObjectMetadata>, std::uint64_t> result) {
        if (std::get<0>(result).Ok() && progress) progress(std::get<2>(result), std::get<2>(result));
        done(std::get<0>(result), std::get<1>(result));
      });
}

void FolderCloudBackend::GetBytes(const std::string& path, std::uint64_t maxBytes, BytesDone done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  Post(
      [paths, path, maxBytes]() -> std::pair<CloudError, std::string> {
        if (!paths) return {BadPath(path), {}};
        std::error_code ec;
        if (!fs::is_regular_file(paths->object, ec)) return {Missing(path), {}};
        // Compared before reading, so an object over the limit is not loaded into memory. One of
        // exactly maxBytes is allowed.
        if (fs::file_size(paths->object, ec) > maxBytes)
          return {CloudError::Make(CloudErrorCode::Io, "The object is larger than the limit"), {}};
        std::optional<std::string> bytes = Storage::ReadWholeFile(paths->object);
        if (!bytes) return {CloudError::Make(CloudErrorCode::Io, "Could not read " + path), {}};
        return {CloudError{}, std::move(*bytes)};
      },
      [done = std::move(done)](std::pair<CloudError, std::string> result) {
        done(result.first, std::move(result.second));
      });
}

// Follows the same steps as UploadFromFile, from the conflict check to the stamp, but takes its
// content from memory and has neither progress nor a token.
void FolderCloudBackend::PutBytes(const std::string& path, std::string bytes, std::optional<CloudMetadataChange> change,
                                  MetadataDone done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  const std::int64_t now = world_.GetClock().UnixMillisNow();
  Post(
      [folder = folder_, paths, path, bytes = std::move(bytes), change, now]()
          -> std::pair<CloudError, std::optional<CloudObjectMetadata>> {
        if (!paths) return {BadPath(path), std::nullopt};
        if (CloudError err = FolderTaken(folder / "bucket", paths->object); !err.Ok()) return {err, std::nullopt};
        std::error_code ec;
        fs::create_directories(paths->object.parent_path(), ec);
        if (std::string err = Storage::WriteAtomically(paths->object, bytes); !err.empty())
          return {CloudError::Make(CloudErrorCode::Io, "Could not write " + path), std::nullopt};
        return StampWritten(folder, *NormalizeObjectPath(path), change, now);
      },
      [done = std::move(done)](std::pair<CloudError, std::optional<CloudObjectMetadata>> result) {
        done(result.first, std::move(result.second));
      });
}

void FolderCloudBackend::Delete(const std::string& path, Done done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  Post(
      [paths, path]() -> CloudError {
        if (!paths) return BadPath(path);
        std::error_code ec;
        if (!fs::remove(paths->object, ec)) return Missing(path);
        // Without this a new object at the path would inherit the old texts and counters; with it
        // the next upload starts again at generation 1. The result is ignored because an object
        // placed by PutFile has no side file.
        fs::remove(paths->metadata, ec);
        return {};
      },
      [done = std::move(done)](CloudError err) { done(err); });
}

void FolderCloudBackend::GetMetadata(const std::string& path, MetadataDone done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  Post(
      [folder = folder_, paths, path]() -> std::pair<CloudError, std::optional<CloudObjectMetadata>> {
        if (!paths) return {BadPath(path), std::nullopt};
        std::error_code ec;
        // The object decides whether there is metadata, not the side file, since ReadMetadata
        // gives defaults when the side file is missing.
        if (!fs::is_regular_file(paths->object, ec)) return {Missing(path), std::nullopt};
        return {CloudError{}, ReadMetadata(folder, *NormalizeObjectPath(path))};
      },
      [done = std::move(done)](std::pair<CloudError, std::optional<CloudObjectMetadata>> result) {
        done(result.first, std::move(result.second));
      });
}

void FolderCloudBackend::UpdateMetadata(const std::string& path, CloudMetadataChange change, MetadataDone done) {
  std::optional<Paths> paths = PathsOf(folder_, path);
  const std::int64_t now = world_.GetClock().UnixMillisNow();
  Post(
      [folder = folder_, paths, path, change, now]() -> std::pair<CloudError, std::optional<CloudObjectMetadata>> {
        if (!paths) return {BadPath(path), std::nullopt};
        std::error_code ec;
        if (!fs::is_regular_file(paths->object, ec)) return {Missing(path), std::nullopt};
        const std::string normal = *NormalizeObjectPath(path);
        CloudObjectMetadata m = ReadMetadata(folder, normal);
        change.ApplyTo(m);
        // The generation stays, as the content did not change. The counter and the time move even
        // when the change is empty.
        ++m.metadataGeneration;
        m.updatedTimeMillis = now;
        if (CloudError err = WriteMetadata(folder, normal, m); !err.Ok()) return {err, std::nullopt};
        return {CloudError{}, ReadMetadata(folder, normal)};
      },
      [done = std::move(done)](std::pair<CloudError, std::optional<CloudObjectMetadata>> result) {
        done(result.first, std::move(result.second));
      });
}

// Built from the path alone, without asking whether the object exists; a path that may not be used
// gives an empty string.
std::string FolderCloudBackend::DownloadUrl(const std::string& path) const {
  std::optional<std::string> normal = NormalizeObjectPath(path);
  return normal ? "file://" + (folder_ / "bucket" / *normal).string() : std::string();
}

std::string FolderCloudBackend::BucketAddress() const { return "file://" + (folder_ / "bucket").string() + "/"; }

std::string internal::ReadAccountsText(const fs::path& file) {
  // Goes through ReadAccounts, so a missing file still gives a document with an empty "accounts"
  // array. The text is one compact line, and the replace handler puts a substitute for invalid
  // UTF-8 where the default one would throw.
  return ReadAccounts(file).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Lets code outside this file reach the reader above. The path is not checked again, so it must
// come from NormalizeObjectPath.
CloudObjectMetadata internal::ReadMetadataFile(const fs::path& folder, const std::string& normalPath) {
  return ReadMetadata(folder, normalPath);
}

}  // namespace Mirvel::Platform::Cloud
