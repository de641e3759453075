/*
 * Turns requests for catalog content into catalog handles and converts what they deliver into the
 * app's own result types. A successful load goes into _loadedAssets with its handle, which keeps
 * the asset loaded until one of the release methods takes the entry out and gives the handle back.
 * Listings, presence queries and failed loads give their handle back inside the completion.
 * Completions carry the anchor's flag and test it first, so an answer that comes after destruction
 * reaches no caller. The catalog is looked up again at each use, because a pointer from an earlier
 * frame may no longer hold.
 */
#include "data/CatalogAssetDownloadHandler.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "data/DecodedAudioClip.h"
#include "data/IContentErrorPopup.h"
#include "data/MimeTypes.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/Logger.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;
namespace Catalog = Platform::Catalog;
using Status = UploadDownloadHandlerStatus;
using Catalog::OperationStatus;
using Catalog::RemoteAssetCatalog;

namespace {

constexpr const char* kNoWorldMessage = "No world is running";

// The lambda takes the byte as unsigned char because std::tolower is undefined for negative
// values, which a signed char holds for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty for GltfModel, which DownloadAsset turns into UnsupportedFileType. The switch has no
// default label, so a compiler can warn when a new AssetKind is not handled here.
std::optional<Catalog::CatalogAssetKind> CatalogKindOf(AssetKind kind) {
  switch (kind) {
    case AssetKind::Sprite:
      return Catalog::CatalogAssetKind::Sprite;
    case AssetKind::Texture:
      return Catalog::CatalogAssetKind::Texture;
    case AssetKind::VideoClip:
      return Catalog::CatalogAssetKind::VideoClip;
    case AssetKind::AudioClip:
      return Catalog::CatalogAssetKind::AudioClip;
    case AssetKind::SceneObject:
      return Catalog::CatalogAssetKind::SceneObject;
    case AssetKind::GltfModel:
      break;
  }
  return std::nullopt;
}

// An internalId of "Tour/Lion.PNG" gives the name "Lion", the extension "png" and the unchanged id
// as path. The address comes from primaryKey instead, and that is what a later load has to pass.
AssetListEntry RowOf(const Catalog::ResourceLocation& loc) {
  const fs::path id(loc.internalId);
  AssetListEntry row;
  row.address = loc.primaryKey;
  row.name = id.stem().string();
  std::string extension = id.extension().string();
  // std::filesystem keeps the dot in the extension, while the MIME lookup below is given "png",
  // not ".png". A file without an extension leaves the text empty.
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  row.extension = Lower(extension);
  row.path = loc.internalId;
  row.fileType = std::string(MimeTypeForExtension(row.extension));
  row.folder = id.filename().string();
  return row;
}

// The result is never null, but the field for the requested kind stays null when the catalog asset
// lacks that part, so receivers must test the field.
std::shared_ptr<AssetDownloadResult> ResultOf(AssetKind kind, const Catalog::CatalogAsset& asset,
                                              const std::string& path) {
  auto result = std::make_shared<AssetDownloadResult>();
  result->isFromCatalog = true;
  result->address = path;
  switch (kind) {
    case AssetKind::Sprite:
      // A sprite request fills both sprite and texture from the same catalog texture. Without a
      // texture no SpriteAsset is made, so a non-null sprite has one.
      if (asset.texture) {
        result->sprite = std::make_shared<SpriteAsset>();
        result->sprite->texture = asset.texture;
      }
      result->texture = asset.texture;
      break;
    case AssetKind::Texture:
      result->texture = asset.texture;
      break;
    case AssetKind::VideoClip:
      if (asset.videoClip) {
        auto clip = std::make_shared<FileVideoClipAsset>();
        clip->name = asset.videoClip->name;
        clip->file = asset.videoClip->file;
        result->videoClip = std::move(clip);
      }
      break;
    case AssetKind::AudioClip:
      if (asset.audioClip) {
        // The clip type the app's audio player reads, whichever source delivered it.
        auto clip = std::make_shared<DecodedAudioClip>();
        clip->name = asset.audioClip->name;
        clip->lengthSeconds = asset.audioClip->LengthSeconds();
        clip->channels = asset.audioClip->channels;
        clip->samples = asset.audioClip->samples;
        clip->frequency = asset.audioClip->frequency;
        clip->data = asset.audioClip->interleaved;
        result->audioClip = std::move(clip);
      }
      break;
    case AssetKind::SceneObject:
      result->loadedObject = asset.sceneObject;
      break;
    case AssetKind::GltfModel:
      break;
  }
  return result;
}

// The handles come in by value because a coroutine keeps such parameters in its own frame; a
// reference could dangle after the first wait.
Engine::Routine ReleaseOnePerFrame(std::vector<Catalog::AssetHandle> handles) {
  for (const Catalog::AssetHandle& handle : handles) {
    RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
    if (!catalog) co_return;
    // A handle that is no longer valid costs no frame: of A, B and C with B already released, A
    // goes in one frame and C in the next.
    if (!catalog->Release(handle)) continue;
    co_await Engine::Wait::NextFrame();
  }
}

}  // namespace

CatalogAssetDownloadHandler::CatalogAssetDownloadHandler() = default;

// Invalidated before any member is destroyed, so callbacks and routines still pending see a dead
// flag instead of a half-destroyed object.
CatalogAssetDownloadHandler::~CatalogAssetDownloadHandler() { anchor_.Invalidate(); }

void CatalogAssetDownloadHandler::InitHandler() {
  Engine::World* world = Engine::World::Current();
  if (!world) return;
  (void)world->GetScheduler().StartRoutine(InitRoutine(), anchor_.Flag());
}

Engine::Routine CatalogAssetDownloadHandler::InitRoutine() {
  RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
  if (!catalog) co_return;
  const Catalog::InitializeHandle init = catalog->Initialize();
  co_await Engine::Wait::Until([init] { return init.IsDone(); });
  // The update check runs as a routine of its own, so this one ends without waiting for it.
  ReloadFileList({});
}

IUploadDownloadHandler::SupportedFeatures CatalogAssetDownloadHandler::GetSupportedFeatures() const {
  SupportedFeatures features;
  features.supportsDownload = true;
  return features;
}

// Refusals answer inside the call, a started load from its completion. Each successful call adds
// its own entry, so loading one address twice leaves two handles to release.
void CatalogAssetDownloadHandler::DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted,
                                                OnHandlerFailed onFailed, OnHandlerProgress onProgress) {
  const auto catalogKind = CatalogKindOf(kind);
  if (!catalogKind) {
    const std::string message = "The asset catalog does not serve " + AssetKindName(kind) + " assets (" + path + ")";
    Engine::Log::Warning(message);
    if (onFailed) onFailed(Status::UnsupportedFileType, UploadDownloadError{message});
    return;
  }
  RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
  if (!catalog) {
    if (onFailed) onFailed(Status::GenericError, UploadDownloadError{kNoWorldMessage});
    return;
  }
  const Catalog::AssetHandle load = catalog->LoadAsset(*catalogKind, path);
  if (onProgress) {
    onProgress(load.PercentComplete());
    load.OnProgress([flag = anchor_.Flag(), onProgress](float value) {
      if (flag->alive.load()) onProgress(value);
    });
  }
  load.OnCompleted([this, flag = anchor_.Flag(), kind, path, onCompleted = std::move(onCompleted),
                    onFailed = std::move(onFailed), onProgress](const Catalog::AssetHandle& done) {
    RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
    // The flag is tested before any member is used, because the captured this dangles once the
    // source is destroyed.
    if (!flag->alive.load()) {
      if (catalog) catalog->Release(done);  // nobody is left to keep the asset for
      return;
    }
    if (done.Status() == OperationStatus::Succeeded) {
      auto result = ResultOf(kind, done.Result(), path);
      // The entry is stored before onCompleted runs, so the callback can already release the
      // asset. It refers to the result weakly; a strong reference would keep the result from ever
      // expiring, and UnloadUnusedBundles relies on that expiry.
      _loadedAssets.push_back(KeptAsset{done, kind, path, result});
      if (onCompleted) onCompleted(std::move(result));
      return;
    }
    // A failed handle holds nothing; it is released after the storage check.
    if (onProgress) onProgress(1.0f);
    if (onFailed) onFailed(Status::NotFound, UploadDownloadError{done.Error().message});
    CheckForStorageError(done);
    if (catalog) catalog->Release(done);
  });
}

void CatalogAssetDownloadHandler::UploadAsset(const std::string&, const std::optional<std::string>&, OnHandlerDone,
                                              OnHandlerFailed onFailed, OnHandlerProgress) {
  General::Logger::LogToConsole(kUploadNotImplementedMessage);
  if (onFailed) onFailed(Status::GenericError, UploadDownloadError{kUploadNotImplementedMessage});
}

void CatalogAssetDownloadHandler::ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed,
                                                OnHandlerProgress) {
  RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
  if (!catalog) {
    if (onFailed) onFailed(Status::GenericError, UploadDownloadError{kNoWorldMessage});
    return;
  }
  const Catalog::LocationsHandle query = catalog->LoadResourceLocations(kObjectsLabel);
  // The completion captures no this: it needs only the flag, the two callbacks and the static
  // storage check.
  query.OnCompleted([flag = anchor_.Flag(), onCompleted = std::move(onCompleted),
                     onFailed = std::move(onFailed)](const Catalog::LocationsHandle& done) {
    RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
    if (!flag->alive.load()) {
      if (catalog) catalog->Release(done);
      return;
    }
    if (done.Status() != OperationStatus::Succeeded) {
      if (onFailed) onFailed(Status::NotFound, UploadDownloadError{done.Error().message});
      CheckForStorageError(done);
      if (catalog) catalog->Release(done);
      return;
    }
    std::vector<AssetListEntry> rows;
    for (const Catalog::ResourceLocation& loc : done.Result()) {
      AssetListEntry row = RowOf(loc);
      // Rows are compared whole and the first of equal rows stays, so the list keeps the catalog's
      // order. The search is linear for each location, so the cost grows with the square of the
      // list.
      if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(std::move(row));
    }
    // The rows are complete by now, so the locations can go before the caller is answered.
    if (catalog) catalog->Release(done);
    auto result = std::make_shared<AssetListDownloadResult>();
    result->assets = std::move(rows);
    if (onCompleted) onCompleted(std::move(result));
  });
}

// onCompleted is called even without a world, so a caller waiting for it does not hang.
void CatalogAssetDownloadHandler::ReloadFileList(OnHandlerDone onCompleted) {
  General::Logger::LogToConsole("Looking for asset catalog updates ...");
  Engine::World* world = Engine::World::Current();
  if (!world) {
    if (onCompleted) onCompleted();
    return;
  }
  (void)world->GetScheduler().StartRoutine(ReloadRoutine(std::move(onCompleted)), anchor_.Flag());
}

Engine::Routine CatalogAssetDownloadHandler::ReloadRoutine(OnHandlerDone onCompleted) {
  RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
  if (catalog) {
    const Catalog::UpdateHandle update = catalog->UpdateCatalogs();
    co_await Engine::Wait::Until([update] { return update.IsDone(); });
    // Frames have passed since the first lookup, so the catalog is fetched again; it may have gone
    // meanwhile.
    catalog = RemoteAssetCatalog::Current();
    const bool valid = catalog && catalog->IsValid(update);
    const int updated = update.Result().updatedCatalogCount;
    // A successful update of 2 catalogs logs "updating 2 catalog(s)". A failed update and a count
    // of 0 both log that there is nothing to update.
    if (valid && update.Status() == OperationStatus::Succeeded && updated >= 1)
      General::Logger::LogFormatToUI(General::Logger::LogType::Logic, "updating {0} catalog(s)", {updated});
    else
      General::Logger::LogToUI(General::Logger::LogType::Logic, "no catalogs to update");
    if (valid) catalog->Release(update);
  }
  if (onCompleted) onCompleted();
}

void CatalogAssetDownloadHandler::IsAssetOnDevice(const std::string& path,
                                                  std::function<void(AssetPresence)> onAnswer) {
  RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
  if (!catalog) {
    if (onAnswer) onAnswer(AssetPresence::NotHeld);
    return;
  }
  const Catalog::DownloadSizeHandle query = catalog->GetDownloadSize(path);
  query.OnCompleted([flag = anchor_.Flag(), onAnswer = std::move(onAnswer)](const Catalog::DownloadSizeHandle& done) {
    // NotHeld is the starting value, so a failed query is answered the same way as an unknown
    // address.
    AssetPresence presence = AssetPresence::NotHeld;
    if (done.Status() == OperationStatus::Succeeded)
      presence = done.Result().onDevice ? AssetPresence::OnDevice : AssetPresence::NotOnDevice;
    // The handle is released before the flag is tested, so it goes back even when nobody waits for
    // the answer.
    if (RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current()) catalog->Release(done);
    if (flag->alive.load() && onAnswer) onAnswer(presence);
  });
}

std::size_t CatalogAssetDownloadHandler::ClearAllOperationHandles() {
  std::size_t released = 0;
  // The list is emptied first, so it never shows a released handle, and its entries are dropped
  // even when there is no catalog.
  auto kept = std::exchange(_loadedAssets, {});
  if (RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current())
    for (const KeptAsset& asset : kept)
      if (catalog->Release(asset.handle)) ++released;
  return released;
}

// This is a plain function, not a coroutine: the list is emptied during the call, and the returned
// routine owns the handles from then on.
Engine::Routine CatalogAssetDownloadHandler::ClearAllOperationHandlesAsync() {
  std::vector<Catalog::AssetHandle> handles;
  for (KeptAsset& asset : std::exchange(_loadedAssets, {})) handles.push_back(std::move(asset.handle));
  return ReleaseOnePerFrame(std::move(handles));
}

void CatalogAssetDownloadHandler::ReleaseAssetBundleObject(const std::string& assetAddress, Engine::Node* obj) {
  if (!obj) return;
  RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current();
  // Kind, address and object must all match, so another delivery at the same address with a
  // different object stays loaded.
  auto it = std::find_if(_loadedAssets.begin(), _loadedAssets.end(), [&](const KeptAsset& asset) {
    return asset.IsBundle() && asset.address == assetAddress && asset.handle.Result().sceneObject.Get() == obj;
  });
  if (it == _loadedAssets.end()) return;
  // Copied first, because erase destroys the entry the iterator points to.
  const Catalog::AssetHandle handle = it->handle;
  _loadedAssets.erase(it);
  if (catalog) catalog->Release(handle);  // obj may be gone from here on
}

// Texture and sprite entries at one address go together: two textures and one sprite there, all
// still valid, return 3.
std::size_t CatalogAssetDownloadHandler::ReleasePicture(const std::string& assetAddress) {
  std::vector<Catalog::AssetHandle> pictures;
  std::erase_if(_loadedAssets, [&](const KeptAsset& asset) {
    const bool picture = (asset.kind == AssetKind::Texture || asset.kind == AssetKind::Sprite) && asset.address == assetAddress;
    if (picture) pictures.push_back(asset.handle);
    return picture;
  });
  std::size_t released = 0;
  if (RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current())
    for (const Catalog::AssetHandle& handle : pictures) released += catalog->Release(handle) ? 1 : 0;
  return released;
}

std::size_t CatalogAssetDownloadHandler::UnloadUnusedBundles() {
  const std::size_t before = LoadedBundleCount();
  std::vector<Catalog::AssetHandle> unused;
  std::erase_if(_loadedAssets, [&](const KeptAsset& asset) {
    if (!asset.IsBundle()) return false;
    // Both conditions are needed: someone still holds the result, and the template itself still
    // exists.
    const bool used = !asset.result.expired() && asset.handle.Result().sceneObject.Get();
    if (!used) unused.push_back(asset.handle);
    return !used;
  });
  if (RemoteAssetCatalog* catalog = RemoteAssetCatalog::Current())
    for (const Catalog::AssetHandle& handle : unused) catalog->Release(handle);
  // The difference counts addresses, not handles. Two unused deliveries of one address return 1;
  // if one of them is still used the address stays counted and the result is 0.
  return before - LoadedBundleCount();
}

// Counts distinct addresses whose handle is still valid, so several deliveries of one bundle count
// once.
std::size_t CatalogAssetDownloadHandler::LoadedBundleCount() const {
  std::vector<std::string> addresses;
  for (const KeptAsset& asset : _loadedAssets)
    if (asset.IsBundle() && asset.handle.State() && asset.handle.State()->valid &&
        std::find(addresses.begin(), addresses.end(), asset.address) == addresses.end())
      addresses.push_back(asset.address);
  return addresses.size();
}

// Two tests narrow the error down: its kind, then the cache text inside the web request error.
// Without a registered popup nothing is shown.
void CatalogAssetDownloadHandler::CheckForStorageError(const Catalog::CatalogError& error) {
  if (error.kind != Catalog::CatalogErrorKind::RemoteProviderError) return;
  if (error.webRequestError.find(Catalog::CatalogError::kCacheInitFailedText) == std::string::npos) return;
  if (IContentErrorPopup* popup = IContentErrorPopup::Registered())
    popup->ShowWarningPopup("Popup.Error.Title", "Popup.Error.InsufficientSpaceLoadContent", "Button.Okay");
}

}  // namespace Mirvel::Data
