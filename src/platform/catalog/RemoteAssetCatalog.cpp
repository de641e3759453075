/*
 * Finds assets by address in an index document, read from a web address or a local folder, and
 * hands them out through operation handles. Each query waits in WhenReady until initialisation has
 * ended, then runs in a later frame or from EndInit. A load goes from StartLoad through Fetch,
 * Download when the cache lacks the file, and Decode to Complete. Loads with the same key share
 * one counted Entry, which is unloaded when its last handle is released. Workers read and decode
 * files; the entries and the index change only in the replies and on the main thread.
 */
#include "platform/catalog/RemoteAssetCatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/ContentBundle.h"
#include "platform/media/ImageDecoder.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Catalog {

namespace fs = std::filesystem;

namespace {

// Downloads fill the first 90 %; decoding the file is the rest.
constexpr float kDownloadShare = 0.9f;
constexpr const char* kFilesFolder = "files";

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, so each char is taken as unsigned first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Eight characters cover the longer prefix, and substr copes with shorter text. Whatever else the
// address holds, it counts as a local folder.
bool IsHttpAddress(const std::string& address) {
  const std::string lower = Lower(address.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// The folder of the index document's address, with its trailing "/".
std::string UrlFolder(const std::string& indexUrl) {
  // The query goes first because it may hold a slash of its own: "a/b/index.json?v=x/y" gives
  // "a/b/".
  const std::string plain = indexUrl.substr(0, indexUrl.find_first_of("?#"));
  const std::size_t slash = plain.rfind('/');
  return slash == std::string::npos ? plain + "/" : plain.substr(0, slash + 1);
}

// Encodes byte by byte but keeps "/", so "my tex/a.png" gives "my%20tex/a.png". A "%" becomes
// "%25", so the path must not be encoded already.
std::string EncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Where a location's download is kept: its internal id, with the file's
// version before the extension so that a new version is a new file.
fs::path CachedName(const ResourceLocation& loc) {
  // "tex/hero.png" with hash "ab12" gives "tex/hero.ab12.png"; without a hash the name stays as it
  // is.
  fs::path id(loc.internalId);
  if (loc.hash.empty()) return id;
  return id.parent_path() / (id.stem().string() + "." + loc.hash + id.extension().string());
}

// An empty file gives an empty string, while a missing one or a folder gives nullopt, so callers
// must test the optional and not the text.
std::optional<std::string> ReadWholeFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

struct IndexOutcome {
  std::optional<CatalogDocument> document;
  CatalogError error;
  std::vector<std::string> warnings;
  std::string text;  // what was read, for the cached copy
};

IndexOutcome ParseIndex(std::string text, const std::string& where) {
  IndexOutcome out;
  std::string why;
  out.document = CatalogDocument::Parse(text, &why, &out.warnings);
  if (!out.document) out.error = {CatalogErrorKind::InvalidDocument, "The catalog index at " + where + ": " + why, {}};
  // Moved only after Parse has read it; TakeIndex later writes this text to the cache.
  out.text = std::move(text);
  return out;
}

// Runs on a worker for the local index and for the cached copy alike. An unreadable file is
// reported as InvalidDocument, just like one that does not parse.
IndexOutcome ReadIndexFile(const fs::path& file) {
  auto text = ReadWholeFile(file);
  if (!text) {
    IndexOutcome out;
    out.error = {CatalogErrorKind::InvalidDocument, "The catalog index " + file.string() + " cannot be read", {}};
    return out;
  }
  return ParseIndex(std::move(*text), file.string());
}

// The same text goes into the log message and, bare, into webRequestError; the error kind's name
// stands in when the response has no text.
CatalogError RemoteError(const std::string& what, const Net::HttpResponse& response) {
  const std::string text = response.errorText.empty() ? Net::ToString(response.errorKind) : response.errorText;
  return {CatalogErrorKind::RemoteProviderError, what + ": " + text, text};
}

// Made on a worker: whether the cache can take the file, and whether it has it.
struct CacheCheck {
  std::string error;
  bool present = false;
};

CacheCheck CheckCache(const fs::path& cached) {
  CacheCheck out;
  std::error_code ec;
  // The internal id may hold folders, so the parent of "files/tex/hero.png" is made too, before a
  // download has to write there. A folder that already exists is no error.
  fs::create_directories(cached.parent_path(), ec);
  if (ec || !fs::is_directory(cached.parent_path(), ec)) {
    out.error = ec ? ec.message() : "not a folder";
    return out;
  }
  out.present = fs::is_regular_file(cached, ec);
  return out;
}

// Goes by the extension alone, in either case. An unknown or missing one is tried as Mpeg, and the
// decoder's status then settles whether the file loads.
Media::AudioFileFormat AudioFormatOf(const fs::path& internalId) {
  const std::string ext = Lower(internalId.extension().string());
  if (ext == ".wav" || ext == ".wave") return Media::AudioFileFormat::Wav;
  if (ext == ".ogg" || ext == ".oga") return Media::AudioFileFormat::OggVorbis;
  if (ext == ".aif" || ext == ".aiff") return Media::AudioFileFormat::Aiff;
  if (ext == ".aac" || ext == ".m4a") return Media::AudioFileFormat::Aac;
  return Media::AudioFileFormat::Mpeg;
}

// At most one of the four results is set, the one for the asked kind, and none when error is set.
struct Decoded {
  CatalogError error;
  std::shared_ptr<Engine::Texture2D> texture;
  std::shared_ptr<CatalogAudioClip> audio;
  std::shared_ptr<CatalogVideoClip> video;
  std::optional<Media::ContentBundleDocument> bundle;
};

// Runs on a worker and so touches nothing of Impl. A bundle is only parsed here; its templates are
// made in Complete, which has the World.
Decoded DecodeFile(const fs::path& file, CatalogAssetKind kind, const ResourceLocation& loc, bool dropOnFailure) {
  Decoded out;
  const std::string name = fs::path(loc.internalId).stem().string();
  auto fail = [&](std::string why) {
    out.error = {CatalogErrorKind::LoadFailed,
                 "\"" + loc.primaryKey + "\" (" + loc.internalId + ") is no " + CatalogAssetKindName(kind) + ": " + why,
                 {}};
  };
  switch (kind) {
    case CatalogAssetKind::Texture:
    case CatalogAssetKind::Sprite: {
      Media::DecodedImage image = Media::DecodeImageFile(file);
      if (image.status != Media::ImageDecodeStatus::Ok || !image.texture)
        fail(image.error);
      else
        out.texture = std::move(image.texture);
      break;
    }
    case CatalogAssetKind::AudioClip: {
      Media::AudioDecodeResult audio = Media::DecodeAudioFile(file, AudioFormatOf(loc.internalId));
      if (audio.status != Media::AudioDecodeStatus::Ok || !audio.audio) {
        fail(audio.error);
      } else {
        auto clip = std::make_shared<CatalogAudioClip>();
        clip->name = name;
        clip->channels = audio.audio->channels;
        clip->frequency = audio.audio->frequency;
        clip->samples = audio.audio->samples;
        clip->interleaved = std::move(audio.audio->interleaved);
        out.audio = std::move(clip);
      }
      break;
    }
    case CatalogAssetKind::VideoClip: {
      // The video is not decoded, only looked for. The clip carries the path, so the file has to
      // stay in place while the clip is in use.
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) {
        fail("the file is missing");
      } else {
        out.video = std::make_shared<CatalogVideoClip>();
        out.video->name = name;
        out.video->file = file;
      }
      break;
    }
    case CatalogAssetKind::SceneObject: {
      auto bytes = ReadWholeFile(file);
      // Stands as the reason when there are no bytes to parse.
      std::string why = "the file cannot be read";
      if (bytes) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
        out.bundle = Media::ContentBundleDocument::Parse(std::span<const std::uint8_t>(data, bytes->size()), &why);
      }
      if (!out.bundle) fail(why);
      break;
    }
  }
  // Local loads pass false: their files are the content itself, not a copy that can be fetched
  // again.
  if (out.error.kind != CatalogErrorKind::None && dropOnFailure) {
    // A broken download must not be served from the cache again.
    std::error_code ec;
    // The error code is ignored, so a failed removal still leaves the decoding error as the
    // result.
    fs::remove(file, ec);
  }
  return out;
}

}  // namespace

// The catalog's state, kept on the main thread. Callbacks hold a raw pointer to it and depend on
// the anchor's flag to tell whether it still exists.
struct RemoteAssetCatalog::Impl {
  // One asset shared by the loads with the same EntryKey. StartLoad creates it with a first
  // waiter, Complete makes it ready, and Forget takes it out of the map on failure or unload.
  struct Entry {
    std::string key;
    bool ready = false;
    // Counts granted handles that are not yet released; operations still in waiters are not in it.
    int refCount = 0;
    CatalogAsset asset;
    std::unique_ptr<Media::LoadedContentBundle> bundle;
    std::vector<std::shared_ptr<internal::OperationState<CatalogAsset>>> waiters;
  };

  Engine::WeakAnchor anchor;
  // Null until Of sets it; Later and OnWorker drop their work while it is.
  Engine::World* world = nullptr;
  Settings settings;
  std::uint64_t nextId = 0;
  // Set as soon as initialisation begins, which is what locks the settings and makes further
  // Initialize calls return the same handle.
  InitializeHandle init;
  // Means that initialisation has ended, even by failing; whether there is an index is told by
  // `index` alone.
  bool initDone = false;
  std::vector<std::function<void()>> waiting;
  std::optional<CatalogDocument> index;
  // Why `index` is empty. IndexMissing reports it, and TakeIndex clears it.
  CatalogError indexError{CatalogErrorKind::NotConfigured, "The catalog has not been initialised", {}};
  std::map<std::string, std::shared_ptr<Entry>> entries;

  // Marks the shared flag dead, so a callback still queued in the World does not use the freed
  // Impl.
  ~Impl() { anchor.Invalidate(); }

  bool Remote() const { return IsHttpAddress(settings.address); }
  fs::path Cache() const {
    if (!settings.cacheFolder.empty()) return settings.cacheFolder;
    return world ? world->DataFolder() / kDefaultCacheFolderName : fs::path(kDefaultCacheFolderName);
  }
  // For "tex/hero.png" with hash "ab12", a remote catalog looks for "files/tex/hero.ab12.png" in
  // the cache, while a local one looks for "tex/hero.png" in its own folder.
  fs::path FileOf(const ResourceLocation& loc) const {
    return Remote() ? Cache() / kFilesFolder / CachedName(loc) : fs::path(settings.address) / loc.internalId;
  }

  template <class T>
  std::shared_ptr<internal::OperationState<T>> NewState() {
    auto state = std::make_shared<internal::OperationState<T>>();
    // Counts up before use, so the first id is 1 and 0 stays free for an unset handle.
    state->id = ++nextId;
    return state;
  }

  // Runs `fn` in a later frame, unless the catalog is gone by then.
  void Later(std::function<void()> fn) {
    if (!world) return;
    // The lambda keeps the flag itself alive, so it can be read after Impl is gone; `fn` may
    // therefore hold plain references to Impl.
    world->MainQueue().Post([flag = anchor.Flag(), fn = std::move(fn)] {
      if (flag->alive.load()) fn();
    });
  }

  template <class W, class R>
  void OnWorker(W work, R reply) {
    if (world) world->PostWork(std::move(work), std::move(reply), anchor.Flag());
  }

  // `fn` does not run inside this call, so the caller gets its handle, and can subscribe, before
  // the operation ends. It also runs after a failed initialisation and must check `index` itself.
  void WhenReady(std::function<void()> fn, RemoteAssetCatalog& owner) {
    if (initDone) return Later(std::move(fn));
    waiting.push_back(std::move(fn));
    if (!init.IsSet()) (void)owner.Initialize();
  }

  // Keeps the kind of the first failure, so a load without a set address still ends as
  // NotConfigured.
  CatalogError IndexMissing() const {
    CatalogError error = indexError;
    error.message = "The catalog index is not loaded: " + error.message;
    return error;
  }

  // With duplicate addresses the first in document order wins. The pointer leads into `index` and
  // is dead once TakeIndex replaces it, so it must not be kept across a callback.
  const ResourceLocation* Find(const std::string& address) const {
    if (!index) return nullptr;
    for (const CatalogEntry& catalog : index->catalogs)
      for (const ResourceLocation& loc : catalog.locations)
        if (loc.primaryKey == address) return &loc;
    return nullptr;
  }

  void FetchIndex(std::function<void(IndexOutcome)> done) {
    // This path calls `done` before returning; the others call it from a reply.
    if (settings.address.empty()) {
      IndexOutcome out;
      out.error = {CatalogErrorKind::NotConfigured, "No catalog address is set", {}};
      return done(std::move(out));
    }
    if (!Remote()) {
      // A local address names the folder that holds the index, whereas a web address is that of
      // the index document itself.
      OnWorker([file = fs::path(settings.address) / kIndexFileName] { return ReadIndexFile(file); }, std::move(done));
      return;
    }
    auto http = Net::NetServices::Of(*world).Http();
    Net::HttpRequest request;
    request.url = settings.address;
    // The reply below uses `this`, so the request carries the flag that ~Impl invalidates.
    request.owner = anchor.Flag();
    (void)http->Send(std::move(request), [this, done = std::move(done)](Net::HttpResponse response) mutable {
      if (!response.Succeeded()) {
        IndexOutcome out;
        out.error = RemoteError("The catalog index could not be fetched", response);
        return done(std::move(out));
      }
      OnWorker([text = std::move(response.body),
                where = settings.address]() mutable { return ParseIndex(std::move(text), where); },
               std::move(done));
    });
  }

  // Makes the outcome the current index and empties it. Pointers and references into the old index
  // end here; loaded entries are left alone.
  void TakeIndex(IndexOutcome& outcome) {
    for (const std::string& warning : outcome.warnings) Engine::Log::Warning(warning);
    index = std::move(outcome.document);
    indexError = {};
    // A local index needs no copy, and an empty text marks one that came from the cache. A failed
    // write costs only a warning, as the index is already in use.
    if (Remote() && !outcome.text.empty())
      OnWorker(
          [file = Cache() / kIndexFileName, text = std::move(outcome.text)] {
            // WriteAtomically returns an error text, so empty means written.
            return Storage::WriteAtomically(file, text).empty();
          },
          [file = Cache() / kIndexFileName](bool written) {
            if (!written) Engine::Log::Warning("The catalog index could not be kept in " + file.string());
          });
  }

  void EndInit(const std::shared_ptr<internal::OperationState<InitializeResult>>& state, CatalogError error,
               bool fromCache) {
    if (error.kind != CatalogErrorKind::None) {
      Engine::Log::Warning("The asset catalog could not be initialised: " + error.message);
      // Copied here because Finish takes the original further down.
      if (!index) indexError = error;
    }
    // Set before any listener runs, so a load started from one goes through Later and does not
    // land in a queue that is being emptied.
    initDone = true;
    InitializeResult result;
    result.catalogCount = index ? index->catalogs.size() : 0;
    result.fromCachedIndex = fromCache;
    internal::Finish(state, std::move(error), result);
    // The waiting operations run after the listeners of the initialisation, in the order they were
    // asked for, and after a failure too, so that each can end with its own error.
    auto queued = std::move(waiting);
    waiting.clear();
    for (auto& fn : queued) fn();
  }

  // --- loads

  static std::string EntryKey(CatalogAssetKind kind, const ResourceLocation& loc) {
    // The line breaks keep the fields apart, so "ab" and "c" differ from "a" and "bc". With the
    // kind in the key, a texture and a sprite load of one location are two entries; with the hash,
    // a new version loads beside an old one still in use.
    return CatalogAssetKindName(kind) + '\n' + loc.primaryKey + '\n' + loc.catalog + '\n' + loc.internalId + '\n' +
           loc.hash + '\n' + loc.templateName;
  }

  void StartLoad(const std::shared_ptr<internal::OperationState<CatalogAsset>>& op, CatalogAssetKind kind,
                 const std::string& address) {
    // Released before its turn: no entry is made and nothing is fetched.
    if (!op->valid) return;
    if (!index) return internal::Finish(op, IndexMissing());
    const ResourceLocation* loc = Find(address);
    if (!loc)
      return internal::Finish(
          op, {CatalogErrorKind::InvalidKey, "No catalog location has the address \"" + address + "\"", {}});
    if (!CanLoadAs(loc->type, kind))
      return internal::Finish(op, {CatalogErrorKind::InvalidKey,
                                   "\"" + address + "\" is a " + CatalogAssetKindName(loc->type) +
                                       " and cannot be loaded as a " + CatalogAssetKindName(kind),
                                   {}});
    const std::string key = EntryKey(kind, *loc);
    // operator[] adds a null slot for a new key, so null means that no load of it is under way or
    // held.
    std::shared_ptr<Entry>& slot = entries[key];
    if (slot && slot->ready) return Grant(op, slot);
    // Joins the load in progress: two requests for one address and kind in the same frame cause a
    // single download.
    if (slot) return slot->waiters.push_back(op);
    slot = std::make_shared<Entry>();
    slot->key = key;
    slot->asset.kind = kind;
    slot->asset.address = address;
    // Added before Fetch, so this operation gets the progress and the end of the load.
    slot->waiters.push_back(op);
    Fetch(slot, kind, *loc);
  }

  void Fetch(const std::shared_ptr<Entry>& entry, CatalogAssetKind kind, const ResourceLocation& loc) {
    if (!Remote()) return Decode(entry, kind, loc, FileOf(loc), false);
    const fs::path cached = FileOf(loc);
    OnWorker([cached] { return CheckCache(cached); },
             [this, entry, kind, loc, cached](CacheCheck check) {
               // The text begins with kCacheInitFailedText and goes into webRequestError, where a
               // caller can tell a cache failure from a failed request.
               if (!check.error.empty()) {
                 const std::string text = std::string(CatalogError::kCacheInitFailedText) + ": " + check.error;
                 return FailEntry(
                     entry, {CatalogErrorKind::RemoteProviderError,
                             "The catalog's cache folder " + cached.parent_path().string() + " cannot be used: " + text,
                             text});
               }
               // A cached file that does not decode fails this load and is removed, so the next
               // load of it downloads again.
               if (check.present) return Decode(entry, kind, loc, cached, true);
               Download(entry, kind, loc, cached);
             });
  }

  void Download(const std::shared_ptr<Entry>& entry, CatalogAssetKind kind, const ResourceLocation& loc,
                const fs::path& cached) {
    Net::HttpRequest request;
    // Internal ids are relative to the index document's folder: "a/index.json" and "tex/my
    // hero.png" give "a/tex/my%20hero.png". Only the id is encoded, as the address is already in
    // web form.
    request.url = UrlFolder(settings.address) + EncodePath(loc.internalId);
    request.downloadPath = cached;
    request.timeoutSeconds = Net::HttpRequest::kMaxTimeoutSeconds;
    request.owner = anchor.Flag();
    // Half a download shows as 0.45, and the rest stays open until Finish sets 1. An operation
    // that joins late catches up at the next report.
    request.onProgress = [weak = std::weak_ptr<Entry>(entry)](double fraction) {
      if (auto e = weak.lock())
        for (auto& waiter : e->waiters) waiter->ReportProgress(kDownloadShare * static_cast<float>(fraction));
    };
    (void)Net::NetServices::Of(*world).Http()->Send(
        std::move(request), [this, entry, kind, loc, cached](Net::HttpResponse response) {
          if (!response.Succeeded())
            return FailEntry(entry, RemoteError("\"" + loc.internalId + "\" of the catalog \"" + loc.catalog +
                                                    "\" could not be downloaded",
                                                response));
          Decode(entry, kind, loc, cached, true);
        });
  }

  void Decode(const std::shared_ptr<Entry>& entry, CatalogAssetKind kind, const ResourceLocation& loc,
              const fs::path& file, bool dropOnFailure) {
    // The work takes copies and no `this`, since it runs beside the main thread; the reply holds
    // the entry, which keeps it alive until Complete.
    OnWorker([file, kind, loc, dropOnFailure] { return DecodeFile(file, kind, loc, dropOnFailure); },
             [this, entry, loc](Decoded decoded) { Complete(entry, loc, std::move(decoded)); });
  }

  void Complete(const std::shared_ptr<Entry>& entry, const ResourceLocation& loc, Decoded decoded) {
    if (decoded.error.kind != CatalogErrorKind::None) return FailEntry(entry, std::move(decoded.error));
    CatalogAsset& asset = entry->asset;
    if (decoded.texture) {
      decoded.texture->name = fs::path(loc.internalId).stem().string();
      asset.texture = std::move(decoded.texture);
    }
    // Null for the other kinds, so these moves need no test.
    asset.audioClip = std::move(decoded.audio);
    asset.videoClip = std::move(decoded.video);
    if (decoded.bundle) {
      entry->bundle = std::make_unique<Media::LoadedContentBundle>(std::move(*decoded.bundle), *world);
      for (const auto& templ : entry->bundle->LoadAllTemplates()) {
        if (!templ) continue;
        // Without a template name the first template in the bundle is taken, otherwise the first
        // with exactly that name.
        if (loc.templateName.empty() || templ->Name() == loc.templateName) {
          asset.sceneObject = templ;
          break;
        }
      }
      if (!asset.sceneObject) {
        // FailEntry does not unload bundles, so it has to be done before the entry is given up.
        entry->bundle->Unload();
        entry->bundle.reset();
        return FailEntry(entry, {CatalogErrorKind::LoadFailed,
                                 "The bundle " + loc.internalId + " has no template" +
                                     (loc.templateName.empty() ? std::string() : " named \"" + loc.templateName + "\""),
                                 {}});
      }
    }
    // From here on StartLoad grants this entry at once and adds no more waiters.
    entry->ready = true;
    auto waiters = std::move(entry->waiters);
    entry->waiters.clear();
    // Grant passes over operations released meanwhile, so they add nothing to refCount.
    for (auto& waiter : waiters) Grant(waiter, entry);
    if (entry->refCount == 0) Unload(entry);  // everyone let go while it loaded
  }

  void Grant(const std::shared_ptr<internal::OperationState<CatalogAsset>>& op, const std::shared_ptr<Entry>& entry) {
    if (!op->valid) return;
    ++entry->refCount;
    // Set before Finish, because a listener may release the handle right there. The handle can
    // outlive the catalog, so the flag is checked before `this` is used. With two handles refCount
    // goes 2, 1, 0, and the second release unloads.
    op->onRelease = [this, flag = anchor.Flag(), weak = std::weak_ptr<Entry>(entry)] {
      if (!flag->alive.load()) return;
      if (auto e = weak.lock(); e && --e->refCount <= 0) Unload(e);
    };
    internal::Finish(op, {}, entry->asset);
  }

  void FailEntry(const std::shared_ptr<Entry>& entry, CatalogError error) {
    // Taken out of the map first, so a new load of the same key starts afresh and does not join
    // the failed one.
    Forget(entry);
    auto waiters = std::move(entry->waiters);
    entry->waiters.clear();
    for (auto& waiter : waiters) internal::Finish(waiter, error);
  }

  void Unload(const std::shared_ptr<Entry>& entry) {
    Forget(entry);
    if (entry->bundle) entry->bundle->Unload();
    entry->bundle.reset();
    entry->asset = {};
  }

  void Forget(const std::shared_ptr<Entry>& entry) {
    auto it = entries.find(entry->key);
    // The key may by now belong to a newer entry, which must stay. Callers hold their own pointer,
    // so erasing does not free the entry they are working on.
    if (it != entries.end() && it->second == entry) entries.erase(it);
  }
};

RemoteAssetCatalog::RemoteAssetCatalog() : impl_(std::make_unique<Impl>()) {}
RemoteAssetCatalog::~RemoteAssetCatalog() = default;

RemoteAssetCatalog& RemoteAssetCatalog::Of(Engine::World& world) {
  RemoteAssetCatalog& catalog = world.Service<RemoteAssetCatalog>();
  // The constructor knows no World, so the catalog has to be reached through Of before it can do
  // any work.
  catalog.impl_->world = &world;
  return catalog;
}

RemoteAssetCatalog* RemoteAssetCatalog::Current() {
  Engine::World* world = Engine::World::Current();
  return world ? &Of(*world) : nullptr;
}

bool RemoteAssetCatalog::Configure(Settings settings) {
  // A first load or query starts initialisation by itself, so it locks the settings too; file
  // paths are worked out from them on each use.
  if (impl_->init.IsSet()) {
    Engine::Log::Warning("The asset catalog is already initialised; configure it before Initialize");
    return false;
  }
  impl_->settings = std::move(settings);
  return true;
}

const RemoteAssetCatalog::Settings& RemoteAssetCatalog::GetSettings() const { return impl_->settings; }
std::filesystem::path RemoteAssetCatalog::CacheFolder() const { return impl_->Cache(); }
bool RemoteAssetCatalog::IsRemote() const { return impl_->Remote(); }
bool RemoteAssetCatalog::IsInitialized() const { return impl_->initDone; }

// Starts the work once and returns the same handle afterwards, even after a failure; a later
// UpdateCatalogs can still bring in an index.
InitializeHandle RemoteAssetCatalog::Initialize() {
  Impl& impl = *impl_;
  if (impl.init.IsSet()) return impl.init;
  auto state = impl.NewState<InitializeResult>();
  impl.init = InitializeHandle(state);
  impl.Later([&impl, state] {
    impl.FetchIndex([&impl, state](IndexOutcome fetched) {
      if (fetched.document) {
        impl.TakeIndex(fetched);
        return impl.EndInit(state, {}, false);
      }
      // A local folder has no cached copy to fall back on.
      if (!impl.Remote()) return impl.EndInit(state, std::move(fetched.error), false);
      // Offline (or a broken answer): the last index fetched keeps cached content usable.
      impl.OnWorker([file = impl.Cache() / kIndexFileName] { return ReadIndexFile(file); },
                    [&impl, state, networkError = std::move(fetched.error)](IndexOutcome cached) mutable {
                      // Reports the network error and not the missing copy, as it is the cause.
                      if (!cached.document) return impl.EndInit(state, std::move(networkError), false);
                      Engine::Log::Warning("The asset catalog uses its cached index: " + networkError.message);
                      cached.text.clear();  // already the cached copy
                      impl.TakeIndex(cached);
                      impl.EndInit(state, {}, true);
                    });
    });
  });
  return impl.init;
}

// Also works after a failed initialisation. If the fetch fails, the current index stays in use.
UpdateHandle RemoteAssetCatalog::UpdateCatalogs() {
  Impl& impl = *impl_;
  auto state = impl.NewState<UpdateResult>();
  impl.WhenReady(
      [&impl, state] {
        if (!state->valid) return;
        impl.FetchIndex([&impl, state](IndexOutcome fetched) {
          if (!fetched.document) return internal::Finish(state, std::move(fetched.error));
          UpdateResult result;
          // Stands in for a missing index, so every fetched catalog then counts as updated.
          const std::vector<CatalogEntry> none;
          const auto& before = impl.index ? impl.index->catalogs : none;
          const auto& after = fetched.document->catalogs;
          for (const CatalogEntry& now : after) {
            auto same = std::find_if(before.begin(), before.end(), [&](const CatalogEntry& was) {
              return was.name == now.name && was.hash == now.hash;
            });
            // New or changed. From A1, B1 to A2, C1 this lists A and C, and the loop below adds B,
            // which makes three.
            if (same == before.end()) result.updatedCatalogs.push_back(now.name);
          }
          for (const CatalogEntry& was : before) {
            auto kept =
                std::find_if(after.begin(), after.end(), [&](const CatalogEntry& now) { return now.name == was.name; });
            // Compares names only, so a catalog with a changed hash is not listed twice.
            if (kept == after.end()) result.updatedCatalogs.push_back(was.name);
          }
          result.updatedCatalogCount = static_cast<int>(result.updatedCatalogs.size());
          // Must follow the comparison: `before` refers into the index replaced here, and `after`
          // into the document moved out.
          impl.TakeIndex(fetched);
          internal::Finish(state, {}, std::move(result));
        });
      },
      *this);
  return UpdateHandle(state);
}

// An empty label selects every location. No match is a success with an empty list, and the copies
// in it outlast an index update.
LocationsHandle RemoteAssetCatalog::LoadResourceLocations(const std::string& label) {
  Impl& impl = *impl_;
  auto state = impl.NewState<std::vector<ResourceLocation>>();
  impl.WhenReady(
      [&impl, state, label] {
        if (!impl.index) return internal::Finish(state, impl.IndexMissing());
        std::vector<ResourceLocation> found;
        for (const CatalogEntry& catalog : impl.index->catalogs)
          for (const ResourceLocation& loc : catalog.locations)
            if (label.empty() || loc.HasLabel(label)) found.push_back(loc);
        internal::Finish(state, {}, std::move(found));
      },
      *this);
  return LocationsHandle(state);
}

AssetHandle RemoteAssetCatalog::LoadAsset(CatalogAssetKind kind, const std::string& address) {
  Impl& impl = *impl_;
  auto state = impl.NewState<CatalogAsset>();
  impl.WhenReady([&impl, state, kind, address] { impl.StartLoad(state, kind, address); }, *this);
  return AssetHandle(state);
}

DownloadSizeHandle RemoteAssetCatalog::GetDownloadSize(const std::string& address) {
  Impl& impl = *impl_;
  auto state = impl.NewState<DownloadSize>();
  impl.WhenReady(
      [&impl, state, address] {
        if (!impl.index) return internal::Finish(state, impl.IndexMissing());
        const ResourceLocation* loc = impl.Find(address);
        if (!loc)
          return internal::Finish(
              state, {CatalogErrorKind::InvalidKey, "No catalog location has the address \"" + address + "\"", {}});
        // The path and size are copied out now, because an update could replace the index, and
        // `loc` with it, before the reply.
        impl.OnWorker(
            [file = impl.FileOf(*loc)] {
              std::error_code ec;
              return fs::is_regular_file(file, ec);
            },
            [state, size = loc->size](bool onDevice) {
              internal::Finish(state, {}, DownloadSize{onDevice, onDevice ? 0 : size});
            });
      },
      *this);
  return DownloadSizeHandle(state);
}

bool RemoteAssetCatalog::ReleaseState(internal::OperationStateBase* state) {
  if (!state || !state->valid) return false;
  // Cleared first, so a second release stops at the check above. A load not yet granted has no
  // onRelease; Grant later sees that it is no longer valid and does not count it.
  state->valid = false;
  state->DropResult();
  auto onRelease = std::move(state->onRelease);
  state->onRelease = nullptr;
  if (onRelease) onRelease();
  return true;
}

// Counts assets, not handles: two handles to one entry count once, and entries still loading are
// left out.
std::size_t RemoteAssetCatalog::LoadedAssetCount() const {
  return static_cast<std::size_t>(std::count_if(impl_->entries.begin(), impl_->entries.end(), [](const auto& kv) {
    return kv.second->ready && kv.second->refCount > 0;
  }));
}

}  // namespace Mirvel::Platform::Catalog
