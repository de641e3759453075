// IUploadDownloadHandler: one content source of the content-source chain
// (placeholder, built-in, CMS, remote catalog). Sources are registered with
// UploadDownloadManager at start-up and live for the whole run.
//
// Contract for implementers: every operation calls exactly one of its
// completion callbacks exactly once, on the main thread, inside the call or
// later; a callback may be empty. Progress values lie in 0..1. A source
// that cannot serve an address answers NotFound (does not hold it) or
// ParameterError (does not accept its form), so the chain asks the next one.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/AssetDownloadResult.h"
#include "data/AssetListEntry.h"
#include "data/UploadDownloadHandlerStatus.h"

namespace Mirvel::Data {

using OnAssetCompleted = std::function<void(std::shared_ptr<AssetDownloadResult>)>;
using OnAssetListCompleted = std::function<void(std::shared_ptr<AssetListDownloadResult>)>;
using OnHandlerFailed = std::function<void(UploadDownloadHandlerStatus, const UploadDownloadError&)>;
using OnHandlerProgress = std::function<void(float)>;
using OnHandlerDone = std::function<void()>;

// Whether a source has an asset's files on the device.
enum class AssetPresence : int {
  NotHeld = 0,      // the source does not serve this address; ask the next one
  OnDevice = 1,     // usable without a download
  NotOnDevice = 2,  // the source serves it, but would have to fetch it
};

class IUploadDownloadHandler {
 public:
  struct SupportedFeatures {
    bool supportsUpload = false;
    bool supportsDownload = false;
    bool supportsThumbnails = false;
    bool supportsDeletion = false;
    friend bool operator==(const SupportedFeatures&, const SupportedFeatures&) = default;
  };

  virtual ~IUploadDownloadHandler() = default;

  virtual SupportedFeatures GetSupportedFeatures() const = 0;
  // Delivers the asset of `kind` at `path`, or a failure.
  virtual void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted,
                             OnHandlerFailed onFailed, OnHandlerProgress onProgress) = 0;
  virtual void UploadAsset(const std::string& pathOnDisk, const std::optional<std::string>& toSubDirectory,
                           OnHandlerDone onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) = 0;
  virtual void ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed,
                             OnHandlerProgress onProgress) = 0;
  // Rebuilds the source's asset list; onCompleted also when that fails.
  virtual void ReloadFileList(OnHandlerDone onCompleted) = 0;

  // Answers whether the asset at `path` is on the device, exactly once.
  // The default answers NotHeld at once: a source that caches nothing and
  // holds nothing on the device keeps it.
  virtual void IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer);

  // The class name without namespaces, for log lines.
  std::string HandlerName() const;

  // Typed form of DownloadAsset, for callers that hold a source directly.
  template <LoadableAsset T>
  void DownloadAsset(const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) {
    DownloadAsset(AssetKindOf<T>::value, path, std::move(onCompleted), std::move(onFailed), std::move(onProgress));
  }
};

}  // namespace Mirvel::Data
