// The catalog over a local folder (built-in and offline catalogs). Worlds
// settle their workers each frame, so a few frames end every operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/catalog/CatalogFixture.h"
#include "platform/catalog/RemoteAssetCatalog.h"

namespace Mirvel::Platform::Catalog {
namespace {

namespace fs = std::filesystem;
namespace Fixture = Testing::CatalogFixture;

Engine::WorldOptions Settled() {
  Engine::WorldOptions options;
  options.settleWorkersEachFrame = true;
  return options;
}

// Member order matters: the scope, folder and catalog are all made from the world, and destruction
// in reverse order ends the scope before the world.
struct LocalCatalog {
  Engine::World world{Settled()};
  Engine::World::Scope scope{world};
  fs::path folder = world.DataFolder() / "catalog";
  RemoteAssetCatalog& catalog = RemoteAssetCatalog::Of(world);

  // With writeIndex false the folder exists but is empty, so the initialisation finds no index
  // rather than no folder.
  explicit LocalCatalog(bool writeIndex = true) {
    if (writeIndex)
      Fixture::WriteLocalCatalog(folder, {Fixture::StandardCatalog()});
    else
      fs::create_directories(folder);
    EXPECT_TRUE(catalog.Configure({folder.string(), {}}));
  }

  // Runs frames until the operation ended; counts its completions.
  template <class T>
  int Finish(const OperationHandle<T>& handle) {
    // The callback is counted instead of just awaited, so callers can tell a missing completion
    // from a repeated one. The loop gives up after 20 frames, and the two further frames leave
    // room for a late or second call to show.
    int calls = 0;
    handle.OnCompleted([&calls](const OperationHandle<T>&) { ++calls; });
    for (int i = 0; i < 20 && !handle.IsDone(); ++i) world.StepFrames(1);
    world.StepFrames(2);
    return calls;
  }
  // Expects exactly one completion whether the load succeeds or fails; the status is left to the
  // caller.
  AssetHandle Load(CatalogAssetKind kind, const std::string& address) {
    AssetHandle h = catalog.LoadAsset(kind, address);
    EXPECT_EQ(Finish(h), 1) << address;
    return h;
  }
};

TEST(RemoteAssetCatalogLocal, LoadsEachKindFromItsFolder) {
  struct Case {
    CatalogAssetKind kind;
    const char* address;
    // The fixture is passed along because the video check compares against a path inside its
    // folder.
    std::function<void(const LocalCatalog&, const CatalogAsset&)> check;
  };
  const Case cases[] = {
      {CatalogAssetKind::Texture, "Images/Logo",
       [](const LocalCatalog&, const CatalogAsset& a) {
         ASSERT_TRUE(a.texture);
         EXPECT_EQ(a.texture->Width(), 3);
         EXPECT_EQ(a.texture->Height(), 2);
         // With a height of 2, y = 1 is the top row, so (0, 1) is the image's top left pixel, the
         // red kImage[0][0].
         EXPECT_EQ(a.texture->GetPixel(0, 1), Fixture::kImage[0][0]);  // bottom row first
         EXPECT_EQ(a.texture->name, "logo");
       }},
      {CatalogAssetKind::Sprite, "Images/Logo",
       [](const LocalCatalog&, const CatalogAsset& a) {
         ASSERT_TRUE(a.texture);
         EXPECT_EQ(a.kind, CatalogAssetKind::Sprite);
       }},
      {CatalogAssetKind::AudioClip, "Sounds/Beep",
       [](const LocalCatalog&, const CatalogAsset& a) {
         ASSERT_TRUE(a.audioClip);
         EXPECT_EQ(a.audioClip->channels, 2);
         EXPECT_EQ(a.audioClip->frequency, 8000);
         EXPECT_EQ(a.audioClip->samples, 100);
         // 100 sample frames of 2 channels make 200 interleaved values; `samples` counts the
         // frames per channel.
         EXPECT_EQ(a.audioClip->interleaved.size(), 200u);
         EXPECT_EQ(a.audioClip->name, "beep");
       }},
      {CatalogAssetKind::VideoClip, "Videos/Intro",
       [](const LocalCatalog& c, const CatalogAsset& a) {
         ASSERT_TRUE(a.videoClip);
         EXPECT_EQ(a.videoClip->file, c.folder / "videos/intro.mp4");  // read in place, not copied
       }},
      {CatalogAssetKind::SceneObject, "Objects/Table",
       [](const LocalCatalog&, const CatalogAsset& a) {
         ASSERT_TRUE(a.sceneObject);
         EXPECT_EQ(a.sceneObject->Name(), "Table");  // no template named: the first
         // Loaded objects arrive inactive, so a caller has to activate them to make them take part
         // in the scene.
         EXPECT_FALSE(a.sceneObject->ActiveInHierarchy());
       }},
      {CatalogAssetKind::SceneObject, "Objects/Chair",
       [](const LocalCatalog&, const CatalogAsset& a) {
         ASSERT_TRUE(a.sceneObject);
         EXPECT_EQ(a.sceneObject->Name(), "Chair");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // A new world for each case makes the asset counts below start from zero.
    LocalCatalog cat;
    AssetHandle h = cat.Load(c.kind, c.address);
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error().message;
    EXPECT_EQ(h.PercentComplete(), 1.0f);
    EXPECT_EQ(h.Result().address, c.address);
    c.check(cat, h.Result());
    EXPECT_EQ(cat.catalog.LoadedAssetCount(), 1u);
    EXPECT_TRUE(cat.catalog.Release(h));
    EXPECT_EQ(cat.catalog.LoadedAssetCount(), 0u);
  }
}

TEST(RemoteAssetCatalogLocal, FailedLoadsSayWhy) {
  struct Case {
    CatalogAssetKind kind;
    const char* address;
    CatalogErrorKind error;
  };
  // The kind tells how far the load got. InvalidKey means the index has no entry at that address
  // which can load as the kind asked for; LoadFailed means the entry was found but its content
  // could not be used. Images/Broken holds plain text, and Images/Gone is listed without a file.
  const Case cases[] = {
      {CatalogAssetKind::Texture, "Images/Nowhere", CatalogErrorKind::InvalidKey},
      {CatalogAssetKind::Texture, "Sounds/Beep", CatalogErrorKind::InvalidKey},  // an audio clip
      {CatalogAssetKind::SceneObject, "Images/Logo", CatalogErrorKind::InvalidKey},
      {CatalogAssetKind::Texture, "Images/Broken", CatalogErrorKind::LoadFailed},
      {CatalogAssetKind::Texture, "Images/Gone", CatalogErrorKind::LoadFailed},
      {CatalogAssetKind::SceneObject, "Objects/Sofa", CatalogErrorKind::LoadFailed},  // no such template
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    LocalCatalog cat;
    AssetHandle h = cat.Load(c.kind, c.address);
    EXPECT_TRUE(h.IsDone());
    EXPECT_EQ(h.Status(), OperationStatus::Failed);
    EXPECT_EQ(h.Error().kind, c.error) << h.Error().message;
    EXPECT_FALSE(h.Error().message.empty());
    // A failed load holds no asset, yet its handle stays valid until it is released.
    EXPECT_EQ(cat.catalog.LoadedAssetCount(), 0u);
    EXPECT_TRUE(cat.catalog.IsValid(h));  // failed handles are released like any other
    EXPECT_TRUE(cat.catalog.Release(h));
  }
}

TEST(RemoteAssetCatalogLocal, SharedLoadStaysUntilItsLastHandleIsReleased) {
  LocalCatalog cat;
  // Both loads are asked before a frame runs, so the second joins one still under way. They must
  // give the same node and count as one loaded asset.
  AssetHandle first = cat.catalog.LoadAsset(CatalogAssetKind::SceneObject, "Objects/Chair");
  AssetHandle second = cat.catalog.LoadAsset(CatalogAssetKind::SceneObject, "Objects/Chair");
  EXPECT_EQ(cat.Finish(first), 1);
  EXPECT_EQ(cat.Finish(second), 1);
  // A weak pointer shows when the node is destroyed without keeping it alive itself.
  Engine::WeakPtr<Engine::Node> chair = first.Result().sceneObject;
  ASSERT_TRUE(chair);
  EXPECT_EQ(second.Result().sceneObject, chair);
  EXPECT_EQ(cat.catalog.LoadedAssetCount(), 1u);

  EXPECT_TRUE(cat.catalog.Release(first));
  EXPECT_FALSE(cat.catalog.Release(first));  // twice: nothing more
  // Runs a frame so that a node wrongly unloaded by the first release would be gone before the
  // check.
  cat.world.StepFrames(1);
  EXPECT_TRUE(chair) << "the second handle still holds the bundle";
  // The released handle gives no object any more, although the node still lives for the second
  // one.
  EXPECT_FALSE(first.Result().sceneObject);

  // A third load while one is held is served from the loaded bundle.
  AssetHandle third = cat.catalog.LoadAsset(CatalogAssetKind::SceneObject, "Objects/Chair");
  // Even with the bundle in memory, completion waits for a later frame, so callers can attach
  // their callbacks after the call returns.
  EXPECT_FALSE(third.IsDone()) << "never inside the call";
  EXPECT_EQ(cat.Finish(third), 1);
  EXPECT_EQ(third.Result().sceneObject, chair);

  EXPECT_TRUE(cat.catalog.Release(second));
  EXPECT_TRUE(cat.catalog.Release(third));
  cat.world.StepFrames(1);
  EXPECT_FALSE(chair) << "the last release unloads the bundle";
  EXPECT_FALSE(cat.catalog.IsValid(third));
  EXPECT_EQ(cat.catalog.LoadedAssetCount(), 0u);
}

TEST(RemoteAssetCatalogLocal, AHandleReleasedWhileLoadingNeverCompletesAndKeepsNothing) {
  LocalCatalog cat;
  AssetHandle h = cat.catalog.LoadAsset(CatalogAssetKind::SceneObject, "Objects/Table");
  int calls = 0;
  h.OnCompleted([&calls](const AssetHandle&) { ++calls; });
  // Released before any frame has run, while the load is still waiting for the initialisation it
  // started.
  EXPECT_TRUE(cat.catalog.Release(h));
  // Ten frames give an abandoned load time to finish, so a stray callback or leftover node would
  // show.
  cat.world.StepFrames(10);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cat.catalog.LoadedAssetCount(), 0u);
  EXPECT_TRUE(cat.world.FindNode("Table") == nullptr);
}

TEST(RemoteAssetCatalogLocal, OperationsAskedBeforeInitialisationWaitForIt) {
  LocalCatalog cat;
  EXPECT_FALSE(cat.catalog.IsInitialized());
  LocationsHandle objects = cat.catalog.LoadResourceLocations("objects");  // starts the initialisation
  LocationsHandle all = cat.catalog.LoadResourceLocations("");
  // The first query has already started the initialisation; this call returns a handle to it, and
  // asking again gives an equal handle rather than a second run.
  InitializeHandle init = cat.catalog.Initialize();
  EXPECT_EQ(cat.catalog.Initialize(), init);
  EXPECT_FALSE(objects.IsDone());
  EXPECT_EQ(cat.Finish(objects), 1);
  EXPECT_EQ(cat.Finish(all), 1);
  ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(init.Result().catalogCount, 1u);
  EXPECT_FALSE(init.Result().fromCachedIndex);

  std::vector<std::string> keys;
  for (const ResourceLocation& loc : objects.Result()) keys.push_back(loc.primaryKey);
  // Results keep the order of the index. The four other locations carry no "objects" label and are
  // left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"Images/Logo", "Sounds/Beep", "Objects/Table", "Objects/Chair"}));
  EXPECT_EQ(objects.Result()[0].internalId, "images/logo.png");
  // All eight entries are listed, even Images/Gone, whose file does not exist: listing does not
  // depend on the files.
  EXPECT_EQ(all.Result().size(), 8u);

  LocationsHandle none = cat.catalog.LoadResourceLocations("no such label");
  EXPECT_EQ(cat.Finish(none), 1);
  // A label without matches is a success with an empty list, unlike loading an unknown address,
  // which fails with InvalidKey.
  EXPECT_EQ(none.Status(), OperationStatus::Succeeded);
  EXPECT_TRUE(none.Result().empty());

  EXPECT_FALSE(cat.catalog.Configure({"elsewhere", {}})) << "too late once initialised";
}

TEST(RemoteAssetCatalogLocal, WithoutAnIndexEverythingFailsUntilAnUpdateFindsOne) {
  LocalCatalog cat(/*writeIndex=*/false);
  InitializeHandle init = cat.catalog.Initialize();
  EXPECT_EQ(cat.Finish(init), 1);
  EXPECT_EQ(init.Status(), OperationStatus::Failed);
  // A missing local index is reported as an invalid document; over HTTP an unreachable one is a
  // RemoteProviderError.
  EXPECT_EQ(init.Error().kind, CatalogErrorKind::InvalidDocument);

  AssetHandle early = cat.Load(CatalogAssetKind::Texture, "Images/Logo");
  // Later operations fail with the same kind as the initialisation, not with InvalidKey.
  EXPECT_EQ(early.Error().kind, CatalogErrorKind::InvalidDocument);
  LocationsHandle list = cat.catalog.LoadResourceLocations("objects");
  cat.Finish(list);
  EXPECT_EQ(list.Status(), OperationStatus::Failed);

  Fixture::WriteLocalCatalog(cat.folder, {Fixture::StandardCatalog()});
  UpdateHandle update = cat.catalog.UpdateCatalogs();
  EXPECT_EQ(cat.Finish(update), 1);
  ASSERT_EQ(update.Status(), OperationStatus::Succeeded) << update.Error().message;
  // There was no catalog before, so "main" counts as one updated catalog.
  EXPECT_EQ(update.Result().updatedCatalogCount, 1);
  // The successful update is enough to recover: loads work again without another Initialize.
  AssetHandle later = cat.Load(CatalogAssetKind::Texture, "Images/Logo");
  EXPECT_EQ(later.Status(), OperationStatus::Succeeded) << later.Error().message;
}

TEST(RemoteAssetCatalogLocal, AnUnconfiguredCatalogFailsItsOperations) {
  // The world is set up by hand because LocalCatalog would configure the catalog.
  Engine::World world{Settled()};
  Engine::World::Scope scope{world};
  RemoteAssetCatalog& catalog = RemoteAssetCatalog::Of(world);
  AssetHandle h = catalog.LoadAsset(CatalogAssetKind::Texture, "Images/Logo");
  world.StepFrames(3);
  ASSERT_TRUE(h.IsDone());
  EXPECT_EQ(h.Error().kind, CatalogErrorKind::NotConfigured);
  // IsInitialized says that the initialisation has ended, not that it succeeded: it is true here
  // although the load failed as not configured.
  EXPECT_TRUE(catalog.IsInitialized());
}

TEST(RemoteAssetCatalogLocal, DownloadSizeOfALocalCatalogIsNothing) {
  LocalCatalog cat;
  DownloadSizeHandle known = cat.catalog.GetDownloadSize("Images/Logo");
  DownloadSizeHandle unknown = cat.catalog.GetDownloadSize("Images/Nowhere");
  cat.Finish(known);
  cat.Finish(unknown);
  ASSERT_EQ(known.Status(), OperationStatus::Succeeded);
  EXPECT_TRUE(known.Result().onDevice);
  // The index declares 1234 bytes for the logo, but a file in a local folder is already on the
  // device, so nothing remains to be downloaded.
  EXPECT_EQ(known.Result().bytes, 0u);
  EXPECT_EQ(unknown.Error().kind, CatalogErrorKind::InvalidKey);
}

}  // namespace
}  // namespace Mirvel::Platform::Catalog
