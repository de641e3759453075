// UploadDownloadManager: the content-source chain. Every asset the app shows
// or plays is fetched here: sources are asked in registration order; a
// source's NotFound or ParameterError passes the request on, its result or
// any other failure ends it. It also lists, reloads and checks whether a
// station's content is on the device.
//
// Owner: static operations on the current world's source list (one list per
// device), filled by the composition root at start-up and never shrunk.
// Guarantees: each request snapshots the list, and calls exactly one of its
// completions exactly once (late or repeated answers of a source are
// ignored); with a gone `owner` the completion is dropped and no further
// source is asked. There is no cancel operation. Thread rules: main only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/IUploadDownloadHandler.h"
#include "data/TourEnums.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {

class StationRecord;

class UploadDownloadManager {
 public:
  enum class CacheStatus : int { NotCached = 0, Cached = 1, PartiallyCached = 2 };
  using Owner = std::shared_ptr<Engine::WeakFlag>;
  using Handlers = std::vector<std::shared_ptr<IUploadDownloadHandler>>;

  static constexpr const char* kNotFoundMessage = "Asset not found in any handler";

  UploadDownloadManager() = delete;

  // Appends a source to the current world's chain (null is ignored).
  static void AddHandler(std::shared_ptr<IUploadDownloadHandler> handler);
  // The current world's sources in registration order (empty without a world).
  static const Handlers& handlers();

  // Asks the sources in turn for the asset at `path`. onProgress gets the
  // asked source's progress, clamped to 0..1, until the request ends.
  static void LoadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted,
                        OnHandlerFailed onFailed, OnHandlerProgress onProgress = {}, Owner owner = {});
  template <LoadableAsset T>
  static void LoadAsset(const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                        OnHandlerProgress onProgress = {}, Owner owner = {}) {
    LoadAsset(AssetKindOf<T>::value, path, std::move(onCompleted), std::move(onFailed), std::move(onProgress),
              std::move(owner));
  }

  // One result with the rows of all sources, grouped in registration order,
  // or a failure (a NotFound or ParameterError with a source left to ask
  // goes on to it). onProgress is accepted and never called.
  static void LoadAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed,
                            OnHandlerProgress onProgress = {}, Owner owner = {});

  // Makes every source rebuild its list, one after another; then onCompleted.
  static void ReloadFileList(OnHandlerDone onCompleted, Owner owner = {});

  // The first registered source of type T (or derived from it); nullptr when none.
  template <class T>
  static std::shared_ptr<T> FindHandler() {
    for (const auto& handler : handlers())
      if (auto typed = std::dynamic_pointer_cast<T>(handler)) return typed;
    return nullptr;
  }

  // What a content warm-up asks of the sources for an object of `type`, and
  // the console line written before ("Downloading image: " and the path).
  struct WarmUpRequest {
    AssetKind kind;
    std::string_view consoleLine;
  };
  static WarmUpRequest WarmUpRequestFor(ObjectAssetType type);

  // Hands back what one delivery holds in its source: a content template
  // from the asset catalog or the CMS is released there (with its last use
  // the source unloads the bundle). Textures and clips go with the result.
  // A built-in template stays until ReleaseUnusedAssets finds it unused.
  static void ReleaseDelivered(const AssetDownloadResult& result);
  // What the sources keep for reuse and nothing uses any more goes (the
  // built-in templates, the CMS and catalog bundles); a later request loads
  // it again. Returns how many assets were released.
  static std::size_t ReleaseUnusedAssets();

  // Answers in a later frame: NotCached for a station without objects;
  // otherwise each object with an asset path is asked of the sources in turn,
  // one object after another, until one serves it: Cached when all are on
  // the device (objects without a path count as such), NotCached when none
  // is, PartiallyCached in between. An address no source serves counts as
  // not on the device.
  static void CheckIfStationContentCached(const StationRecord& station, std::function<void(CacheStatus)> onCompleted,
                                          Owner owner = {});
};

std::string CacheStatusName(UploadDownloadManager::CacheStatus status);

}  // namespace Mirvel::Data
