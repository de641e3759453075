/*
 * Answers requests on the spot, without doing any work: a callback runs before the call that
 * received it returns. Each operation logs the same message first, then calls its one answering
 * callback unless that is empty. Downloads and uploads answer through onFailed, listings and
 * reloads through onCompleted.
 */
#include "data/NullHandler.h"

#include "frame/Logger.h"

namespace Mirvel::Data {

namespace {
void LogNoHandler() { General::Logger::LogToConsole(NullHandler::kNoHandlerMessage); }
}  // namespace

IUploadDownloadHandler::SupportedFeatures NullHandler::GetSupportedFeatures() const { return {}; }

void NullHandler::DownloadAsset(AssetKind, const std::string&, OnAssetCompleted, OnHandlerFailed onFailed,
                                OnHandlerProgress) {
  LogNoHandler();
  if (onFailed) onFailed(UploadDownloadHandlerStatus::NotFound, UploadDownloadError{kNoHandlerMessage});
}

void NullHandler::UploadAsset(const std::string&, const std::optional<std::string>&, OnHandlerDone,
                              OnHandlerFailed onFailed, OnHandlerProgress) {
  LogNoHandler();
  if (onFailed) onFailed(UploadDownloadHandlerStatus::GenericError, UploadDownloadError{kNoHandlerMessage});
}

void NullHandler::ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed, OnHandlerProgress) {
  LogNoHandler();
  auto result = std::make_shared<AssetListDownloadResult>();
  // Puts an empty list into the result, so the caller receives a completed listing with no
  // entries.
  result->assets.emplace();
  if (onCompleted) onCompleted(std::move(result));
}

void NullHandler::ReloadFileList(OnHandlerDone onCompleted) {
  LogNoHandler();
  if (onCompleted) onCompleted();
}

}  // namespace Mirvel::Data
