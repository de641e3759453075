// The catalog over HTTP: a real loopback server, our libcurl client and the
// cache folder. Frames are pumped until each operation ends, with a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/catalog/CatalogFixture.h"
#include "platform/catalog/RemoteAssetCatalog.h"
#include "platform/net/LoopbackServer.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Catalog {
namespace {

namespace fs = std::filesystem;
namespace Fixture = Testing::CatalogFixture;

// A served catalog: the index at /content/catalog.json, the files beside it.
struct Server {
  Testing::LoopbackServer http;
  // The index goes through ServeIndex, so a test can later replace it by the same call while the
  // file routes stay as they are.
  Server() {
    http.SetStatus(404);
    for (const auto& [id, bytes] : Fixture::StandardFiles()) http.SetRoute("/content/" + id, 200, bytes);
    ServeIndex({Fixture::StandardCatalog()});
  }
  void ServeIndex(const std::vector<Fixture::Catalog>& catalogs) {
    http.SetRoute("/content/catalog.json", 200, Fixture::IndexText(catalogs));
  }
  std::string IndexUrl() const { return http.Url("/content/catalog.json"); }
};

// A temporary data folder that outlives its worlds (two devices in a row).
struct DataFolder {
  // The object's own address is part of the name, so two folders alive at once in one process get
  // different paths.
  fs::path path =
      fs::temp_directory_path() / ("mirvel-catalog-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  DataFolder() { fs::create_directories(path); }
  ~DataFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// One app instance: a world, the scope that enters it, and its catalog, configured but not yet
// initialised. The catalog pointer does not own anything and must not be used once the world is
// gone.
struct Device {
  std::unique_ptr<Engine::World> world;
  std::unique_ptr<Engine::World::Scope> scope;
  RemoteAssetCatalog* catalog = nullptr;

  Device(const std::string& address, const fs::path& dataFolder = {}, const fs::path& cacheFolder = {}) {
    Engine::WorldOptions options;
    options.dataFolder = dataFolder;
    world = std::make_unique<Engine::World>(std::move(options));
    scope = std::make_unique<Engine::World::Scope>(*world);
    catalog = &RemoteAssetCatalog::Of(*world);
    // EXPECT is used because a gtest ASSERT returns from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(catalog->Configure({address, cacheFolder}));
  }
  // The scope refers to the world, so it has to end first.
  ~Device() {
    scope.reset();
    world.reset();
  }

  // Running out of time is recorded as a failure but does not stop the test, so callers still
  // check the status themselves.
  template <class T>
  void Finish(const OperationHandle<T>& handle) {
    EXPECT_TRUE(world->PumpUntil([&] { return handle.IsDone(); }, Mirvel::Testing::kRealWaitSeconds));
  }
  // The location's hash goes between stem and extension: images/logo.png with hash "v1" becomes
  // files/images/logo.v1.png. A changed hash thus means another file name, and an old copy is not
  // mistaken for the new one.
  fs::path CachedLogo() const { return catalog->CacheFolder() / "files/images/logo.v1.png"; }
};

TEST(RemoteAssetCatalogHttp, DownloadsIntoTheCacheOnceAndServesItFromThere) {
  Server server;
  Device device(server.IndexUrl());
  InitializeHandle init = device.catalog->Initialize();
  device.Finish(init);
  ASSERT_EQ(init.Status(), OperationStatus::Succeeded) << init.Error().message;
  // Kept for offline starts, written after the initialisation has ended.
  EXPECT_TRUE(
      device.world->PumpUntil([&] { return fs::is_regular_file(device.catalog->CacheFolder() / "catalog.json"); },
                              Mirvel::Testing::kRealWaitSeconds));

  // 1234 is the size that StandardCatalog declares in the index, so the answer needs no download
  // of the file.
  DownloadSizeHandle before = device.catalog->GetDownloadSize("Images/Logo");
  device.Finish(before);
  EXPECT_FALSE(before.Result().onDevice);
  EXPECT_EQ(before.Result().bytes, 1234u);

  // Counted after the initialisation, so that the index request is not mixed up with the image's.
  const int hitsBefore = server.http.HitCount();
  AssetHandle first = device.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  std::vector<float> progress;
  first.OnProgress([&progress](float p) { progress.push_back(p); });
  device.Finish(first);
  ASSERT_EQ(first.Status(), OperationStatus::Succeeded) << first.Error().message;
  ASSERT_TRUE(first.Result().texture);
  // Texture rows start at the bottom while kImage starts at the top, so pixel (2, 0) of the
  // two-row image is kImage[1][2].
  EXPECT_EQ(first.Result().texture->GetPixel(2, 0), Fixture::kImage[1][2]);
  EXPECT_EQ(server.http.HitCount(), hitsBefore + 1);
  EXPECT_TRUE(fs::is_regular_file(device.CachedLogo()));
  // Reports are optional here, but those that come must rise strictly and lie between 0 and 1. The
  // end shows in PercentComplete, not in a progress call.
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_GT(progress[i], 0.0f);
    EXPECT_LT(progress[i], 1.0f);
    if (i > 0) EXPECT_GT(progress[i], progress[i - 1]);
  }
  EXPECT_EQ(first.PercentComplete(), 1.0f);
  // Released before the second load, so that load cannot share the texture in memory and has to go
  // to the cached file.
  device.catalog->Release(first);

  AssetHandle second = device.catalog->LoadAsset(CatalogAssetKind::Sprite, "Images/Logo");
  device.Finish(second);
  EXPECT_EQ(second.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(server.http.HitCount(), hitsBefore + 1) << "served from the cache";

  DownloadSizeHandle after = device.catalog->GetDownloadSize("Images/Logo");
  device.Finish(after);
  EXPECT_TRUE(after.Result().onDevice);
  EXPECT_EQ(after.Result().bytes, 0u);
}

TEST(RemoteAssetCatalogHttp, ANewFileVersionIsDownloadedAgain) {
  Server server;
  Device device(server.IndexUrl());
  AssetHandle v1 = device.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  device.Finish(v1);
  ASSERT_EQ(v1.Status(), OperationStatus::Succeeded) << v1.Error().message;

  // Both hashes change for a reason: the catalog's "2" makes the update count it, and the
  // location's "v2" gives the image a new cache name.
  Fixture::Catalog changed = Fixture::StandardCatalog("2");
  changed.locations[0].hash = "v2";
  server.ServeIndex({changed});
  UpdateHandle update = device.catalog->UpdateCatalogs();
  device.Finish(update);
  EXPECT_EQ(update.Result().updatedCatalogCount, 1);

  // Taken after the update has fetched the index, so the one further hit is the image itself.
  const int hits = server.http.HitCount();
  AssetHandle v2 = device.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  device.Finish(v2);
  EXPECT_EQ(v2.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(server.http.HitCount(), hits + 1);
  EXPECT_TRUE(fs::is_regular_file(device.catalog->CacheFolder() / "files/images/logo.v2.png"));
}

TEST(RemoteAssetCatalogHttp, AFailedDownloadIsARemoteProviderErrorWithTheRequestsText) {
  Server server;
  // Replaces the route set by the Server constructor. The index is still served, so the
  // initialisation succeeds and the failure belongs to the image request.
  server.http.SetRoute("/content/images/logo.png", 404, "gone");
  Device device(server.IndexUrl());
  AssetHandle h = device.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  device.Finish(h);
  EXPECT_EQ(h.Status(), OperationStatus::Failed);
  EXPECT_EQ(h.Error().kind, CatalogErrorKind::RemoteProviderError);
  EXPECT_NE(h.Error().webRequestError.find("404"), std::string::npos) << h.Error().webRequestError;
  // The 404 reply has a body, "gone", which must not end up in the cache as if it were the image.
  EXPECT_FALSE(fs::exists(device.CachedLogo()));
  EXPECT_EQ(device.catalog->LoadedAssetCount(), 0u);
}

TEST(RemoteAssetCatalogHttp, ACacheFolderThatCannotBeMadeFailsTheLoad) {
  Server server;
  DataFolder data;
  // A regular file takes the path meant for the cache folder, so no directory can be created
  // there.
  const fs::path blocked = data.path / "blocked";
  Fixture::WriteFile(blocked, "a file where the cache folder should be");
  Device device(server.IndexUrl(), data.path, blocked);
  AssetHandle h = device.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  device.Finish(h);
  EXPECT_EQ(h.Status(), OperationStatus::Failed);
  EXPECT_EQ(h.Error().kind, CatalogErrorKind::RemoteProviderError);
  EXPECT_NE(h.Error().webRequestError.find(CatalogError::kCacheInitFailedText), std::string::npos);
  EXPECT_EQ(server.http.HitCount(), 1) << "only the index; nothing is downloaded without a cache";
}

TEST(RemoteAssetCatalogHttp, UpdatesCountTheCatalogsThatChanged) {
  const Fixture::Catalog main = Fixture::StandardCatalog("1");
  const Fixture::Catalog extra{"extra", "x", {}};
  struct Case {
    const char* what;
    std::vector<Fixture::Catalog> next;
    int updated;
  };
  // Each case starts from {main, extra}. StandardCatalog("2") differs from main in its hash alone
  // and counts as one change; a catalog that appears or disappears counts as one too.
  const Case cases[] = {
      {"unchanged", {main, extra}, 0},
      {"one new hash", {Fixture::StandardCatalog("2"), extra}, 1},
      {"one added", {main, extra, Fixture::Catalog{"third", "3", {}}}, 1},
      {"one gone", {main}, 1},
      {"both changed", {Fixture::StandardCatalog("2"), Fixture::Catalog{"extra", "y", {}}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server server;
    // Has to come before the device initialises, since this index is the one the update is
    // compared with.
    server.ServeIndex({main, extra});
    Device device(server.IndexUrl());
    InitializeHandle init = device.catalog->Initialize();
    device.Finish(init);
    server.ServeIndex(c.next);
    UpdateHandle update = device.catalog->UpdateCatalogs();
    device.Finish(update);
    ASSERT_EQ(update.Status(), OperationStatus::Succeeded) << update.Error().message;
    EXPECT_EQ(update.Result().updatedCatalogCount, c.updated);
    EXPECT_EQ(update.Result().updatedCatalogs.size(), static_cast<std::size_t>(c.updated));
  }
}

TEST(RemoteAssetCatalogHttp, AFailedUpdateKeepsTheCatalogsItHas) {
  Server server;
  Device device(server.IndexUrl());
  InitializeHandle init = device.catalog->Initialize();
  device.Finish(init);
  // Set once the initialisation is over, so just the update meets the 500. The file routes still
  // work, which lets the load below show that the old catalogs remain usable.
  server.http.SetRoute("/content/catalog.json", 500, "busy");
  UpdateHandle update = device.catalog->UpdateCatalogs();
  device.Finish(update);
  EXPECT_EQ(update.Status(), OperationStatus::Failed);
  EXPECT_EQ(update.Error().kind, CatalogErrorKind::RemoteProviderError);
  AssetHandle h = device.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  device.Finish(h);
  EXPECT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error().message;
}

TEST(RemoteAssetCatalogHttp, StartsOfflineFromTheLastIndexAndItsCachedFiles) {
  DataFolder data;
  {
    // The inner block ends the first world and the server before the offline start. What the
    // second device can still use is the data folder.
    Server server;
    Device online(server.IndexUrl(), data.path);
    AssetHandle h = online.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
    online.Finish(h);
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error().message;
  }
  // Nothing listens on this port, so the index request cannot connect and the kept index has to
  // step in.
  const std::string offlineUrl =
      "http://127.0.0.1:" + std::to_string(Testing::ClosedLoopbackPort()) + "/content/catalog.json";
  Device offline(offlineUrl, data.path);
  InitializeHandle init = offline.catalog->Initialize();
  offline.Finish(init);
  ASSERT_EQ(init.Status(), OperationStatus::Succeeded) << init.Error().message;
  EXPECT_TRUE(init.Result().fromCachedIndex);

  AssetHandle cached = offline.catalog->LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  // The sound was not loaded while online. The cached index knows its address, but its file still
  // needs the network, so it fails as a provider error rather than an invalid key.
  AssetHandle notCached = offline.catalog->LoadAsset(CatalogAssetKind::AudioClip, "Sounds/Beep");
  offline.Finish(cached);
  offline.Finish(notCached);
  EXPECT_EQ(cached.Status(), OperationStatus::Succeeded) << cached.Error().message;
  EXPECT_EQ(notCached.Error().kind, CatalogErrorKind::RemoteProviderError);
}

TEST(RemoteAssetCatalogHttp, WithoutNetworkOrCachedIndexTheInitialisationFails) {
  const std::string url = "http://127.0.0.1:" + std::to_string(Testing::ClosedLoopbackPort()) + "/catalog.json";
  Device device(url);
  InitializeHandle init = device.catalog->Initialize();
  device.Finish(init);
  EXPECT_EQ(init.Status(), OperationStatus::Failed);
  EXPECT_EQ(init.Error().kind, CatalogErrorKind::RemoteProviderError);
  // The transport's own text must reach the caller even when no HTTP reply was received.
  EXPECT_FALSE(init.Error().webRequestError.empty());
}

}  // namespace
}  // namespace Mirvel::Platform::Catalog
