// CatalogAssetDownloadHandler: the catalog content source, the last of the
// content-source chain. It serves the assets of the world's remote asset
// catalog (RemoteAssetCatalog): content published apart from the app and
// loaded by address (a path with "/", so the CMS source refuses it and the
// chain reaches this one). It lists the locations labelled "objects".
// Audio arrives as DecodedAudioClip, videos as FileVideoClipAsset.
//
// Delivered assets stay loaded: their catalog handles are kept until
// ClearAllOperationHandles (or its routine form) runs, which AR shutdown and
// scene deletion call through UploadDownloadManager::FindHandler. A scene
// object (a content template) can also be handed back on its own, at any
// time (ReleaseAssetBundleObject), and a low-memory clean-up unloads those
// nothing uses any more (UnloadUnusedBundles), as the CMS source does.
//
// Owner: registered once with UploadDownloadManager; lives for the run.
// Guarantees: every operation answers exactly once, on the main thread;
// answers still pending when the source is destroyed are dropped. Thread
// rules: main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/FileVideoClipAsset.h"
#include "data/IUploadDownloadHandler.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "platform/catalog/RemoteAssetCatalog.h"

namespace Mirvel::Data {

class CatalogAssetDownloadHandler : public IUploadDownloadHandler {
 public:
  static constexpr const char* kObjectsLabel = "objects";
  static constexpr const char* kUploadNotImplementedMessage = "UploadAsset is not implemented for the asset catalog";

  CatalogAssetDownloadHandler();
  ~CatalogAssetDownloadHandler() override;

  // Initialises the catalog, waits frame by frame until that has ended
  // (either way), then runs ReloadFileList without a completion.
  void InitHandler();

  SupportedFeatures GetSupportedFeatures() const override;
  // NotFound with the catalog's error when the load fails (after onProgress
  // with 1), UnsupportedFileType for glTF models. Progress follows the
  // catalog's reports; the first comes inside the call.
  void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) override;
  // Always GenericError.
  void UploadAsset(const std::string& pathOnDisk, const std::optional<std::string>& toSubDirectory,
                   OnHandlerDone onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  // Asks the catalog anew on every call: one row per distinct location of
  // the label "objects". onProgress is never called.
  void ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  // Looks for catalog updates and writes what it found to the in-app log.
  void ReloadFileList(OnHandlerDone onCompleted) override;
  // OnDevice when the catalog has the address's file on the device,
  // NotOnDevice when a load would download it, NotHeld for other addresses.
  void IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer) override;
  using IUploadDownloadHandler::DownloadAsset;

  // Releases every kept handle that is still valid, in delivery order, and
  // empties the list; returns how many it released.
  std::size_t ClearAllOperationHandles();
  // The same as a routine for the caller to start, one release per frame.
  // It takes the handles kept now; later deliveries wait for the next clear.
  Engine::Routine ClearAllOperationHandlesAsync();

  // The insufficient-space popup when the error comes from a cache folder
  // that could not be made; nothing otherwise.
  static void CheckForStorageError(const Platform::Catalog::CatalogError& error);
  template <class T>
  static void CheckForStorageError(const Platform::Catalog::OperationHandle<T>& handle) {
    CheckForStorageError(handle.Error());
  }

  std::size_t KeptHandleCount() const { return _loadedAssets.size(); }

  // Hands back one delivery of a scene object (obj = the result's
  // loadedObject, assetAddress = the result's address), at any time: its
  // handle is released, and with the last one the catalog unloads the
  // template's bundle. Anything not delivered by this source changes nothing.
  void ReleaseAssetBundleObject(const std::string& assetAddress, Engine::Node* obj);
  // Hands back every delivery of a picture (texture or sprite) at the
  // address; returns how many handles were released. Anything else, or an
  // address this source never delivered, changes nothing.
  std::size_t ReleasePicture(const std::string& assetAddress);
  // For low-memory clean-ups: releases the kept handles of scene objects
  // nothing uses any more (the template destroyed elsewhere, or the result
  // that delivered it let go of by its holder; a holder that keeps a
  // template keeps its result, or releases it). Returns how many loaded
  // bundles this source stopped holding.
  std::size_t UnloadUnusedBundles();
  // Content bundles (scene objects, one per address) this source holds loaded.
  std::size_t LoadedBundleCount() const;

 private:
  struct KeptAsset {
    Platform::Catalog::AssetHandle handle;
    AssetKind kind = AssetKind::Texture;
    std::string address;
    std::weak_ptr<AssetDownloadResult> result;
    bool IsBundle() const { return kind == AssetKind::SceneObject; }
  };

  Engine::Routine InitRoutine();
  Engine::Routine ReloadRoutine(OnHandlerDone onCompleted);

  std::vector<KeptAsset> _loadedAssets;  // in delivery order
  Engine::WeakAnchor anchor_;  // pending answers and routines die with the source
};

}  // namespace Mirvel::Data
