// RemoteAssetCatalog: content published apart from the app (content
// bundles, images, audio and video), found through a catalog index document
// (CatalogDocument.h) and loaded by address. One per world (Of).
//
// The catalog address is either an http(s) address of the index document,
// whose files are then fetched relative to its folder and kept in a cache
// folder (under the world's data folder by default; downloads go through a
// temporary file renamed into place), or a local folder holding
// "catalog.json" and the files themselves (built-in and offline catalogs,
// read in place). The last index fetched over the network is kept in the
// cache, so a device that starts offline still finds its cached content.
//
// Every operation returns a handle (CatalogOperation.h) and ends in a later
// frame, never inside the call; operations asked before initialisation has
// ended wait for it (and start it when nobody has). Loads are shared per
// address and kind and reference-counted: the asset stays loaded while any
// successful load handle of it is valid; the last Release unloads it (a
// scene object's bundle is unloaded, its template destroyed). Release every
// handle you get, whatever its outcome.
//
// Thread rules: main thread only; file reads, decoding and transfers run on
// the world's worker pool and HTTP client, and their ends come back on the
// main thread. Nothing waits for them. Destroyed with its world; pending
// operations then never end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/catalog/CatalogAsset.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/CatalogOperation.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Catalog {

struct InitializeResult {
  std::size_t catalogCount = 0;
  bool fromCachedIndex = false;  // the network failed; the last fetched index was used
};

struct UpdateResult {
  // Catalogs that are new, changed their hash, or are gone.
  int updatedCatalogCount = 0;
  std::vector<std::string> updatedCatalogs;
};

struct DownloadSize {
  bool onDevice = false;    // a load needs no transfer
  std::uint64_t bytes = 0;  // 0 on the device, else the size the index gives
};

using InitializeHandle = OperationHandle<InitializeResult>;
using UpdateHandle = OperationHandle<UpdateResult>;
using LocationsHandle = OperationHandle<std::vector<ResourceLocation>>;
using AssetHandle = OperationHandle<CatalogAsset>;
using DownloadSizeHandle = OperationHandle<DownloadSize>;

class RemoteAssetCatalog {
 public:
  static constexpr const char* kIndexFileName = "catalog.json";
  static constexpr const char* kDefaultCacheFolderName = "AssetCatalogCache";

  struct Settings {
    // An http(s) address of the index document, or a local folder.
    std::string address;
    // Empty: the world's data folder / kDefaultCacheFolderName.
    std::filesystem::path cacheFolder;
  };

  RemoteAssetCatalog();
  ~RemoteAssetCatalog();
  RemoteAssetCatalog(const RemoteAssetCatalog&) = delete;
  RemoteAssetCatalog& operator=(const RemoteAssetCatalog&) = delete;

  static RemoteAssetCatalog& Of(Engine::World& world);
  // The current world's catalog; nullptr when no world is current.
  static RemoteAssetCatalog* Current();

  // Before Initialize; refused (false, with a warning) once it has started.
  bool Configure(Settings settings);
  const Settings& GetSettings() const;
  std::filesystem::path CacheFolder() const;
  bool IsRemote() const;

  // Reads the index (network, else the cached copy). Later calls return the
  // same operation.
  InitializeHandle Initialize();
  // Ended (either way).
  bool IsInitialized() const;
  // Fetches the index again and takes it; reports the catalogs that changed.
  // A catalog whose first index could not be read takes its first one here.
  UpdateHandle UpdateCatalogs();
  // The locations that carry `label` (all of them for an empty label), in
  // catalog and then document order. None carrying it is a success with an
  // empty list; without an index it fails with the index's error.
  LocationsHandle LoadResourceLocations(const std::string& label);
  // The asset of the first location with this primary key. Fails with
  // InvalidKey for an unknown address or a kind its type cannot load as,
  // RemoteProviderError when the transfer or the cache fails, LoadFailed
  // when the file does not decode. Progress follows the transfer.
  AssetHandle LoadAsset(CatalogAssetKind kind, const std::string& address);
  // What a load of the address would fetch; InvalidKey when unknown.
  DownloadSizeHandle GetDownloadSize(const std::string& address);

  // Releases the handle (see the top); returns whether it was valid.
  template <class T>
  bool Release(const OperationHandle<T>& handle) {
    return ReleaseState(handle.State().get());
  }
  template <class T>
  bool IsValid(const OperationHandle<T>& handle) const {
    return handle.State() && handle.State()->valid;
  }

  // Assets held by valid load handles (shared loads count once).
  std::size_t LoadedAssetCount() const;

 private:
  struct Impl;
  bool ReleaseState(internal::OperationStateBase* state);
  std::unique_ptr<Impl> impl_;
};

}  // namespace Mirvel::Platform::Catalog
