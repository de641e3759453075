// NullHandler: the placeholder content source, always registered first. It
// serves nothing: downloads answer NotFound, uploads GenericError, listings
// an empty list, reloads complete at once; each writes a console line that
// names the fix. The chain skips it; only callers holding it directly see it.
// Stateless. Thread rules: main thread only.
#pragma once

#include "data/IUploadDownloadHandler.h"

namespace Mirvel::Data {

class NullHandler : public IUploadDownloadHandler {
 public:
  static constexpr const char* kNoHandlerMessage = "No upload/download handler set. Please set in the Project Settings.";

  SupportedFeatures GetSupportedFeatures() const override;
  void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) override;
  void UploadAsset(const std::string& pathOnDisk, const std::optional<std::string>& toSubDirectory,
                   OnHandlerDone onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  void ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  void ReloadFileList(OnHandlerDone onCompleted) override;
  using IUploadDownloadHandler::DownloadAsset;
};

}  // namespace Mirvel::Data
