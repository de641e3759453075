// The download side of the CMS source: images, audio, videos, glTF models,
// content bundles and thumbnails through the file cache in the data folder,
// with requests for one asset joined to one transfer.
//
// Every disk touch (existence checks, reads, decoding, writes) runs on the
// world's worker pool; the answers come back on the main thread in a later
// frame and are dropped once the source is gone.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <system_error>
#include <utility>

#include "data/CmsCacheSidecars.h"
#include "data/CmsRequests.h"
#include "data/DatabaseTimestamp.h"
#include "data/DecodedAudioClip.h"
#include "data/PixelCacheFile.h"
#include "data/WebUploadDownloadHandler.h"
#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/ContentBundle.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileNames.h"
#include "platform/media/GltfImport.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;
namespace Media = Platform::Media;
namespace Net = Platform::Net;
using Status = UploadDownloadHandlerStatus;

namespace {

// Appended to the whole file name, so the sidecar of "abc.texture" is "abc.texture.metadata". For
// images and audio it holds the decoded properties as JSON, for bundles the modification time. The
// loaders treat content without its sidecar as not cached.
constexpr const char* kMetadataSuffix = ".metadata";
// Goes between the id and ".texture", and also makes the key in the join table. A thumbnail and
// the full image of one id therefore have separate files and separate transfers.
constexpr const char* kThumbnailSuffix = "_thumbnail";
// Beside a cached image: its decoded pixels (PixelCacheFile).
constexpr const char* kPixelsSuffix = ".pixels";

// These texts reach the caller through onFailed. One cause can have two texts, depending on
// whether it was met in the cached copy or right after a download, so keep the pairs apart when
// changing them.
constexpr const char* kNotAUuid = "Parameter is not a uuid";
constexpr const char* kNotAValidType = "Parameter is not a valid type";
constexpr const char* kNoVideoInfo = "Could not get info for video asset, not downloading video";
constexpr const char* kNoImageInfo = "Could not get info for vista, not downloading.";
constexpr const char* kImageInfoUnreadable = "Could not get info for image asset, not downloading image";
constexpr const char* kImageCacheReadFailed = "Could not load image asset (network error)";
constexpr const char* kImageCacheInvalid = "Could not load image asset (too large or invalid format)";
constexpr const char* kImageDownloadUndecodable = "Could not download image asset";
constexpr const char* kImageTooLarge = "Image processing error (e.g. too large)";
constexpr const char* kNoAssetInfo = "Could not get asset info";
constexpr const char* kAudioCacheReadFailed = "Could not load audio asset (network error)";
constexpr const char* kAudioCacheInvalid = "Could not load audio asset (too large or invalid format)";
constexpr const char* kAudioDownloadUndecodable = "Could not download audio clip";
constexpr const char* kNoGltfInfo = "Could not get info for gltf model, not downloading.";
constexpr const char* kGltfUnbuildable = "Could not load gltf model";
constexpr const char* kNoBundleItem = "Could not download asset bundle";
constexpr const char* kBundleItemUnreadable = "Could not parse asset bundle";
constexpr const char* kNoBundleFileId = "Could not get asset bundle uuid";
constexpr const char* kNoBundleInfo = "Could not get info for asset bundle, not downloading.";
constexpr const char* kBundleUnopenable = "Could not load asset bundle";
constexpr const char* kBundleEmpty = "Could not load game objects from asset bundle";
constexpr const char* kFileMissing = "Could not download file";
// Used in two directions: looked for in the client's error text to choose the status of a failed
// thumbnail, and put in front of the decoder's error when the picture itself cannot be decoded.
constexpr const char* kDataProcessingMarker = "Data Processing Error";
constexpr std::size_t kMaxQuotedBody = 1024;

// The error_code overload does not throw; a missing file, a folder and a path that cannot be
// examined all answer false.
bool IsFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// Deleting a file that is not there is no error, and a failed delete is not reported. Callers go
// on either way.
void RemoveFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// Binary mode keeps the bytes unchanged on every platform. An empty file succeeds with an empty
// string; a file that cannot be opened returns false and leaves out as it was.
bool ReadFile(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Through a temporary file beside the target, flushed before and after the
// rename, so a reader never sees half a file and a power cut keeps either one.
bool WriteFileAtomic(const fs::path& file, std::string_view bytes) {
  // WriteAtomically answers with a text, and an empty one counts as success here.
  return Platform::Storage::WriteAtomically(file, bytes).empty();
}

fs::path WithSuffix(fs::path file, const char* suffix) {
  // += joins the text directly to the name, where / would start a new path part. The path is taken
  // by value, so the caller's own path is unchanged.
  file += suffix;
  return file;
}

// An id that can only name a file directly inside the data folder once a
// suffix is appended: CMS ids never hold separators, control characters or
// dot names.
bool IsLocalId(const std::string& id) { return Platform::Storage::IsPlainFileName(id); }

// Our own cache forms and temporary files: a server name with one of these
// endings could overwrite another asset's cache file, an info file or the
// tour database.
bool IsReservedExtension(const std::string& lowerExtension) {
  // The comparison is exact, so the extension must already be lower case, as SafeExtension returns
  // it. A new cache form with its own ending has to be added here, or a server file could take its
  // name.
  static const char* const reserved[] = {"txt", "metadata", "texture", "pixels", "audio", "bundle", "json", "part", ""};
  for (const char* r : reserved)
    if (lowerExtension == r) return true;
  // rfind with position 0 only tests the start: "tmp" and "tmp42" are reserved, "xtmp" is not.
  return lowerExtension.rfind("tmp", 0) == 0;
}

// The extension after the last "." of the name's last part, letters and
// digits only (at most 16 of them), lower case; empty when there is none.
std::string SafeExtension(const std::string& name) {
  // Both separators count on every platform. "clips/My.Intro.MP4" gives the base "My.Intro.MP4"
  // and the extension "mp4"; "v1.2/clip" gives the base "clip", which has no dot and so no
  // extension.
  const std::size_t sep = name.find_last_of("/\\");
  const std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string ext;
  for (char c : base.substr(dot + 1)) {
    // One character that is not a letter or digit rejects the whole extension instead of being
    // skipped. The casts are needed because isalnum and tolower are undefined for negative char
    // values.
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return ext.size() > 16 ? std::string() : ext;
}

// The local name of a cached video or glTF file. The server's storage name
// is used only when it is a plain file name of ours to take; anything else
// (a path, a dot name, a hidden file, one of our cache forms) becomes the id
// with the name's extension, so no answer can place a file outside the data
// folder or over another cache file.
std::string LocalNameForServerFile(const std::string& filenameDisk, const std::string& id) {
  // The plain-name test comes first so that front() is only reached for a name that passed it.
  const bool plain = Platform::Storage::IsPlainFileName(filenameDisk) && filenameDisk.front() != '.';
  const std::string ext = SafeExtension(filenameDisk);
  // With the id "7f3a", "intro.mp4" is kept, "../intro.mp4" becomes "7f3a.mp4", and "notes.json"
  // becomes "7f3a" because its ending is reserved. Downloads and PresenceOnDisk both take the name
  // from here; if they used different rules, a stored file would not be found again.
  if (plain && !IsReservedExtension(ext)) return filenameDisk;
  return ext.empty() || IsReservedExtension(ext) ? id : id + "." + ext;
}

// The largest side the app takes; the settings' value when it is usable.
int MaxImageSide(const CmsSettings& settings) {
  // A setting above the decoder's limit is lowered to that limit; zero or a negative setting
  // selects the default.
  return settings.maxImageSide > 0 ? std::min(settings.maxImageSide, Media::ImageLimits::kMaxSide)
                                   : CmsSettings::kDefaultMaxImageSide;
}

// The size to ask the server for: the row's own, or one that keeps the aspect
// and fits both sides into maxSide, in single precision as the server's
// clients do (3000 x 1000 -> 2048 x 682). None when the row does not know
// its size (null width or height): a zero size is no transform servers take.
std::optional<std::pair<int, int>> RequestedImageSize(int width, int height, int maxSide) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // An image that already fits is requested at its own size and never enlarged: 800 x 600 stays
  // 800 x 600 with a limit of 2048.
  if (width <= maxSide && height <= maxSide) return std::pair{width, height};
  // The smaller ratio makes both sides fit. For 3000 x 1000 and 2048 the ratios are about 0.683
  // and 2.048; with 0.683 the height is 682.67, which the cast cuts to 682. For 2049 x 1 the
  // height falls just below 1 and would be cut to 0, hence the lower bound.
  const float scale = std::min(static_cast<float>(maxSide) / static_cast<float>(width),
                               static_cast<float>(maxSide) / static_cast<float>(height));
  const float w = static_cast<float>(width) * scale;
  const float h = static_cast<float>(height) * scale;
  // A sliver (2049 x 1) must not become a zero side.
  return std::pair{std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h))};
}

// Written for full images and thumbnails alike. The format is stored as the number of its enum
// value, so renumbering Engine::TextureFormat would change the meaning of sidecars already on
// disk.
std::string ImageMetadataJson(int width, int height, Engine::TextureFormat format, const std::string& name) {
  nlohmann::ordered_json j;
  j["width"] = width;
  j["height"] = height;
  j["format"] = static_cast<int>(format);
  j["originalFilename"] = name;
  // With the replace handler, invalid UTF-8 in the name turns into replacement characters; the
  // default handler would throw from inside the worker step.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string AudioMetadataJson(int channels, std::int64_t samples, int frequency, const std::string& name) {
  nlohmann::ordered_json j;
  j["channels"] = channels;
  j["samples"] = samples;
  j["frequency"] = frequency;
  j["originalFilename"] = name;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Takes the audio by value so that the sample buffer can be moved into the clip instead of copied.
std::shared_ptr<DecodedAudioClip> MakeClip(Media::DecodedAudio audio, const std::string& name) {
  auto clip = std::make_shared<DecodedAudioClip>();
  clip->name = name;
  clip->channels = audio.channels;
  clip->samples = audio.samples;
  clip->frequency = audio.frequency;
  // The samples are divided by the frequency alone, not by the channel count: 96000 samples at
  // 48000 Hz are 2 seconds, in mono or stereo. A frequency of zero gives length 0 instead of a
  // division by zero.
  clip->lengthSeconds =
      audio.frequency > 0 ? static_cast<double>(audio.samples) / static_cast<double>(audio.frequency) : 0.0;
  clip->data = std::move(audio.interleaved);
  return clip;
}

std::string RefusedAddressText(const std::string& url) {
  // The address holds the access token in its query, and this text goes to the log and to the
  // caller, so it must pass through Redact first.
  return "The CMS address must use https (or a loopback host); the access token is not sent to " + Cms::Redact(url);
}

std::vector<std::uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// The steps of each kind. A nested type, so the steps reach the source's
// tables without widening its interface.
struct WebUploadDownloadHandler::DownloadOps {
  using Self = WebUploadDownloadHandler;

  // One caller's request, shared by the steps it passes through.
  struct Request {
    // Serves as the stem of the local file names and, except for bundles, as the key or the start
    // of the key in the join table.
    std::string id;
    AssetKind kind = AssetKind::Texture;
    // The three callbacks move into the join table's entry when the request joins or starts a
    // transfer. From then on Deliver answers for it, not Fail or Complete.
    OnAssetCompleted onCompleted;
    OnHandlerFailed onFailed;
    OnHandlerProgress onProgress;
    // Filled by the steps and handed over on completion. Requests joined to one transfer all
    // receive the result object of the request that started it, so nothing specific to one caller
    // may be stored in it.
    std::shared_ptr<AssetDownloadResult> result = std::make_shared<AssetDownloadResult>();
  };
  using RequestPtr = std::shared_ptr<Request>;

  // Every result names the CMS id it was asked for.
  static RequestPtr NewRequest(AssetKind kind, const std::string& uuid, OnAssetCompleted onCompleted,
                               OnHandlerFailed onFailed, OnHandlerProgress onProgress) {
    auto req = std::make_shared<Request>();
    req->id = uuid;
    req->kind = kind;
    req->onCompleted = std::move(onCompleted);
    req->onFailed = std::move(onFailed);
    req->onProgress = std::move(onProgress);
    req->result->isFromWebCMS = true;
    // For scene objects, Bundle later replaces this with the id of the platform's bundle file.
    req->result->address = uuid;
    return req;
  }

  // How a transfer's after-step ended, for every request joined to it.
  struct Outcome {
    // The defaults describe success; status and message are only read when ok is false.
    bool ok = true;
    Status status = Status::Success;
    std::string message;
    bool progressBeforeFailure = false;  // a failure that still reports progress 1 first
    static Outcome Success() { return {}; }
    static Outcome Failure(Status status, std::string message, bool progressFirst = false) {
      // The members are set by position, so their order in the struct must match this list.
      return {false, status, std::move(message), progressFirst};
    }
  };
  using Finish = std::function<void(Outcome)>;
  using AfterTransfer = std::function<void(Finish)>;

  // --- answering ---

  static void Fail(const RequestPtr& req, Status status, const std::string& message) {
    // The callback is taken out of the request before it runs. A second failure then finds nothing
    // to call, and a callback that leads back here cannot run twice.
    if (auto onFailed = std::exchange(req->onFailed, nullptr)) onFailed(status, UploadDownloadError{message});
  }
  static void Complete(const RequestPtr& req) {
    if (auto onCompleted = std::exchange(req->onCompleted, nullptr)) onCompleted(req->result);
  }
  // For a request that never entered the join table, such as a model built from a local file.
  // Deliver is the counterpart for joined requests, and unlike it this sends no final progress.
  static void Answer(const RequestPtr& req, const Outcome& outcome) {
    if (outcome.ok)
      Complete(req);
    else
      Fail(req, outcome.status, outcome.message);
  }

  // Runs fn in the next frame unless the source is gone by then.
  static void Later(Self& self, std::function<void()> fn) {
    // Without a running world there is no scheduler, and fn is dropped. Refusals are sent through
    // here so that the caller's callback does not run inside the caller's own call.
    if (Engine::World* world = Engine::World::Current())
      (void)world->GetScheduler().NextFrame(std::move(fn), self.Alive());
  }

  template <class Work, class Reply>
  static void OnWorker(Self& self, Work work, Reply reply) {
    // The work runs off the main thread, so it must capture copies of paths and ids and never
    // self; the tables belong to the main thread and are only touched in the reply. A current
    // world is a precondition, which DownloadAsset and DownloadThumbnail test before any step
    // starts.
    Engine::World::Current()->PostWork(std::move(work), std::move(reply), self.Alive());
  }

  // GetAssetInfo whose answer is dropped once the source is gone.
  static void Info(Self& self, const std::string& id, AssetInfoType type, std::function<void(const AssetInfo&)> then) {
    // The callbacks passed as then hold a plain reference to the source, so the shared flag has to
    // be tested before they are entered.
    self.GetAssetInfo(id, type, [alive = self.Alive(), then = std::move(then)](const AssetInfo& info) {
      if (alive->alive.load(std::memory_order_acquire)) then(info);
    });
  }

  // A path joined with an absolute name becomes that absolute name and loses the folder. Names
  // must therefore have passed IsLocalId or come from LocalNameForServerFile before they get here.
  static fs::path InData(const Self& self, const std::string& name) { return self.settings_.dataFolder / name; }

  static std::string ContentUrl(const Self& self, const std::string& id) {
    // The query is already open, so callers add further parameters with "&". Both parts are
    // escaped, since a "&" or "#" inside the id or the token would change the query. The result
    // contains the token and must not be logged as it is.
    return self.Address("assets/" + Cms::EscapeUrlComponent(id) +
                        "?access_token=" + Cms::EscapeUrlComponent(self.settings_.accessToken));
  }

  // The HTTP client's error text without the token.
  static std::string SafeErrorText(const Self& self, std::string text) {
    return Cms::RedactSecret(std::move(text), self.settings_.accessToken);
  }

  // --- the join table ---

  // Adds the request to a running transfer under key and returns none, or
  // makes the entry (this request first) and returns it: the caller starts
  // the transfer. The entry hands its progress to every joined request once
  // per frame until the outcome is delivered.
  static std::shared_ptr<DownloadCallbacks> JoinOrCreate(Self& self, const std::string& key, const RequestPtr& req) {
    // The key is the asset id, the bundle file id, or the id with the thumbnail suffix. A joining
    // request adds only its callbacks; its own result object is not used.
    if (auto it = self.downloadsInProgress_.find(key); it != self.downloadsInProgress_.end()) {
      Add(*it->second, req);
      return nullptr;
    }
    auto entry = std::make_shared<DownloadCallbacks>();
    Add(*entry, req);
    self.downloadsInProgress_[key] = entry;
    // The ticker's function must not own the entry, or the scheduler would keep the entry alive
    // for as long as the ticker exists.
    std::weak_ptr<DownloadCallbacks> weakEntry = entry;
    entry->ticker = Engine::World::Current()->GetScheduler().Every(
        0.0,
        [weakEntry] {
          auto e = weakEntry.lock();
          if (!e) return;
          const auto callbacks = e->onProgress;  // a callback may join or release
          for (const auto& onProgress : callbacks)
            if (onProgress) onProgress(e->progress);
        },
        0.0, self.Alive());
    return entry;
  }

  static void Add(DownloadCallbacks& entry, const RequestPtr& req) {
    // The three lists are read by the same index in Deliver, so an empty callback is pushed as
    // well. Leaving one out would pair the later requests with the wrong callbacks.
    entry.onCompleted.push_back(std::move(req->onCompleted));
    entry.onFailed.push_back(std::move(req->onFailed));
    entry.onProgress.push_back(std::move(req->onProgress));
    // The number GetNumOfCallbacks reports. ReduceNumOfCallbacks can lower it, so it may be
    // smaller than the length of the lists.
    entry.numberOfHandlers += 1;
  }

  // Hands the outcome to every joined request in join order, then removes
  // the entry (after the callbacks returned, so a release made from inside a
  // completion still sees it).
  static void Deliver(Self& self, const std::string& key, const std::shared_ptr<DownloadCallbacks>& entry,
                      const std::shared_ptr<AssetDownloadResult>& result, const Outcome& outcome) {
    // The ticker stops first, so that no older progress value follows the outcome.
    if (Engine::World* world = Engine::World::Current()) world->GetScheduler().Abort(entry->ticker);
    // A callback can call back into the source and change the entry, so the loop runs over copies
    // of the lists. The alive flag is copied too, because it is read after a callback may have
    // destroyed the source.
    const auto completed = entry->onCompleted;
    const auto failed = entry->onFailed;
    const auto progress = entry->onProgress;
    const auto alive = self.Alive();
    for (std::size_t i = 0; i < completed.size(); ++i) {
      // Each request gets progress 1 just before its own completion. A failure sends it only when
      // the outcome asks for it.
      if ((outcome.ok || outcome.progressBeforeFailure) && progress[i]) progress[i](1.0f);
      if (outcome.ok) {
        if (completed[i]) completed[i](result);
      } else if (failed[i]) {
        failed[i](outcome.status, UploadDownloadError{outcome.message});
      }
      // Neither self nor its tables may be touched after this test fails, so the remaining
      // requests are not called either.
      if (!alive->alive.load(std::memory_order_acquire)) return;  // a callback let the source go
    }
    // The entry is compared as well as the key, so that only the entry delivered here is erased
    // and not another one stored under the same key.
    if (auto it = self.downloadsInProgress_.find(key); it != self.downloadsInProgress_.end() && it->second == entry)
      self.downloadsInProgress_.erase(it);
  }

  // One GET whose answer goes through a temporary file into `target`. A new
  // entry runs `beforeSend` on a worker first; any failure of the transfer
  // runs `onTransferFailed` on a worker before the failure is delivered.
  static void Transfer(Self& self, const RequestPtr& req, const std::string& key, const std::string& url,
                       const fs::path& target, AfterTransfer after, std::function<void()> beforeSend = {},
                       std::function<void()> onTransferFailed = {}) {
    // When the request joins, the after, beforeSend and onTransferFailed passed with it are
    // dropped; those of the request that started the transfer serve everyone.
    auto entry = JoinOrCreate(self, key, req);
    if (!entry) return;  // the running transfer answers this request too
    // This is the object every joined request receives, so the after-step has to fill this one.
    auto result = req->result;
    // The message goes to the log and to the callers, so any token must be removed before it is
    // passed in.
    auto failWith = [&self, key, entry, result, onTransferFailed](std::string message) {
      Engine::Log::Warning("CMS download of " + key + " failed: " + message);
      auto deliver = [&self, key, entry, result, message] {
        Deliver(self, key, entry, result, Outcome::Failure(Status::GenericError, message));
      };
      // The clean-up finishes before anyone hears of the failure, so a caller that tries again
      // from its callback does not meet the state the clean-up was to remove.
      if (onTransferFailed)
        OnWorker(self, onTransferFailed, deliver);
      else
        deliver();
    };
    // Runs on the main thread: directly from Transfer, or as the reply once beforeSend has
    // finished on its worker.
    auto send = [&self, url, target, entry, after = std::move(after), failWith, key, result] {
      if (!Cms::MayCarryToken(url)) {
        // Nothing is sent to a refused address. The failure waits one frame, because without a
        // beforeSend this code still runs inside the caller's own call.
        Later(self, [failWith, url] { failWith(RefusedAddressText(url)); });
        return;
      }
      Net::HttpRequest request;
      request.method = Net::HttpMethod::Get;
      request.url = url;
      request.downloadPath = target;
      // Nothing bounds a download here but the client's longest time-out:
      // videos and bundles can be large.
      request.timeoutSeconds = Net::HttpRequest::kMaxTimeoutSeconds;
      // The client only stores the newest value in the entry and the entry's ticker passes it on,
      // so many progress reports within a frame cause one round of callbacks. The weak pointer
      // keeps the request from owning the entry.
      std::weak_ptr<DownloadCallbacks> weakEntry = entry;
      request.onProgress = [weakEntry](double value) {
        if (auto e = weakEntry.lock()) e->progress = static_cast<float>(std::clamp(value, 0.0, 1.0));
      };
      request.owner = self.Alive();
      (void)self.Client().Send(
          std::move(request), [&self, target, after, failWith, key, entry, result](Net::HttpResponse response) {
            if (!response.Succeeded()) {
              failWith(SafeErrorText(self, response.errorText));
              return;
            }
            // A successful response is not enough: the after-steps open the target, so its
            // presence is checked on a worker first.
            OnWorker(
                self, [target] { return IsFile(target); },
                [&self, after, failWith, key, entry, result](bool present) {
                  if (!present) {
                    failWith(kFileMissing);
                    return;
                  }
                  // The after-step has to call its Finish once on every path. Without that call
                  // the entry stays in the table, and every later request under the key would join
                  // it and wait.
                  after([&self, key, entry, result](Outcome outcome) { Deliver(self, key, entry, result, outcome); });
                });
          });
    };
    if (beforeSend)
      OnWorker(self, beforeSend, send);
    else
      send();
  }

  // --- images ---

  static void Image(Self& self, const RequestPtr& req) {
    // Both files must exist for the cache to be used; a ".texture" without its sidecar is fetched
    // again.
    const fs::path content = InData(self, req->id + ".texture");
    const fs::path sidecar = WithSuffix(content, kMetadataSuffix);
    OnWorker(
        self, [content, sidecar] { return IsFile(content) && IsFile(sidecar); },
        [&self, req, content](bool cached) {
          // Tested in the reply because the join table belongs to the main thread. While a
          // transfer runs under this id the file may be about to be replaced, so the request takes
          // the server path, where it joins that transfer.
          if (cached && !self.downloadsInProgress_.contains(req->id))
            ImageFromCache(self, req, content);
          else
            ImageFromServer(self, req, content);
        });
  }

  // The cached image's pixels when they were kept for this very file, else
  // the file decoded (and its pixels kept for the next time).
  static Media::DecodedImage LoadCachedImage(const fs::path& content) {
    const fs::path pixels = WithSuffix(content, kPixelsSuffix);
    std::error_code ec;
    // The size is all that ReadPixelCache is told about the source file, so a new image of equal
    // size would look the same to it. That is why the download removes the kept pixels before it
    // replaces the image.
    const std::uintmax_t sourceSize = fs::file_size(content, ec);
    // If the size cannot be read, the kept pixels are neither used nor written, and the image is
    // decoded from its file.
    if (!ec) {
      PixelCacheRead kept = ReadPixelCache(pixels, sourceSize);
      if (kept.status == PixelCacheReadStatus::Ok) {
        Media::DecodedImage out;
        out.status = Media::ImageDecodeStatus::Ok;
        out.texture = std::move(kept.texture);
        return out;
      }
    }
    Media::DecodedImage decoded = Media::DecodeImageFile(content);
    // ReadFailed is not in this list: the file may be good and only unreadable at the moment, so
    // it stays. The sidecar may remain too, since without the content it does not count as a
    // cached image.
    if (decoded.status == Media::ImageDecodeStatus::NotAnImage || decoded.status == Media::ImageDecodeStatus::TooLarge) {
      // A cached copy that can never decode is dropped, so the next load fetches it again.
      RemoveFile(content);
      RemoveFile(pixels);
    } else if (decoded.status == Media::ImageDecodeStatus::Ok && decoded.texture && !ec) {
      KeepPixels(pixels, *decoded.texture, sourceSize);
    }
    return decoded;
  }

  // Does disk work, so it belongs on a worker. If the write fails, whatever stood at the path is
  // removed as well, so that pixels of an earlier image do not stay beside the new one.
  static void KeepPixels(const fs::path& pixels, const Engine::Texture2D& texture, std::uintmax_t sourceSize) {
    // Without them the next load decodes again, which is slower but right.
    if (!WriteFileAtomic(pixels, EncodePixelCache(texture, sourceSize))) RemoveFile(pixels);
  }

  static void ImageFromCache(Self& self, const RequestPtr& req, const fs::path& content) {
    OnWorker(
        self, [content] { return LoadCachedImage(content); },
        [req](Media::DecodedImage decoded) {
          // A read failure and an undecodable file get different statuses. In the second case this
          // request fails without a new download; LoadCachedImage has removed the file, so the
          // next request fetches it.
          if (decoded.status == Media::ImageDecodeStatus::ReadFailed)
            return Fail(req, Status::GenericError, kImageCacheReadFailed);
          if (decoded.status != Media::ImageDecodeStatus::Ok || !decoded.texture)
            return Fail(req, Status::DataProcessingError, kImageCacheInvalid);
          decoded.texture->name = req->id;
          req->result->texture = decoded.texture;
          Complete(req);
        });
  }

  static void ImageFromServer(Self& self, const RequestPtr& req, const fs::path& content) {
    Info(self, req->id, AssetInfoType::Asset, [&self, req, content](const AssetInfo& info) {
      if (info.result != Status::Success) return Fail(req, Status::GenericError, kNoImageInfo);
      const auto file = ParseCMSFileObjectData(info.data);
      if (!file) return Fail(req, Status::GenericError, kImageInfoUnreadable);
      // Read once and carried along, so the size asked for and the check of the decoded size use
      // the same limit even if the settings change during the transfer.
      const int maxSide = MaxImageSide(self.settings_);
      // For a 3000 x 1000 row and a limit of 2048 the address ends in
      // "&fit=cover&width=2048&height=682&quality=100".
      std::string url = ContentUrl(self, req->id);
      // Unknown size: the file as stored; the decoded size is checked below.
      if (const auto size = RequestedImageSize(file->width, file->height, maxSide))
        url += "&fit=cover&width=" + std::to_string(size->first) + "&height=" + std::to_string(size->second) +
               "&quality=100";
      const std::string id = req->id;
      auto result = req->result;
      // Runs on the main thread once the file is in place and moves straight to a worker to
      // decode. The picture that comes back is the one delivered, so it is not read from disk a
      // second time.
      Transfer(self, req, id, url, content, [&self, id, content, result, maxSide](Finish finish) {
        const fs::path sidecar = WithSuffix(content, kMetadataSuffix);
        OnWorker(
            self,
            [content, sidecar, id] {
              Media::DecodedImage decoded = Media::DecodeImageFile(content);
              const fs::path pixels = WithSuffix(content, kPixelsSuffix);
              std::error_code ec;
              const std::uintmax_t sourceSize = fs::file_size(content, ec);
              // If there is no texture or the size is unknown, pixels left at this path are
              // removed, since they would not belong to the file that is there now.
              if (decoded.status == Media::ImageDecodeStatus::Ok && decoded.texture && !ec)
                KeepPixels(pixels, *decoded.texture, sourceSize);
              else
                RemoveFile(pixels);
              // Written only after the image has decoded. Width, height and format come from the
              // decoded texture and not from the CMS row, because the server may have scaled the
              // image.
              if (decoded.status == Media::ImageDecodeStatus::Ok && decoded.texture)
                WriteFileAtomic(sidecar, ImageMetadataJson(decoded.texture->Width(), decoded.texture->Height(),
                                                           decoded.texture->Format(), id));
              return decoded;
            },
            [id, result, finish, maxSide](Media::DecodedImage decoded) {
              if (decoded.status != Media::ImageDecodeStatus::Ok || !decoded.texture)
                return finish(Outcome::Failure(Status::GenericError, kImageDownloadUndecodable));
              decoded.texture->name = id;
              // The files stay: the cache uses them next time.
              if (decoded.texture->Width() > maxSide || decoded.texture->Height() > maxSide)
                return finish(Outcome::Failure(Status::DataProcessingError, kImageTooLarge));
              result->texture = decoded.texture;
              finish(Outcome::Success());
            });
      }, [content] {
        // The pixels of the file the transfer replaces are no longer its.
        RemoveFile(WithSuffix(content, kPixelsSuffix));
      });
    });
  }

  // --- audio ---

  struct AudioDecode {
    Media::AudioDecodeResult decoded;
  };

  static void Audio(Self& self, const RequestPtr& req) {
    const fs::path content = InData(self, req->id + ".audio");
    const fs::path sidecar = WithSuffix(content, kMetadataSuffix);
    // The saved asset info counts as part of the cached clip, because the decoder is chosen by the
    // MIME type found in it.
    const fs::path info = InData(self, req->id + ".txt");
    OnWorker(
        self, [content, sidecar, info] { return IsFile(content) && IsFile(sidecar) && IsFile(info); },
        [&self, req, content, sidecar, info](bool cached) {
          // As for images, a transfer running under the id takes precedence over the files on
          // disk.
          if (cached && !self.downloadsInProgress_.contains(req->id))
            AudioFromCache(self, req, content, sidecar, info);
          else
            AudioFromServer(self, req, content);
        });
  }

  static void AudioFromCache(Self& self, const RequestPtr& req, const fs::path& content, const fs::path& sidecar,
                             const fs::path& info) {
    OnWorker(
        self,
        [content, sidecar, info] {
          std::string text;
          std::string type;
          // If the info cannot be read or parsed, type stays empty and AudioFormatForMimeType
          // decides what to do with an empty type.
          if (ReadFile(info, text))
            if (const auto file = ParseCMSFileObjectData(text)) type = file->type;
          AudioDecode out{Media::DecodeAudioFile(content, Media::AudioFormatForMimeType(type))};
          // Content that yields no clip is removed together with its sidecar and info, so the next
          // request goes to the server. After DecoderFailed the files stay, and the next request
          // tries them again.
          if (out.decoded.status == Media::AudioDecodeStatus::NoClip) {
            RemoveFile(content);
            RemoveFile(info);
            RemoveFile(sidecar);
          }
          return out;
        },
        [req](AudioDecode out) {
          if (out.decoded.status == Media::AudioDecodeStatus::DecoderFailed)
            return Fail(req, Status::GenericError, kAudioCacheReadFailed);
          if (out.decoded.status != Media::AudioDecodeStatus::Ok || !out.decoded.audio)
            return Fail(req, Status::DataProcessingError, kAudioCacheInvalid);
          req->result->audioClip = MakeClip(std::move(*out.decoded.audio), req->id);
          Complete(req);
        });
  }

  static void AudioFromServer(Self& self, const RequestPtr& req, const fs::path& content) {
    Info(self, req->id, AssetInfoType::Asset, [&self, req, content](const AssetInfo& info) {
      // Passes on the status of the info request itself, where images, videos and models answer
      // GenericError.
      if (info.result != Status::Success) return Fail(req, info.result, kNoAssetInfo);
      const auto file = ParseCMSFileObjectData(info.data);
      // Info that cannot be parsed does not stop an audio download; the type is left empty.
      // Images, videos and models fail at this point, since they need the size or the file name
      // from the row.
      const Media::AudioFileFormat format = Media::AudioFormatForMimeType(file ? file->type : std::string());
      const std::string id = req->id;
      auto result = req->result;
      Transfer(self, req, id, ContentUrl(self, id), content, [&self, id, content, format, result](Finish finish) {
        const fs::path sidecar = WithSuffix(content, kMetadataSuffix);
        OnWorker(
            self,
            [content, sidecar, format, id] {
              AudioDecode out{Media::DecodeAudioFile(content, format)};
              // No sidecar is written for a file that does not decode, so this step does not mark
              // such a file as cached.
              if (out.decoded.status == Media::AudioDecodeStatus::Ok && out.decoded.audio) {
                const Media::DecodedAudio& a = *out.decoded.audio;
                WriteFileAtomic(sidecar, AudioMetadataJson(a.channels, a.samples, a.frequency, id));
              }
              return out;
            },
            [id, result, finish](AudioDecode out) {
              if (out.decoded.status != Media::AudioDecodeStatus::Ok || !out.decoded.audio)
                return finish(Outcome::Failure(Status::GenericError, kAudioDownloadUndecodable));
              result->audioClip = MakeClip(std::move(*out.decoded.audio), id);
              finish(Outcome::Success());
            });
      });
    });
  }

  // --- videos ---

  static void Video(Self& self, const RequestPtr& req) {
    // The info is requested even when the video is already on disk, because the local name comes
    // from the row's filename_disk.
    Info(self, req->id, AssetInfoType::Asset, [&self, req](const AssetInfo& info) {
      const auto file = info.result == Status::Success ? ParseCMSFileObjectData(info.data) : std::nullopt;
      if (!file) return Fail(req, Status::GenericError, kNoVideoInfo);
      req->result->isTransparentVideo = file->transparent;
      const fs::path local = InData(self, LocalNameForServerFile(file->filename_disk, req->id));
      OnWorker(
          self, [local] { return IsFile(local); },
          [&self, req, local](bool present) {
            if (present) {
              req->result->videoPath = local.string();
              return Complete(req);
            }
            auto result = req->result;
            Transfer(self, req, req->id, ContentUrl(self, req->id), local, [local, result](Finish finish) {
              std::error_code ec;
              const fs::path absolute = fs::absolute(local, ec);
              result->videoPath = "file://" + (ec ? local : absolute).string();
              finish(Outcome::Success());
            });
          });
    });
  }

  // --- glTF models ---

  struct FileBytes {
    // Kept apart from read: a missing file leads to a download, while one that exists but cannot
    // be read fails the request with ReadError.
    bool present = false;
    bool read = false;
    std::vector<std::uint8_t> bytes;
  };

  static FileBytes ReadBytesOf(const fs::path& file) {
    FileBytes out;
    out.present = IsFile(file);
    std::string text;
    if (out.present && ReadFile(file, text)) {
      out.read = true;
      out.bytes = ToBytes(text);
    }
    return out;
  }

  // Names the file only, so the data folder's path does not appear in the message.
  static std::string ReadError(const fs::path& file) { return "Could not read " + file.filename().string(); }

  // Builds the model of the read bytes over the next frames.
  static void BuildModel(Self& self, FileBytes read, const fs::path& file,
                         const std::shared_ptr<AssetDownloadResult>& result, const Finish& finish) {
    if (!read.read) return finish(Outcome::Failure(Status::GenericError, ReadError(file)));
    // The import runs over many frames and is not tied to the source, so the flag is tested here
    // before finish, which leads back into the source's tables.
    CreateModelFromBytes(std::move(read.bytes), [alive = self.Alive(), result, finish](bool ok, Engine::Node* model) {
      if (!alive->alive.load(std::memory_order_acquire)) return;
      if (!ok || !model) return finish(Outcome::Failure(Status::GenericError, kGltfUnbuildable));
      // The result refers to the model weakly, so holding the result does not keep the node alive.
      result->loadedObject = model->Weak();
      result->isGltfModel = true;
      finish(Outcome::Success());
    });
  }

  static void Gltf(Self& self, const RequestPtr& req) {
    Info(self, req->id, AssetInfoType::Asset, [&self, req](const AssetInfo& info) {
      const auto file = info.result == Status::Success ? ParseCMSFileObjectData(info.data) : std::nullopt;
      if (!file) return Fail(req, Status::GenericError, kNoGltfInfo);
      const fs::path local = InData(self, LocalNameForServerFile(file->filename_disk, req->id));
      OnWorker(
          self, [local] { return ReadBytesOf(local); },
          [&self, req, local](FileBytes read) {
            // A request served from disk builds a model of its own. Requests joined to one
            // transfer share the single model built after it, because they share the result.
            if (read.present)
              return BuildModel(self, std::move(read), local, req->result,
                                [req](Outcome outcome) { Answer(req, outcome); });
            auto result = req->result;
            Transfer(self, req, req->id, ContentUrl(self, req->id), local, [&self, local, result](Finish finish) {
              OnWorker(
                  self, [local] { return ReadBytesOf(local); },
                  [&self, local, result, finish](FileBytes bytes) {
                    BuildModel(self, std::move(bytes), local, result, finish);
                  });
            });
          });
    });
  }

  // --- content bundles ---

  struct BundleCache {
    bool bundle = false;
    // True only when the sidecar exists and was read, so sidecarText can be relied on whenever
    // this is set.
    bool sidecar = false;
    std::string sidecarText;
  };
  struct BundleRead {
    // Empty when the file could not be read or could not be parsed; callers do not tell the two
    // apart.
    std::optional<Media::ContentBundleDocument> document;
  };

  static BundleRead ReadBundle(const fs::path& file) {
    BundleRead out;
    std::string text;
    if (ReadFile(file, text)) {
      const auto bytes = ToBytes(text);
      out.document = Media::ContentBundleDocument::Parse(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    }
    return out;
  }

  // The first template loaded for the bundle file, or none. A first
  // template that was destroyed elsewhere unloads the rest of its bundle.
  static Engine::Node* LoadedFirstTemplate(Self& self, const std::string& bundleId) {
    // Four tables describe a loaded bundle: templates by bundle file id, the bundle by its first
    // template's node id, the uses by that same node id, and the delivered results by bundle file
    // id. They have to change together, and Register and UnloadBundle do most of that.
    auto it = self.loadedObjectsForUuids_.find(bundleId);
    if (it == self.loadedObjectsForUuids_.end()) return nullptr;
    if (!it->second.empty())
      if (Engine::Node* first = it->second.front().Get()) return first;
    // UnloadBundle already erases these entries for a bundle it is given; the two lines after it
    // cover the case where no bundle of that name is found. They erase by key because the iterator
    // may no longer be valid.
    if (auto bundle = BundleNamed(self, bundleId)) UnloadBundle(self, bundle);
    self.loadedObjectsForUuids_.erase(bundleId);
    self.bundleHolders_.erase(bundleId);
    return nullptr;
  }

  static std::shared_ptr<Media::LoadedContentBundle> BundleNamed(Self& self, const std::string& bundleId) {
    // A linear search, since this table is keyed by node id. It relies on Open having set the
    // bundle's name to its file id. The returned shared pointer keeps the bundle alive while the
    // table entries are erased.
    for (const auto& [id, bundle] : self.loadedAssetBundlesForObjects_)
      if (bundle && bundle->name == bundleId) return bundle;
    return nullptr;
  }

  // Takes a loaded bundle's templates into the tables with `uses` uses of
  // the first (the requests that receive it); returns the first, or none
  // when the bundle holds none.
  static Engine::Node* Register(Self& self, const std::string& bundleId,
                                const std::shared_ptr<Media::LoadedContentBundle>& bundle,
                                const std::vector<Engine::WeakPtr<Engine::Node>>& templates, int uses) {
    // A bundle whose first template is missing or already destroyed is not entered in any table.
    Engine::Node* first = templates.empty() ? nullptr : templates.front().Get();
    if (!first) return nullptr;
    const Engine::NodeId firstId = first->Id();
    if (auto it = self.loadedAssetBundlesForObjects_.find(firstId); it != self.loadedAssetBundlesForObjects_.end()) {
      // Copied out of the map because UnloadBundle erases the entry the iterator points to. The
      // unloading must come before the lines below: it also clears the count under this node id
      // and would otherwise erase the new one.
      const auto earlier = it->second;
      if (earlier && earlier != bundle) UnloadBundle(self, earlier);
    }
    self.loadedAssetBundlesForObjects_[firstId] = bundle;
    self.loadedObjectsForUuids_[bundleId] = templates;
    // Zero is valid and creates the entry without a use; BundleFromCache passes it because
    // DeliverTemplate then counts its own request. The server path passes the number of receivers
    // instead.
    self.loadedObjectRefCount_[firstId] += uses;
    return first;
  }

  // Completes the request with a loaded template: one more use, unless
  // nobody is there to receive it.
  static void DeliverTemplate(Self& self, const RequestPtr& req, Engine::Node* first, const std::string& bundleId) {
    // Has to be tested before Complete, which takes the callback out of the request. A use counted
    // for a request without a receiver would have nobody to release it.
    if (req->onCompleted) {
      self.IncreaseRefCount(first);
      Holds(self, bundleId, req->result);
    }
    req->result->loadedObject = first->Weak();
    Complete(req);
  }

  // The results that delivered the bundle: while none of them is held any
  // more, nothing can reach the template through them.
  static void Holds(Self& self, const std::string& bundleId, const std::shared_ptr<AssetDownloadResult>& result) {
    auto& holders = self.bundleHolders_[bundleId];
    // Expired holders are cleared at each new delivery, so the list does not grow with every
    // result that was ever handed out.
    std::erase_if(holders, [](const std::weak_ptr<AssetDownloadResult>& h) { return h.expired(); });
    holders.push_back(result);
  }

  // Three conditions must all hold: the first template is alive, its count is above zero, and at
  // least one delivered result is still held. A bundle with 2 counted uses whose results have both
  // been dropped is therefore not in use.
  static bool InUse(Self& self, Engine::NodeId firstId, const Media::LoadedContentBundle& bundle) {
    const auto templates = self.loadedObjectsForUuids_.find(bundle.name);
    if (templates == self.loadedObjectsForUuids_.end() || templates->second.empty() ||
        !templates->second.front().Get())
      return false;
    const auto uses = self.loadedObjectRefCount_.find(firstId);
    if (uses == self.loadedObjectRefCount_.end() || uses->second <= 0) return false;
    const auto holders = self.bundleHolders_.find(bundle.name);
    return holders != self.bundleHolders_.end() &&
           std::any_of(holders->second.begin(), holders->second.end(),
                       [](const std::weak_ptr<AssetDownloadResult>& h) { return !h.expired(); });
  }

  // Unloads the bundle (its templates are destroyed) and forgets it in
  // every table.
  static void UnloadBundle(Self& self, std::shared_ptr<Media::LoadedContentBundle> bundle) {
    if (!bundle) return;
    // The whole table is searched, since the bundle may stand under more than one node id; the
    // count under each of those ids goes with it.
    for (auto b = self.loadedAssetBundlesForObjects_.begin(); b != self.loadedAssetBundlesForObjects_.end();) {
      if (b->second == bundle) {
        self.loadedObjectRefCount_.erase(b->first);
        b = self.loadedAssetBundlesForObjects_.erase(b);
      } else {
        ++b;
      }
    }
    self.loadedObjectsForUuids_.erase(bundle->name);
    self.bundleHolders_.erase(bundle->name);
    // Last, so that the tables no longer mention the bundle when its templates are destroyed.
    bundle->Unload(true);
  }

  static std::shared_ptr<Media::LoadedContentBundle> Open(Media::ContentBundleDocument document,
                                                          const std::string& bundleId) {
    auto bundle = std::make_shared<Media::LoadedContentBundle>(std::move(document), *Engine::World::Current());
    // The name must be the bundle file id. BundleNamed, InUse, UnloadBundle and
    // UnloadUnusedBundles use it to get from a bundle to the tables keyed by that id.
    bundle->name = bundleId;
    return bundle;
  }

  static void Bundle(Self& self, const RequestPtr& req) {
    // Takes two info requests: the first gives the bundle item, which names one file per platform,
    // and the second describes the chosen file.
    Info(self, req->id, AssetInfoType::AssetBundleItem, [&self, req](const AssetInfo& itemInfo) {
      if (itemInfo.result != Status::Success) return Fail(req, itemInfo.result, kNoBundleItem);
      const auto item = ParseCmsAssetBundle(itemInfo.data);
      if (!item) return Fail(req, Status::GenericError, kBundleItemUnreadable);
      const std::string bundleId =
          self.settings_.platform == BundlePlatform::Android ? item->platform_android : item->platform_ios;
      // A bundle file id from the server names a local file: it must be one.
      if (!IsLocalId(bundleId)) return Fail(req, Status::GenericError, kNoBundleFileId);
      // Transfers and templates are filed under the bundle file id, so the caller needs this
      // address, not the item's id, when it later calls ReleaseAssetBundleObject.
      req->result->address = bundleId;
      Info(self, bundleId, AssetInfoType::Asset, [&self, req, bundleId](const AssetInfo& fileInfo) {
        if (fileInfo.result != Status::Success) return Fail(req, Status::GenericError, kNoBundleInfo);
        // A bundle already in memory is delivered without comparing modification times, so a newer
        // file on the server is not picked up until this one is unloaded. The file info request
        // must still have succeeded.
        if (Engine::Node* first = LoadedFirstTemplate(self, bundleId))
          return DeliverTemplate(self, req, first, bundleId);
        // May be empty. The cached file then never counts as fresh, and the download runs without
        // a modification time.
        const auto file = ParseCMSFileObjectData(fileInfo.data);
        const fs::path content = InData(self, bundleId + ".bundle");
        const fs::path sidecar = WithSuffix(content, kMetadataSuffix);
        OnWorker(
            self,
            [content, sidecar] {
              BundleCache out;
              out.bundle = IsFile(content);
              out.sidecar = IsFile(sidecar) && ReadFile(sidecar, out.sidecarText);
              return out;
            },
            [&self, req, bundleId, file, content, sidecar](BundleCache cache) {
              // Fresh means that the moment saved in the sidecar equals the row's modified_on.
              // Both go through ModifiedMoment, so the comparison is between its results and not
              // between the raw texts.
              const bool fresh = file && cache.bundle && cache.sidecar &&
                                 ModifiedMoment(cache.sidecarText) == ModifiedMoment(file->modified_on);
              const bool usable = cache.bundle && !self.downloadsInProgress_.contains(bundleId);
              if (fresh && usable)
                BundleFromCache(self, req, bundleId, content);
              else
                BundleFromServer(self, req, bundleId, file ? std::optional(file->modified_on) : std::nullopt, content,
                                 sidecar);
            });
      });
    });
  }

  static void BundleFromCache(Self& self, const RequestPtr& req, const std::string& bundleId, const fs::path& content) {
    OnWorker(
        self, [content] { return ReadBundle(content); },
        [&self, req, bundleId](BundleRead read) {
          // Another request may have loaded it while this one read the file.
          if (Engine::Node* loaded = LoadedFirstTemplate(self, bundleId))
            return DeliverTemplate(self, req, loaded, bundleId);
          if (!read.document) return Fail(req, Status::GenericError, kBundleUnopenable);
          auto bundle = Open(std::move(*read.document), bundleId);
          const auto templates = bundle->LoadAllTemplates();
          // Registered with no uses; DeliverTemplate below adds the one for this request, so
          // counting it here too would keep the bundle from ever reaching zero.
          Engine::Node* first = Register(self, bundleId, bundle, templates, 0);
          if (!first) return Fail(req, Status::GenericError, kBundleEmpty);
          DeliverTemplate(self, req, first, bundleId);
        });
  }

  // The sidecar is written before the transfer, and removed again when the
  // transfer or the opening fails: it must never vouch for a bundle file
  // that is older than it (a failed transfer leaves the old file in place).
  static void BundleFromServer(Self& self, const RequestPtr& req, const std::string& bundleId,
                               std::optional<std::string> modifiedOn, const fs::path& content,
                               const fs::path& sidecar) {
    auto result = req->result;
    // Saves modified_on exactly as the server sent it; Bundle compares it on the next request. It
    // runs only for the request that starts the transfer.
    auto beforeSend = [sidecar, modifiedOn] {
      if (modifiedOn)
        WriteFileAtomic(sidecar, *modifiedOn);
      else
        RemoveFile(sidecar);  // an old time must not stand beside a new file
    };
    auto dropSidecar = [sidecar] { RemoveFile(sidecar); };
    Transfer(
        self, req, bundleId, ContentUrl(self, bundleId), content,
        [&self, bundleId, content, sidecar, result](Finish finish) {
          OnWorker(
              self,
              [content, sidecar] {
                BundleRead read = ReadBundle(content);
                // The file is there but is no bundle. Without the sidecar the next request will
                // not call it fresh and downloads it again.
                if (!read.document) RemoveFile(sidecar);
                return read;
              },
              [&self, bundleId, result, finish](BundleRead read) {
                if (!read.document) {
                  self.loadedObjectsForUuids_.erase(bundleId);
                  // The file did arrive, so the joined requests get progress 1 before this
                  // failure.
                  return finish(Outcome::Failure(Status::GenericError, {}, /*progressFirst=*/true));
                }
                auto bundle = Open(std::move(*read.document), bundleId);
                const auto templates = bundle->LoadAllTemplates();
                // Fails as the cached bundle does: a bundle without templates is no content.
                if (templates.empty() || !templates.front().Get())
                  return finish(Outcome::Failure(Status::GenericError, kBundleEmpty));
                // Every joined request that receives the template is one use.
                int receivers = 0;
                // The entry is still in the table, because Deliver erases it only after the
                // callbacks. With three joined requests, one of them without a completion
                // callback, the template starts with 2 uses.
                if (auto entry = self.downloadsInProgress_.find(bundleId); entry != self.downloadsInProgress_.end())
                  receivers = static_cast<int>(std::count_if(entry->second->onCompleted.begin(),
                                                             entry->second->onCompleted.end(),
                                                             [](const OnAssetCompleted& c) { return bool(c); }));
                Engine::Node* first = Register(self, bundleId, bundle, templates, receivers);
                // One holder is enough for all receivers, since they share this result object. The
                // bundle counts as held until the last of them lets it go.
                if (receivers > 0) Holds(self, bundleId, result);
                result->loadedObject = first->Weak();
                finish(Outcome::Success());
              });
        },
        beforeSend, dropSidecar);
  }

  // --- thumbnails ---

  struct ThumbnailCache {
    bool ok = false;
    int width = 0;
    int height = 0;
    Engine::TextureFormat format = Engine::TextureFormat::RGBA32;
    std::string name;
    // The pixels without any header, four bytes each in the order r, g, b, a, as
    // ThumbnailFromServer writes them.
    std::string raw;
  };

  static ThumbnailCache ReadThumbnail(const fs::path& raw, const fs::path& sidecar) {
    ThumbnailCache out;
    std::string meta;
    if (!ReadFile(sidecar, meta) || !ReadFile(raw, out.raw)) return out;
    // The raw size is passed in so that the sidecar can be checked against it. ThumbnailFromCache
    // reads width x height x 4 bytes without a further test, so ok must stay false for data that
    // does not match.
    const std::optional<ThumbnailSidecar> read = ReadThumbnailSidecar(meta, out.raw.size());
    if (!read) return out;
    out.ok = true;
    out.width = read->width;
    out.height = read->height;
    out.format = read->format;
    out.name = read->name;
    return out;
  }

  static void Thumbnail(Self& self, const RequestPtr& req) {
    // The name is "<id>_thumbnail.texture". It shares its ending with full images but holds raw
    // pixels, not an encoded picture.
    const fs::path raw = InData(self, req->id + kThumbnailSuffix + ".texture");
    const fs::path sidecar = WithSuffix(raw, kMetadataSuffix);
    OnWorker(
        self, [raw, sidecar] { return IsFile(raw) && IsFile(sidecar); },
        [&self, req, raw, sidecar](bool cached) {
          // A full download under the id may be replacing what the thumbnail came from.
          if (cached && !self.downloadsInProgress_.contains(req->id))
            ThumbnailFromCache(self, req, raw, sidecar);
          else
            ThumbnailFromServer(self, req, raw, sidecar);
        });
  }

  static void ThumbnailFromCache(Self& self, const RequestPtr& req, const fs::path& raw, const fs::path& sidecar) {
    OnWorker(
        self, [raw, sidecar] { return ReadThumbnail(raw, sidecar); },
        [&self, req, raw, sidecar](ThumbnailCache cache) {
          // A damaged cache (unreadable sidecar, foreign format, raw data of the
          // wrong size) is as good as none: fetch again and replace both files,
          // or the picture would never show.
          if (!cache.ok) {
            Engine::Log::Warning("a cached thumbnail cannot be read; fetching it again");
            return ThumbnailFromServer(self, req, raw, sidecar);
          }
          {
            auto texture = std::make_shared<Engine::Texture2D>(cache.width, cache.height, cache.format, false);
            texture->name = cache.name;
            // Both sides are widened before the multiplication, so the product is not computed in
            // int.
            std::vector<Engine::Color32> pixels(static_cast<std::size_t>(cache.width) *
                                                static_cast<std::size_t>(cache.height));
            for (std::size_t i = 0; i < pixels.size(); ++i) {
              // Pixel i starts at byte 4 * i: pixel 3 is read from bytes 12 to 15.
              const auto* p = reinterpret_cast<const std::uint8_t*>(cache.raw.data()) + i * 4u;
              pixels[i] = Engine::Color32{p[0], p[1], p[2], p[3]};
            }
            texture->SetPixels32(pixels);
            texture->Apply(false);
            req->result->texture = std::move(texture);
          }
          Complete(req);
        });
  }

  struct ThumbnailDecode {
    Media::DecodedImage decoded;
  };

  static void ThumbnailFromServer(Self& self, const RequestPtr& req, const fs::path& raw, const fs::path& sidecar) {
    const std::string key = req->id + kThumbnailSuffix;
    // Uses the join table but not Transfer: no downloadPath is set, so the picture is taken from
    // the response body, and what is stored are its decoded pixels. Every path below has to end in
    // Deliver, or the entry would stay in the table.
    auto entry = JoinOrCreate(self, key, req);
    if (!entry) return;
    const std::string id = req->id;
    auto result = req->result;
    auto fail = [&self, key, entry, result](Status status, std::string message) {
      Deliver(self, key, entry, result, Outcome::Failure(status, std::move(message)));
    };
    const std::string url = ContentUrl(self, id) + "&width=512&height=512&fit=inside&format=png&quality=90";
    // Answers NotFound for a refused address, where Transfer answers GenericError. The answer
    // waits for the next frame, so the callbacks do not run inside the caller's own call.
    if (!Cms::MayCarryToken(url)) return Later(self, [fail, url] { fail(Status::NotFound, RefusedAddressText(url)); });
    Net::HttpRequest request;
    request.method = Net::HttpMethod::Get;
    request.url = url;
    request.timeoutSeconds = Net::HttpRequest::kMaxTimeoutSeconds;
    std::weak_ptr<DownloadCallbacks> weakEntry = entry;
    request.onProgress = [weakEntry](double value) {
      if (auto e = weakEntry.lock()) e->progress = static_cast<float>(std::clamp(value, 0.0, 1.0));
    };
    request.owner = self.Alive();
    (void)self.Client().Send(std::move(request), [&self, id, raw, sidecar, key, entry, result,
                                                  fail](Net::HttpResponse response) {
      if (!response.Succeeded()) {
        const std::string text = SafeErrorText(self, response.errorText);
        // A thumbnail failure counts as NotFound unless the client's error text contains the
        // marker.
        const Status status =
            text.find(kDataProcessingMarker) != std::string::npos ? Status::DataProcessingError : Status::NotFound;
        std::string body = SafeErrorText(self, response.body.substr(0, kMaxQuotedBody));
        return fail(status, text + ", " + body);
      }
      OnWorker(
          self,
          [body = std::move(response.body), raw, sidecar, id] {
            ThumbnailDecode out;
            out.decoded = Media::DecodeImageBytes(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
            const auto& texture = out.decoded.texture;
            if (out.decoded.status != Media::ImageDecodeStatus::Ok || !texture) return out;
            const Engine::PixelSpan pixels = texture->GpuPixels();
            // Four bytes per pixel: a 512 x 341 picture has 174592 pixels and gives 698368 bytes.
            // The byte order has to stay the same as in ThumbnailFromCache.
            std::string bytes(pixels.size() * 4u, '\0');
            for (std::size_t i = 0; i < pixels.size(); ++i) {
              bytes[i * 4u + 0] = static_cast<char>(pixels[i].r);
              bytes[i * 4u + 1] = static_cast<char>(pixels[i].g);
              bytes[i * 4u + 2] = static_cast<char>(pixels[i].b);
              bytes[i * 4u + 3] = static_cast<char>(pixels[i].a);
            }
            // Pixels first: the sidecar is what makes the pair count as cached.
            if (WriteFileAtomic(raw, bytes))
              WriteFileAtomic(sidecar, ImageMetadataJson(texture->Width(), texture->Height(), texture->Format(), id));
            return out;
          },
          [&self, id, key, entry, result, fail](ThumbnailDecode out) {
            // Only decoding decides the outcome. If the cache files could not be written, the
            // picture is still delivered.
            if (out.decoded.status != Media::ImageDecodeStatus::Ok || !out.decoded.texture)
              return fail(Status::DataProcessingError, std::string(kDataProcessingMarker) + ", " + out.decoded.error);
            out.decoded.texture->name = id;
            result->texture = out.decoded.texture;
            Deliver(self, key, entry, result, Outcome::Success());
          });
    });
  }

  // --- presence ---

  static AssetPresence PresenceOnDisk(const CmsSettings& settings, const std::string& id) {
    // Runs on a worker with a copy of the settings, so it must not reach into the source. It only
    // checks that files exist and does not open the media, so OnDevice does not promise that they
    // decode. Its rules have to follow those of the loaders.
    const fs::path folder = settings.dataFolder;
    const fs::path image = folder / (id + ".texture");
    if (IsFile(image) && IsFile(WithSuffix(image, kMetadataSuffix))) return AssetPresence::OnDevice;
    const fs::path audio = folder / (id + ".audio");
    const fs::path info = folder / (id + ".txt");
    if (IsFile(audio) && IsFile(WithSuffix(audio, kMetadataSuffix)) && IsFile(info)) return AssetPresence::OnDevice;
    std::string text;
    // Without saved info there is no way to learn the local name of a video, a model or a bundle,
    // so the search ends here.
    if (!IsFile(info) || !ReadFile(info, text)) return AssetPresence::NotOnDevice;
    if (const auto file = ParseCMSFileObjectData(text); file && !file->filename_disk.empty())
      if (IsFile(folder / LocalNameForServerFile(file->filename_disk, id))) return AssetPresence::OnDevice;
    // The id does not tell its kind, so the same text is also tried as a bundle item, and the file
    // of the current platform is looked for. The modification time is not compared, so an outdated
    // bundle still counts as on the device.
    if (const auto item = ParseCmsAssetBundle(text)) {
      const std::string bundleId =
          settings.platform == BundlePlatform::Android ? item->platform_android : item->platform_ios;
      if (IsLocalId(bundleId)) {
        const fs::path bundle = folder / (bundleId + ".bundle");
        if (IsFile(bundle) && IsFile(WithSuffix(bundle, kMetadataSuffix))) return AssetPresence::OnDevice;
      }
    }
    return AssetPresence::NotOnDevice;
  }
};

// --- the class's download operations ---

void WebUploadDownloadHandler::DownloadAsset(AssetKind kind, const std::string& uuid, OnAssetCompleted onCompleted,
                                             OnHandlerFailed onFailed, OnHandlerProgress onProgress) {
  using Ops = DownloadOps;
  auto req = Ops::NewRequest(kind, uuid, std::move(onCompleted), std::move(onFailed), std::move(onProgress));
  // Without a world there is no next frame, so this failure is the one that is reported inside the
  // call.
  if (!Engine::World::Current()) return Ops::Fail(req, Status::GenericError, "No world is running");
  // Must come before the kinds are told apart, since they build file names from the id.
  if (!IsLocalId(uuid)) return Ops::Later(*this, [req] { Ops::Fail(req, Status::ParameterError, kNotAUuid); });
  switch (kind) {
    case AssetKind::Texture:
    // A sprite takes the same path as a texture, and its result carries a texture.
    case AssetKind::Sprite: return Ops::Image(*this, req);
    case AssetKind::AudioClip: return Ops::Audio(*this, req);
    case AssetKind::VideoClip: return Ops::Video(*this, req);
    case AssetKind::GltfModel: return Ops::Gltf(*this, req);
    case AssetKind::SceneObject: return Ops::Bundle(*this, req);
  }
  // Reached only by a kind value outside the cases above, since each of them returns.
  Ops::Later(*this, [req] { Ops::Fail(req, Status::ParameterError, kNotAValidType); });
}

void WebUploadDownloadHandler::IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    // NotHeld is the answer when nothing could be looked up, because no world runs or the id
    // cannot name a file. NotOnDevice comes from PresenceOnDisk after it has looked.
    if (onAnswer) onAnswer(AssetPresence::NotHeld);
    return;
  }
  if (!IsLocalId(path)) {
    DownloadOps::Later(*this, [onAnswer = std::move(onAnswer)] {
      if (onAnswer) onAnswer(AssetPresence::NotHeld);
    });
    return;
  }
  // The settings are copied into the work, so the worker does not read the source while the main
  // thread may change it.
  world->PostWork([settings = settings_, path] { return DownloadOps::PresenceOnDisk(settings, path); },
                  [onAnswer = std::move(onAnswer)](AssetPresence presence) {
                    if (onAnswer) onAnswer(presence);
                  },
                  Alive());
}

void WebUploadDownloadHandler::DownloadThumbnail(AssetKind kind, const std::string& uuid, OnAssetCompleted onCompleted,
                                                 OnHandlerFailed onFailed, OnHandlerProgress onProgress) {
  using Ops = DownloadOps;
  auto req = Ops::NewRequest(kind, uuid, std::move(onCompleted), std::move(onFailed), std::move(onProgress));
  if (!Engine::World::Current()) return Ops::Fail(req, Status::GenericError, "No world is running");
  if (!IsLocalId(uuid)) return Ops::Later(*this, [req] { Ops::Fail(req, Status::ParameterError, kNotAUuid); });
  // Thumbnails exist for pictures only; the other kinds are refused here before any file or
  // network work.
  if (kind != AssetKind::Texture && kind != AssetKind::Sprite)
    return Ops::Later(*this, [req] { Ops::Fail(req, Status::ParameterError, kNotAValidType); });
  Ops::Thumbnail(*this, req);
}

void WebUploadDownloadHandler::ReleaseAssetBundleObject(const std::string& assetAddress, Engine::Node* obj) {
  // Only the first template of a bundle is found in the table. For any other node, or null, the
  // call does no more than lower the number of handlers of a running download.
  if (obj) {
    const Engine::NodeId id = obj->Id();
    if (auto b = loadedAssetBundlesForObjects_.find(id); b != loadedAssetBundlesForObjects_.end()) {
      // Each delivery to a receiver counted one use, so after three deliveries the third release
      // unloads the bundle. The count does not go below zero.
      int& uses = loadedObjectRefCount_[id];
      if (uses > 0) uses -= 1;
      if (uses == 0) DownloadOps::UnloadBundle(*this, b->second);  // obj is gone from here on
    }
  }
  ReduceNumOfCallbacks(assetAddress);
}

std::size_t WebUploadDownloadHandler::UnloadUnusedBundles() {
  // Collected first and unloaded afterwards, because UnloadBundle erases from the very table this
  // loop walks.
  std::vector<std::shared_ptr<Platform::Media::LoadedContentBundle>> unused;
  for (const auto& [firstId, bundle] : loadedAssetBundlesForObjects_) {
    // A bundle found under several node ids is listed once, so the returned number counts bundles
    // and not table entries.
    if (!bundle || std::find(unused.begin(), unused.end(), bundle) != unused.end()) continue;
    if (downloadsInProgress_.contains(bundle->name)) continue;  // being handed out right now
    if (!DownloadOps::InUse(*this, firstId, *bundle)) unused.push_back(bundle);
  }
  for (const auto& bundle : unused) DownloadOps::UnloadBundle(*this, bundle);
  return unused.size();
}

std::size_t WebUploadDownloadHandler::LoadedBundleCount() const {
  // Counts distinct bundles that still report being loaded; one that stands under two node ids
  // counts once.
  std::vector<const Platform::Media::LoadedContentBundle*> seen;
  for (const auto& [firstId, bundle] : loadedAssetBundlesForObjects_)
    if (bundle && bundle->IsLoaded() && std::find(seen.begin(), seen.end(), bundle.get()) == seen.end())
      seen.push_back(bundle.get());
  return seen.size();
}

// The argument is the key of the join table: the asset id, the bundle file id for a scene object,
// or the id with "_thumbnail" for a thumbnail. Once the outcome is delivered the entry is gone and
// the answer is 0.
int WebUploadDownloadHandler::GetNumOfCallbacks(const std::string& uuid) const {
  const auto it = downloadsInProgress_.find(uuid);
  return it == downloadsInProgress_.end() ? 0 : it->second->numberOfHandlers;
}

// Lowers the number only. The transfer goes on, and the callbacks of all joined requests are still
// called. It stops at zero.
void WebUploadDownloadHandler::ReduceNumOfCallbacks(const std::string& uuid) {
  const auto it = downloadsInProgress_.find(uuid);
  if (it != downloadsInProgress_.end() && it->second->numberOfHandlers > 0) it->second->numberOfHandlers -= 1;
}

void WebUploadDownloadHandler::IncreaseRefCount(Engine::Node* obj) {
  if (!obj) return;
  // A node not yet known starts at 1. After Register with zero uses the entry already exists, so
  // it is raised from 0 to 1, with the same result.
  auto [it, inserted] = loadedObjectRefCount_.try_emplace(obj->Id(), 1);
  if (!inserted) it->second += 1;
}

int WebUploadDownloadHandler::RefCount(Engine::Node* obj) const {
  if (!obj) return 0;
  const auto it = loadedObjectRefCount_.find(obj->Id());
  return it == loadedObjectRefCount_.end() ? 0 : it->second;
}

// Builds the model in steps on the main thread. It belongs to no source: the scheduled function
// gets no alive flag, so a caller that may disappear must test for that in onComplete, as
// BuildModel does.
void WebUploadDownloadHandler::CreateModelFromBytes(std::vector<std::uint8_t> data,
                                                    std::function<void(bool, Engine::Node*)> onComplete,
                                                    std::function<void(float)> onProgress) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    if (onComplete) onComplete(false, nullptr);
    return;
  }
  // The state shared by all steps. It holds its own schedule handle so that the last step can end
  // the repetition.
  struct Build {
    std::shared_ptr<Media::GltfImport> import;
    Engine::ScheduleHandle handle;
    std::function<void(bool, Engine::Node*)> onComplete;
    std::function<void(float)> onProgress;
  };
  auto build = std::make_shared<Build>();
  build->import = Media::GltfImport::Start(std::move(data), Media::GltfImportOptions{1.0f, true});
  build->onComplete = std::move(onComplete);
  build->onProgress = std::move(onProgress);
  // One import step per frame, from the next frame on.
  build->handle = world->GetScheduler().Every(0.0, [build, world] {
    auto& import = build->import;
    // If no import was started, the first call falls through to the end and reports failure.
    if (import && import->GetState() == Media::GltfImport::State::Running) {
      import->Step();
      // Keeps the division valid when the import reports no steps. Progress here runs from 0 to
      // 100, while downloads report 0 to 1: 3 of 12 steps give 25.
      const int total = std::max(1, import->TotalSteps());
      if (build->onProgress)
        build->onProgress(std::clamp(100.0f * static_cast<float>(import->CompletedSteps()) / static_cast<float>(total),
                                     0.0f, 100.0f));
      // The frame whose step ends the import goes on to the completion below instead of waiting
      // for another frame.
      if (import->GetState() == Media::GltfImport::State::Running) return;
    }
    // Stops the repetition before the completion callback runs, so onComplete is called once.
    world->GetScheduler().Abort(build->handle);
    Engine::Node* wrapper = nullptr;
    if (import && import->GetState() == Media::GltfImport::State::Done)
      if (Engine::Node* root = import->Result()) {
        // The wrapper takes the root's name and its place under the parent, and the root moves
        // beneath it. The caller receives the wrapper and can move it without touching the pose
        // that came from the file.
        wrapper = world->CreateNode(root->Name(), root->Parent());
        root->SetParent(wrapper, /*worldPositionStays=*/false);  // keeps the root's local pose
      }
    import.reset();
    auto done = std::move(build->onComplete);
    // A failed import answers false with a null node; no reason is passed on.
    if (done) done(wrapper != nullptr, wrapper);
  });
}

}  // namespace Mirvel::Data
