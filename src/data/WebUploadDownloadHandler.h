// WebUploadDownloadHandler: the CMS content source. It talks to the CMS
// server's REST interface: the asset list with the folder tree, one
// object's info (kept in an info file for offline use), downloads of images,
// audio, videos, glTF models and content bundles through a file cache in the
// data folder, thumbnails, uploads into the user's folder of the project,
// folder creation and deletion. CMS assets are addressed by CMS id (a UUID
// without "/"). Lists are read page by page where a server caps them
// (CmsListReader). Uploads are retried only for failures another try may
// cure (time-outs, lost connections, server errors), never for a refusal.
//
// Owner: registered once with UploadDownloadManager by the composition root;
// lives for the run of its world. Guarantees: every operation answers
// exactly once, on the main thread, in a later frame; requests for the same
// asset while its transfer runs share that transfer. The access token travels only as the
// server's interface asks and never appears in a log line or an error text.
// Cache files are written through a temporary file and renamed, so a broken
// transfer never leaves a file a later request would take as complete; no
// file name from the server is used as a path. When the source is destroyed
// first, pending answers are dropped. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CmsObjects.h"
#include "data/ILoginState.h"
#include "data/IUploadDownloadHandler.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/net/IHttpClient.h"

namespace Mirvel::Platform::Media {
class LoadedContentBundle;
}

namespace Mirvel::Data {

// Which platform's bundle file an asset-bundle item stands for.
enum class BundlePlatform { Android, Ios };

struct CmsSettings {
  static constexpr int kDefaultMaxImageSide = 2048;

  std::string cmsBaseAddress;           // ends in "/"; every path is appended to it
  std::string accessToken;              // the project's CMS access token (secret)
  std::string projectName;              // the project's top folder on the CMS
  std::string assetBundleFolderId;      // given as `folder` to every asset-bundle row
  std::string cmsVideoUploaderAddress;  // the server's video uploader endpoint
  std::filesystem::path dataFolder;     // the persistent data folder (info files and cache)
  BundlePlatform platform = BundlePlatform::Android;
  // Images are asked for scaled to at most this many pixels a side, and a
  // larger one is refused; not positive: the default.
  int maxImageSide = kDefaultMaxImageSide;
};

class WebUploadDownloadHandler : public IUploadDownloadHandler {
 public:
  enum class AssetInfoType : int { Asset = 0, Folder = 1, AssetBundleItem = 2 };

  struct AssetInfo {
    UploadDownloadHandlerStatus result = UploadDownloadHandlerStatus::GenericError;
    std::string data;  // the CMS's JSON answer, unparsed
  };
  struct DirectoryRequest {
    UploadDownloadHandlerStatus result = UploadDownloadHandlerStatus::GenericError;
    std::vector<CMSFileObject> data;
  };

  // The client defaults to the current world's (NetServices).
  explicit WebUploadDownloadHandler(CmsSettings settings, std::shared_ptr<Platform::Net::IHttpClient> client = {});
  ~WebUploadDownloadHandler() override;

  const CmsSettings& Settings() const { return settings_; }
  // Who is signed in; without one, nobody is.
  void SetLoginState(Engine::WeakPtr<ILoginState> loginState);

  // --- frame, asset list and info ---
  // Starts a reload, and a reload after every later sign-in.
  void InitHandler();
  SupportedFeatures GetSupportedFeatures() const override;  // all four
  void ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  // onCompleted after the new list is set, and also when the reload fails
  // (the chain waits for it); OnAssetListDownloaded only after a new list.
  void ReloadFileList(OnHandlerDone onCompleted) override;
  static bool IsAddressValid(const std::string& address);
  const std::shared_ptr<AssetListDownloadResult>& AssetListDownloadResult() const { return assetList_; }
  Engine::Event<>& OnAssetListDownloaded() { return onAssetListDownloaded_; }

  AssetListEntry FindAssetListEntryForUuid(const std::string& uuid) const;
  std::optional<std::string> FindUuidForAsset(const std::string& assetName, const std::string& assetExtension,
                                              const std::string& parentFolder) const;
  void GetAssetInfo(const std::string& uuid, AssetInfoType type, std::function<void(const AssetInfo&)> onComplete);
  void GetDirectoryInfo(const std::string& directory, const std::string& filterString,
                        std::function<void(const DirectoryRequest&)> onComplete);
  // Refills the folder cache; onComplete(true) when the folder list came.
  void GetAllFolders(std::function<void(bool)> onComplete);
  CmsFolderObject GetRootFolderForFile(const CMSFileObject& file) const;
  std::string GetPathForFolder(const std::optional<std::string>& folderId) const;
  const std::map<std::string, CmsFolderObject>& FoldersCache() const { return foldersCache_; }

  // --- downloads and file cache ---
  void DownloadAsset(AssetKind kind, const std::string& uuid, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) override;
  using IUploadDownloadHandler::DownloadAsset;
  // OnDevice when the asset's cache files are there, NotOnDevice for a CMS id
  // that is not, NotHeld for an address with "/".
  void IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer) override;
  // Texture or Sprite kinds only; any other kind fails with ParameterError.
  void DownloadThumbnail(AssetKind kind, const std::string& uuid, OnAssetCompleted onCompleted,
                         OnHandlerFailed onFailed, OnHandlerProgress onProgress);
  // Hands back one use of a template a content-bundle download delivered
  // (obj = the result's loadedObject, assetAddress = the result's address),
  // at any time; the last use unloads the bundle and destroys its templates.
  // A template that is not (or no longer) loaded here changes nothing.
  void ReleaseAssetBundleObject(const std::string& assetAddress, Engine::Node* obj);
  // For low-memory clean-ups: unloads every bundle nothing uses any more:
  // all its uses handed back, its first template destroyed elsewhere, or
  // every result that delivered it let go of by its holders. So a holder
  // that keeps a template past its completion keeps the result too (or
  // releases when done). Bundles being delivered stay. Returns how many
  // bundles it unloaded.
  std::size_t UnloadUnusedBundles();
  // Bundles this source holds loaded.
  std::size_t LoadedBundleCount() const;
  int GetNumOfCallbacks(const std::string& uuid) const;
  void ReduceNumOfCallbacks(const std::string& uuid);
  void IncreaseRefCount(Engine::Node* obj);
  int RefCount(Engine::Node* obj) const;
  // Builds a model from glTF bytes over several frames; onProgress gets 0..100.
  static void CreateModelFromBytes(std::vector<std::uint8_t> data, std::function<void(bool, Engine::Node*)> onComplete,
                                   std::function<void(float)> onProgress = {});

  // --- uploads, folders and deletion ---
  void UploadAsset(const std::string& pathOnDisk, const std::optional<std::string>& toSubDirectory,
                   OnHandlerDone onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  // "_Vista Images", "_Videos", "_Audio" by extension, or nothing.
  static std::optional<std::string> GetTargetFolderForFile(const std::string& path);
  void GetDirectory(const std::string& name, bool createIfNotExists,
                    std::function<void(bool, std::optional<CmsFolderObject>)> onCompleted);
  // One upload attempt into the folder with that CMS id; a success reports
  // progress 1 before onCompleted.
  void UploadFileToRemoteUserDirectory(const std::string& pathOnDisk, const std::string& remoteDirectoryId,
                                       OnHandlerDone onCompleted, OnHandlerFailed onFailed,
                                       OnHandlerProgress onProgress);
  // Deletes a listed asset of the signed-in user (its e-mail folder or its
  // uploader); another user's asset only while mayDeleteOthersAssets says so.
  // Refused deletions send nothing and fail with kNotOwnerMessage.
  void DeleteAsset(const std::string& remoteDirectoryId, OnHandlerDone onCompleted, OnHandlerFailed onFailed,
                   OnHandlerProgress onProgress);
  static constexpr const char* kNotOwnerMessage = "Not allowed to delete an asset of another user";
  // A creator with the right to manage every user's assets; none: nobody.
  std::function<bool()> mayDeleteOthersAssets;

  // The address of `path` appended to the base address.
  std::string Address(const std::string& path) const { return settings_.cmsBaseAddress + path; }
  bool IsLoggedIn() const;
  std::string LoggedInEmail() const;  // empty when nobody is signed in
  Platform::Net::IHttpClient& Client() const;
  std::shared_ptr<Engine::WeakFlag> Alive() const { return anchor_.Flag(); }

 private:
  // Frame, list and info (WebUploadDownloadHandler.cpp).
  CmsSettings settings_;
  std::shared_ptr<Platform::Net::IHttpClient> client_;
  Engine::WeakPtr<ILoginState> loginState_;
  Engine::EventToken loginToken_;
  std::map<std::string, CmsFolderObject> foldersCache_;
  std::shared_ptr<Data::AssetListDownloadResult> assetList_;
  std::optional<std::string> lastUserEmail_;
  Engine::Event<> onAssetListDownloaded_;
  bool initialized_ = false;  // InitHandler ran: sign-ins start reloads
  // Info requests under way, by collection and id: a question asked again
  // while the first is out joins it and gets the same answer (once each).
  std::map<std::string, std::vector<std::function<void(const AssetInfo&)>>> infoInFlight_;

  // Sends a request that carries the token, unless its address may not carry
  // it (then a refusal arrives in a later frame and nothing is sent).
  void SendReadRequest(Platform::Net::HttpRequest request, std::function<void(Platform::Net::HttpResponse)> done);
  // Every page of a list (CmsListReader), each sent as SendReadRequest does.
  void ReadList(Platform::Net::HttpRequest request, std::function<void(Platform::Net::HttpResponse)> done);
  // Runs `fn` in a later frame, unless the source is gone by then.
  void Later(std::function<void()> fn) const;
  // The list from a new file and bundle request, whatever is cached.
  void BuildAssetList(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed);
  void SubscribeToLogins();

  // Downloads (WebUploadDownloadHandlerDownloads.cpp).
  // One list entry per joined request (callbacks may be empty), in join order.
  struct DownloadCallbacks {
    std::vector<OnAssetCompleted> onCompleted;
    std::vector<OnHandlerProgress> onProgress;
    std::vector<OnHandlerFailed> onFailed;
    int numberOfHandlers = 0;
    float progress = 0.0f;          // of the running request
    Engine::ScheduleHandle ticker;  // hands `progress` to every joined request once per frame
  };
  struct DownloadOps;  // the steps of each kind, beside the definitions
  std::map<std::string, std::shared_ptr<DownloadCallbacks>> downloadsInProgress_;
  // Keyed by node id, never by address: ids are never reused, addresses are.
  std::map<Engine::NodeId, std::shared_ptr<Platform::Media::LoadedContentBundle>> loadedAssetBundlesForObjects_;
  std::map<std::string, std::vector<Engine::WeakPtr<Engine::Node>>> loadedObjectsForUuids_;
  std::map<Engine::NodeId, int> loadedObjectRefCount_;
  // Bundle file id -> the results that delivered its template.
  std::map<std::string, std::vector<std::weak_ptr<AssetDownloadResult>>> bundleHolders_;

  // Uploads, folders and deletion (WebUploadDownloadHandlerUploads.cpp).
  // Every UploadAsset request has its own state, so uploads running at once
  // never share progress or outcome.
  struct UploadRequest;
  class TokenTransfers;  // cancels the exchanges still in flight when the source goes
  std::shared_ptr<TokenTransfers> tokenTransfers_;  // made on first use
  // A folder step's or an attempt's end: the folder (when one was found or
  // made) and, on failure, whether another try may cure it.
  struct StepEnd {
    std::optional<CmsFolderObject> folder;
    bool succeeded = false;
    bool worthRetrying = false;
  };
  using StepDone = std::function<void(StepEnd)>;
  void RunFolderStep(const std::shared_ptr<UploadRequest>& request);
  void RunUploadStep(const std::shared_ptr<UploadRequest>& request);
  void RetryUpload(const std::shared_ptr<UploadRequest>& request, bool folderStep, bool worthRetrying);
  // GetDirectory after `rereads` re-reads of the folder list (bounded, so a
  // server that never lists what it created cannot keep us creating folders).
  void LookUpDirectory(const std::string& name, bool createIfNotExists, StepDone onCompleted, int rereads);
  void CreateFolder(const FolderDataInfo& info, StepDone onDone);
  // One attempt of the file or video form; onEnd after its last progress report.
  void StartAttempt(const std::string& pathOnDisk, const std::string& remoteDirectoryId, StepDone onEnd,
                    OnHandlerProgress onProgress);
  // Sends a request that carries the token; one to an address that may not
  // carry it fails (InvalidRequest, in a later frame) without being sent.
  void SendWithToken(Platform::Net::HttpRequest request, Platform::Net::HttpCompletion done);

  Engine::WeakAnchor anchor_;  // declared last: pending replies die first
};

}  // namespace Mirvel::Data
