// The catalog content source over a fixture catalog: a local folder, or a
// served one through the fake HTTP client. Worlds settle their workers each
// frame, so a few frames end every request, the same way every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CatalogAssetDownloadHandler.h"
#include "data/DecodedAudioClip.h"
#include "data/UploadDownloadManager.h"
#include "data/IContentErrorPopup.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/catalog/CatalogFixture.h"
#include "platform/catalog/RemoteAssetCatalog.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
namespace Fixture = Testing::CatalogFixture;
namespace Catalog = Platform::Catalog;
namespace Net = Platform::Net;
using Status = UploadDownloadHandlerStatus;
using General::Logger;

// The served catalog's index address. UseServed answers it with the index text and looks for the
// assets beside it, so the file id "images/logo.png" is asked for under the same base as the
// index.
constexpr const char* kIndexUrl = "https://content.example/tour/catalog.json";

// Collects what one request reports. The callbacks hold it by shared pointer, so a late report
// still has somewhere to go, even after the test has stopped looking at it.
struct Outcomes {
  std::vector<std::shared_ptr<AssetDownloadResult>> results;
  std::vector<std::shared_ptr<AssetListDownloadResult>> lists;
  std::vector<std::pair<Status, std::string>> failures;
  std::vector<float> progress;
  // Counts only the answers that end a request. Progress is left out on purpose: Settle waits for
  // this to leave zero, and an early progress report would stop the wait before the result is
  // there.
  std::size_t Count() const { return results.size() + lists.size() + failures.size(); }
};

// Keeps each warning as one string, with its three texts joined by bars, so that a test can
// compare a whole popup at once. The anchor supplies the flag for the weak pointer that Device
// registers.
struct PopupSpy : IContentErrorPopup {
  Engine::WeakAnchor anchor;
  std::vector<std::string> shown;
  bool IsEditToolbarShown() const override { return false; }
  void ShowWarningPopup(const std::string& t, const std::string& m, const std::string& b) override {
    shown.push_back(t + "|" + m + "|" + b);
  }
};

Engine::WorldOptions Settled() {
  Engine::WorldOptions options;
  options.settleWorkersEachFrame = true;
  return options;
}

// One test's whole setup. The member order matters: the scope, the catalog reference and the
// folder are all made from the world, so it must come first. Destruction runs backwards, so the
// popup and the source are gone before the scope and the world.
struct Device {
  Engine::World world{Settled()};
  Engine::World::Scope scope{world};
  Catalog::RemoteAssetCatalog& catalog = Catalog::RemoteAssetCatalog::Of(world);
  fs::path folder = world.DataFolder() / "catalog";
  std::shared_ptr<CatalogAssetDownloadHandler> source = std::make_shared<CatalogAssetDownloadHandler>();
  PopupSpy popup;

  Device() {
    Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    // The popup stays a plain member of the device and the world gets only a weak pointer to it,
    // so tests can read its list of shown warnings directly.
    IContentErrorPopup::Register(world, Engine::WeakPtr<IContentErrorPopup>(&popup, popup.anchor.Flag()));
  }

  // Writes the index and files before Configure points the catalog at the folder. A failing ASSERT
  // here leaves only this helper, not the test that called it, so later checks in that test still
  // run.
  void UseLocal(const std::vector<Fixture::Catalog>& catalogs = {Fixture::StandardCatalog()}) {
    Fixture::WriteLocalCatalog(folder, catalogs);
    ASSERT_TRUE(catalog.Configure({folder.string(), {}}));
  }

  // A served catalog: the index and the standard files, except those the
  // test takes away; `cacheFolder` empty: the default one.
  std::shared_ptr<Net::FakeHttpClient> UseServed(std::vector<std::string> missing = {}, fs::path cacheFolder = {}) {
    auto http = std::make_shared<Net::FakeHttpClient>(world.MainQueue());
    const std::string index = Fixture::IndexText({Fixture::StandardCatalog()});
    // The index text and the missing list are captured by value because the client keeps the
    // responder and calls it long after UseServed has returned.
    http->SetResponder([index, missing](const Net::HttpRequest& request) -> std::optional<Net::HttpResponse> {
      if (request.url == kIndexUrl) return Net::HttpResponse::Answer(200, index);
      for (const auto& [id, bytes] : Fixture::StandardFiles()) {
        if (request.url != "https://content.example/tour/" + id) continue;
        // Leaving the loop leads to the 404 below. The index still lists the file, so the address
        // is known and only its download is refused, which is a different failure from an address
        // the catalog has never heard of.
        if (std::find(missing.begin(), missing.end(), id) != missing.end()) break;
        return Net::HttpResponse::Answer(200, bytes);
      }
      return Net::HttpResponse::Answer(404);
    });
    // The fake client goes in before the catalog learns the served address, so a request that
    // follows from Configure finds the fake already in place.
    Net::NetServices::Of(world).SetHttp(http);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_TRUE(catalog.Configure({kIndexUrl, std::move(cacheFolder)}));
    return http;
  }

  // Starts a load and returns without stepping the world. The answer normally arrives while Settle
  // runs frames, but a refusal can already be in the outcome when this returns, as the GltfModel
  // test shows.
  std::shared_ptr<Outcomes> Load(const std::string& path, AssetKind kind = AssetKind::Texture) {
    auto out = std::make_shared<Outcomes>();
    source->DownloadAsset(
        kind, path, [out](std::shared_ptr<AssetDownloadResult> r) { out->results.push_back(r); },
        [out](Status s, const UploadDownloadError& e) { out->failures.emplace_back(s, e.message); },
        [out](float p) { out->progress.push_back(p); });
    return out;
  }
  std::shared_ptr<Outcomes> List() {
    auto out = std::make_shared<Outcomes>();
    source->ListAllAssets([out](std::shared_ptr<AssetListDownloadResult> r) { out->lists.push_back(r); },
                          [out](Status s, const UploadDownloadError& e) { out->failures.emplace_back(s, e.message); },
                          [out](float p) { out->progress.push_back(p); });
    return out;
  }
  // Runs frames until the request answered, then more to catch repeats.
  void Settle(const std::shared_ptr<Outcomes>& out) {
    // Runs at most 30 frames, and none at all when the answer is already there. The five frames
    // after that always run, so a second answer to the same request would raise the count to 2 and
    // fail the check. When several requests are settled in turn, the later ones have often
    // finished during the first wait.
    for (int i = 0; i < 30 && out->Count() == 0; ++i) world.StepFrames(1);
    world.StepFrames(5);
    EXPECT_EQ(out->Count(), 1u);
  }
  // Asks for the presence and waits up to 30 frames, then three more to see that the callback came
  // exactly once. The callback writes into locals by reference, so it is only meant to run before
  // this returns. Without an answer the result stays empty, which equals none of the expected
  // values.
  std::optional<AssetPresence> Presence(const std::string& path) {
    std::optional<AssetPresence> answer;
    int calls = 0;
    source->IsAssetOnDevice(path, [&](AssetPresence p) {
      answer = p;
      ++calls;
    });
    for (int i = 0; i < 30 && calls == 0; ++i) world.StepFrames(1);
    world.StepFrames(3);
    EXPECT_EQ(calls, 1);
    return answer;
  }
  std::vector<std::string> LogicLines() const { return Logger::Lines(Logger::LogType::Logic); }
};

// Builds the row a listing should give for one entry. For "images/SHOUT.JPG" the name is "SHOUT",
// the extension "jpg" and the folder "SHOUT.JPG": the folder field takes the file name, not the
// directory, and only the extension is put in lower case.
AssetListEntry Row(const std::string& address, const std::string& path, const std::string& mime) {
  const fs::path id(path);
  AssetListEntry row;
  row.address = address;
  row.name = id.stem().string();
  // Drops the leading dot. The path must have an extension, since substr(1) throws on an empty
  // string.
  row.extension = id.extension().string().substr(1);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, and a plain char may be negative.
  for (char& c : row.extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  row.path = path;
  row.fileType = mime;
  row.folder = id.filename().string();
  return row;
}

// Rows are filtered by the "objects" label, so "Images/Hidden" is missing from the result. The
// table and the chair share one bundle path but have different addresses, so both stay; the logo
// repeats both address and path, so its second entry is dropped.
TEST(CatalogContentSource, ListsOneRowPerDistinctLocationOfTheObjectsLabel) {
  Device d;
  Fixture::Catalog extra{"extra",
                         "e",
                         {
                             // The same row as in "main", although its labels differ: listed once.
                             {"Images/Logo", "images/logo.png", "sprite", {"objects", "other"}},
                             {"Images/Shout", "images/SHOUT.JPG", "texture", {"objects"}},
                             {"Data/Blob", "data/blob.xyz", "texture", {"objects"}},
                             {"Images/Hidden", "images/hidden.png", "texture", {"elsewhere"}},
                         }};
  d.UseLocal({Fixture::StandardCatalog(), extra});
  auto out = d.List();
  d.Settle(out);
  ASSERT_EQ(out->lists.size(), 1u);
  ASSERT_TRUE(out->lists[0]->assets);
  const std::vector<AssetListEntry> expected = {
      Row("Images/Logo", "images/logo.png", "image/png"),
      Row("Sounds/Beep", "sounds/beep.wav", "audio/wav"),
      Row("Objects/Table", "bundles/furniture.bundle", "application/octet-stream"),
      Row("Objects/Chair", "bundles/furniture.bundle", "application/octet-stream"),
      Row("Images/Shout", "images/SHOUT.JPG", "image/jpeg"),
      Row("Data/Blob", "data/blob.xyz", "application/octet-stream"),
  };
  // Comparing the vectors also fixes the order: the rows of the standard catalog come first, then
  // the new ones of the second catalog, in the order of their entries.
  EXPECT_EQ(*out->lists[0]->assets, expected);
  EXPECT_EQ(out->lists[0]->assets->at(4).extension, "jpg");
  EXPECT_EQ(out->lists[0]->assets->at(4).folder, "SHOUT.JPG");
  // A listing makes no progress reports, although List passes a callback for them.
  EXPECT_TRUE(out->progress.empty());

  auto again = d.List();  // asked anew: a new result
  d.Settle(again);
  ASSERT_EQ(again->lists.size(), 1u);
  // Compares the pointers, not the rows: the second listing must be an object of its own, while
  // its contents equal the first.
  EXPECT_NE(again->lists[0], out->lists[0]);
  EXPECT_EQ(*again->lists[0]->assets, expected);
  EXPECT_EQ(d.source->GetSupportedFeatures(), (IUploadDownloadHandler::SupportedFeatures{false, true, false, false}));
}

// Configure accepts a folder without an index, so the problem only shows when a listing is asked
// for. It has nothing to do with storage, hence no popup.
TEST(CatalogContentSource, AListingWithoutACatalogIndexFailsWithNotFound) {
  Device d;
  fs::create_directories(d.folder);  // no index in it
  ASSERT_TRUE(d.catalog.Configure({d.folder.string(), {}}));
  auto out = d.List();
  d.Settle(out);
  ASSERT_EQ(out->failures.size(), 1u);
  EXPECT_EQ(out->failures[0].first, Status::NotFound);
  EXPECT_FALSE(out->failures[0].second.empty());
  EXPECT_TRUE(d.popup.shown.empty());
}

// Every row of the table gets a new Device, so the counts of kept handles and loaded assets belong
// to that one load and must both be 1.
TEST(CatalogContentSource, DeliversEachKindAndKeepsItsHandle) {
  struct Case {
    AssetKind kind;
    const char* path;
    std::function<void(const AssetDownloadResult&)> check;
  };
  const Case cases[] = {
      {AssetKind::Texture, "Images/Logo",
       [](const AssetDownloadResult& r) {
         // A fatal check inside these lambdas ends only the lambda. The test body carries on with
         // its own checks after it.
         ASSERT_TRUE(r.texture);
         EXPECT_EQ(r.texture->Width(), 3);
         EXPECT_FALSE(r.sprite);
       }},
      {AssetKind::Sprite, "Images/Logo",
       [](const AssetDownloadResult& r) {
         ASSERT_TRUE(r.sprite);
         EXPECT_TRUE(r.texture);
         // A sprite delivery fills the texture as well, and both must be the same object. A plain
         // texture delivery of the same address leaves the sprite empty, as the case above checks.
         EXPECT_EQ(r.sprite->texture, r.texture);
       }},
      {AssetKind::AudioClip, "Sounds/Beep",
       [](const AssetDownloadResult& r) {
         auto clip = std::dynamic_pointer_cast<DecodedAudioClip>(r.audioClip);
         ASSERT_TRUE(clip);
         EXPECT_EQ(clip->name, "beep");
         // 100 samples at 8000 per second last 0.0125 seconds. Samples are counted per channel, so
         // the decoded data holds 100 * 2 = 200 values.
         EXPECT_DOUBLE_EQ(clip->lengthSeconds, 100.0 / 8000.0);
         EXPECT_EQ(clip->channels, 2);
         EXPECT_EQ(clip->frequency, 8000);
         EXPECT_EQ(clip->samples, 100);
         EXPECT_EQ(clip->data.size(), 200u);
       }},
      {AssetKind::VideoClip, "Videos/Intro",
       [](const AssetDownloadResult& r) {
         // The clip comes as an object that names a file, and videoPath stays empty, so a consumer
         // has to read the clip and not the path.
         auto clip = std::dynamic_pointer_cast<FileVideoClipAsset>(r.videoClip);
         ASSERT_TRUE(clip);
         EXPECT_EQ(clip->file.filename(), "intro.mp4");
         EXPECT_FALSE(r.videoPath);
       }},
      {AssetKind::SceneObject, "Objects/Chair",
       [](const AssetDownloadResult& r) {
         ASSERT_TRUE(r.loadedObject);
         EXPECT_EQ(r.loadedObject->Name(), "Chair");
         EXPECT_FALSE(r.texture);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Device d;
    d.UseLocal();
    auto out = d.Load(c.path, c.kind);
    d.Settle(out);
    ASSERT_EQ(out->results.size(), 1u) << (out->failures.empty() ? "" : out->failures[0].second);
    const AssetDownloadResult& r = *out->results[0];
    EXPECT_TRUE(r.isFromCatalog);
    EXPECT_FALSE(r.isFromWebCMS);
    EXPECT_EQ(r.address, c.path);
    c.check(r);
    ASSERT_FALSE(out->progress.empty());
    EXPECT_EQ(out->progress.front(), 0.0f);  // the first report comes with the call
    EXPECT_EQ(d.source->KeptHandleCount(), 1u);
    EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u);
  }
}

// Four different causes end in the same way: status NotFound, a message that is not empty, a last
// progress of 1 and no handle left in the source or asset in the catalog. In the second case the
// address exists but holds a sound, so asking for a scene object fails.
TEST(CatalogContentSource, AFailedLoadReportsProgressOneThenOneFailure) {
  struct Case {
    const char* what;
    AssetKind kind;
    const char* path;
    bool served;
  };
  const Case cases[] = {
      {"unknown address", AssetKind::Texture, "Images/Nowhere", false},
      {"another kind", AssetKind::SceneObject, "Sounds/Beep", false},
      {"not an image", AssetKind::Texture, "Images/Broken", false},
      {"download refused", AssetKind::AudioClip, "Sounds/Beep", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d;
    if (c.served)
      d.UseServed({"sounds/beep.wav"});
    else
      d.UseLocal();
    auto out = d.Load(c.path, c.kind);
    d.Settle(out);
    ASSERT_EQ(out->failures.size(), 1u);
    EXPECT_EQ(out->failures[0].first, Status::NotFound);
    EXPECT_FALSE(out->failures[0].second.empty());
    EXPECT_TRUE(out->results.empty());
    ASSERT_FALSE(out->progress.empty());
    EXPECT_EQ(out->progress.back(), 1.0f);
    EXPECT_EQ(d.source->KeptHandleCount(), 0u);
    EXPECT_EQ(d.catalog.LoadedAssetCount(), 0u);
    EXPECT_TRUE(d.popup.shown.empty());
  }
}

// Both refusals come inside the call, so no frame is stepped here. That is also why the upload's
// failure callback can capture the local vector by reference.
TEST(CatalogContentSource, RefusesGltfModelsAndUploads) {
  Device d;
  d.UseLocal();
  auto out = d.Load("Objects/Chair", AssetKind::GltfModel);
  EXPECT_EQ(out->Count(), 1u) << "answered inside the call";
  ASSERT_EQ(out->failures.size(), 1u);
  EXPECT_EQ(out->failures[0].first, Status::UnsupportedFileType);

  std::vector<Status> uploads;
  d.source->UploadAsset(
      "/tmp/file.png", std::nullopt, [] { ADD_FAILURE() << "no uploads"; },
      [&](Status s, const UploadDownloadError& e) {
        uploads.push_back(s);
        EXPECT_EQ(e.message, CatalogAssetDownloadHandler::kUploadNotImplementedMessage);
      },
      {});
  EXPECT_EQ(uploads, std::vector<Status>{Status::GenericError});
}

// The catalog counts loaded assets, not handles: the test's own handle and the source's delivery
// both refer to the chair, yet with the logo the count is 2. Clearing gives up the source's two
// handles, which unloads the logo but not the chair.
TEST(CatalogContentSource, ClearAllOperationHandlesReleasesEachKeptHandleOnce) {
  Device d;
  d.UseLocal();
  // The caller's own handle keeps the chair loaded past the clears.
  Catalog::AssetHandle own = d.catalog.LoadAsset(Catalog::CatalogAssetKind::SceneObject, "Objects/Chair");
  auto chair = d.Load("Objects/Chair", AssetKind::SceneObject);
  auto logo = d.Load("Images/Logo");
  d.Settle(chair);
  d.Settle(logo);
  ASSERT_EQ(d.source->KeptHandleCount(), 2u);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 2u);

  EXPECT_EQ(d.source->ClearAllOperationHandles(), 2u);
  EXPECT_EQ(d.source->KeptHandleCount(), 0u);
  // A second clear finds nothing, so no handle is released twice. A double release could take away
  // the hold that the test's own handle still has on the chair.
  EXPECT_EQ(d.source->ClearAllOperationHandles(), 0u);
  d.world.StepFrames(1);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u);
  EXPECT_TRUE(chair->results[0]->loadedObject) << "still held by the caller's handle";
  EXPECT_TRUE(d.catalog.IsValid(own));
  d.catalog.Release(own);
  d.world.StepFrames(1);
  // The result object is still held here, but its loadedObject no longer points to anything.
  // Holding a delivery does not keep the asset loaded; only a handle does.
  EXPECT_FALSE(chair->results[0]->loadedObject);
}

// The logo is delivered once as a texture and once as a sprite, under two handles, and one call by
// address gives both back. The release looks at the kind as well as the address, so the chair's
// own address releases nothing.
TEST(CatalogContentSource, APictureIsHandedBackByItsAddressAndNothingElseWithIt) {
  Device d;
  d.UseLocal();
  auto chair = d.Load("Objects/Chair", AssetKind::SceneObject);
  auto logo = d.Load("Images/Logo");
  auto again = d.Load("Images/Logo", AssetKind::Sprite);
  d.Settle(chair);
  d.Settle(logo);
  d.Settle(again);
  ASSERT_EQ(d.source->KeptHandleCount(), 3u);
  EXPECT_EQ(d.source->ReleasePicture("Objects/Chair"), 0u) << "a scene object is no picture";
  EXPECT_EQ(d.source->ReleasePicture("Images/Other"), 0u);
  EXPECT_EQ(d.source->ReleasePicture("Images/Logo"), 2u);
  EXPECT_EQ(d.source->KeptHandleCount(), 1u);
  d.world.StepFrames(1);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u) << "the chair only";
}

// With three handles the loaded count goes 3, 2, 1, 0: the first release happens inside
// StartRoutine and one more in each of the next two frames. The routine needs one further frame to
// end, so it is checked as inactive only after that.
TEST(CatalogContentSource, TheRoutineFormReleasesOneHandlePerFrame) {
  Device d;
  d.UseLocal();
  d.Settle(d.Load("Images/Logo"));
  d.Settle(d.Load("Sounds/Beep", AssetKind::AudioClip));
  d.Settle(d.Load("Videos/Intro", AssetKind::VideoClip));
  ASSERT_EQ(d.catalog.LoadedAssetCount(), 3u);
  auto routine = d.world.GetScheduler().StartRoutine(d.source->ClearAllOperationHandlesAsync());
  EXPECT_EQ(d.source->KeptHandleCount(), 0u) << "the handles kept now are taken";
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 2u) << "the first at once";
  d.world.StepFrames(1);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u);
  d.world.StepFrames(1);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 0u);
  d.world.StepFrames(1);
  EXPECT_FALSE(d.world.GetScheduler().IsActive(routine));
}

// The routine takes over the handles that are kept when it starts. The table is asked for after
// that, so its handle goes into the source's emptied list and the running routine does not touch
// it.
TEST(CatalogContentSource, ADeliveryDuringTheRoutineWaitsForTheNextClear) {
  Device d;
  d.UseLocal();
  d.Settle(d.Load("Images/Logo"));
  d.Settle(d.Load("Sounds/Beep", AssetKind::AudioClip));
  auto routine = d.world.GetScheduler().StartRoutine(d.source->ClearAllOperationHandlesAsync());
  auto late = d.Load("Objects/Table", AssetKind::SceneObject);
  // Settling runs at least five frames, enough for the routine to release its second handle as
  // well, so the count of 1 below is the table alone.
  d.Settle(late);
  ASSERT_EQ(late->results.size(), 1u);
  EXPECT_EQ(d.source->KeptHandleCount(), 1u);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u);
  EXPECT_TRUE(late->results[0]->loadedObject);
  EXPECT_EQ(d.source->ClearAllOperationHandles(), 1u);
  (void)routine;
}

// Two loads of one address give the same node but two handles, and with the logo three are kept.
// LoadedBundleCount stays at 1, since it counts neither the second handle nor the texture.
TEST(CatalogContentSource, ASceneObjectHandedBackAtAnyLaterTimeIsUnloadedWithItsLastDelivery) {
  Device d;
  d.UseLocal();
  auto first = d.Load("Objects/Chair", AssetKind::SceneObject);
  auto second = d.Load("Objects/Chair", AssetKind::SceneObject);
  auto logo = d.Load("Images/Logo");
  d.Settle(first);
  d.Settle(second);
  d.Settle(logo);
  d.world.StepFrames(5);
  // A weak pointer is used to watch the unload: it turns false when the node goes away and does
  // not keep it alive itself.
  Engine::WeakPtr<Engine::Node> chair = first->results.at(0)->loadedObject;
  ASSERT_TRUE(chair);
  ASSERT_EQ(second->results.at(0)->loadedObject.Get(), chair.Get()) << "one shared load";
  EXPECT_EQ(d.source->LoadedBundleCount(), 1u);

  // Something this source did not deliver under that address changes nothing.
  d.source->ReleaseAssetBundleObject("Objects/Table", chair.Get());
  d.source->ReleaseAssetBundleObject("Objects/Chair", nullptr);
  EXPECT_EQ(d.source->KeptHandleCount(), 3u);

  d.source->ReleaseAssetBundleObject("Objects/Chair", chair.Get());
  d.world.StepFrames(2);
  EXPECT_TRUE(chair) << "the other delivery still holds it";
  EXPECT_EQ(d.source->LoadedBundleCount(), 1u);
  // The second release drops the last handle on the chair. The bundle count falls within the call,
  // while the node is checked only after two more frames.
  d.source->ReleaseAssetBundleObject("Objects/Chair", chair.Get());
  EXPECT_EQ(d.source->LoadedBundleCount(), 0u);
  d.world.StepFrames(2);
  EXPECT_FALSE(chair);
  EXPECT_EQ(d.source->KeptHandleCount(), 1u) << "the texture's handle stays for the clear";
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u);
}

// Whether a scene object is in use depends on whether somebody still holds its delivered result.
// The chair's outcome keeps its result, while the table's callback copies only a weak pointer and
// lets the result go.
TEST(CatalogContentSource, TheLowMemoryCleanUpReleasesOnlySceneObjectsNothingUses) {
  Device d;
  d.UseLocal();
  auto chair = d.Load("Objects/Chair", AssetKind::SceneObject);  // its holder keeps the result
  d.Settle(chair);
  Engine::WeakPtr<Engine::Node> table;
  d.source->DownloadAsset(  // a holder that uses the template and lets go without a release
      AssetKind::SceneObject, "Objects/Table",
      [&](std::shared_ptr<AssetDownloadResult> r) { table = r->loadedObject; }, {}, {});
  auto logoHolder = d.Load("Images/Logo");
  // The table has no Outcomes to settle, so its weak pointer is the sign that it has arrived. If
  // the load failed, the loop would end after 30 frames and the ASSERT below would stop the test.
  for (int i = 0; i < 30 && !table; ++i) d.world.StepFrames(1);
  d.Settle(logoHolder);
  logoHolder->results.clear();  // textures are no bundles: their handles stay for the clear
  ASSERT_TRUE(table);
  // The table and the chair lie in the same bundle file but count as two, so this is a count of
  // loaded scene objects by address and not of files.
  ASSERT_EQ(d.source->LoadedBundleCount(), 2u);

  EXPECT_EQ(d.source->UnloadUnusedBundles(), 1u);
  EXPECT_EQ(d.source->LoadedBundleCount(), 1u);
  EXPECT_EQ(d.source->KeptHandleCount(), 2u);
  d.world.StepFrames(2);
  EXPECT_FALSE(table);
  EXPECT_TRUE(chair->results[0]->loadedObject);
  EXPECT_EQ(d.source->UnloadUnusedBundles(), 0u);

  // Dropping the last hold on the result is enough to make the chair unused. No explicit release
  // is needed before the next clean-up.
  chair->results.clear();
  EXPECT_EQ(d.source->UnloadUnusedBundles(), 1u);
  EXPECT_EQ(d.source->LoadedBundleCount(), 0u);
  EXPECT_EQ(d.catalog.LoadedAssetCount(), 1u) << "the logo";
}

// All three loads fail with the same NotFound status, so only the popup tells the user that
// storage is the problem.
TEST(CatalogContentSource, OnlyACacheThatCannotBeMadeShowsTheInsufficientSpacePopup) {
  struct Case {
    const char* what;
    bool blockCache;
    const char* path;
    bool popup;
  };
  const Case cases[] = {
      {"cache folder blocked", true, "Images/Logo", true},
      {"download refused", false, "Images/Gone", false},
      {"unknown address", false, "Images/Nowhere", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d;
    fs::path cache;
    if (c.blockCache) {
      cache = d.world.DataFolder() / "blocked";
      // A plain file stands at the path where the cache folder would go, so the folder cannot be
      // created. In the other cases the path stays empty and the default cache folder is used.
      Fixture::WriteFile(cache, "a file where the cache folder should be");
    }
    d.UseServed({}, cache);
    auto out = d.Load(c.path);
    d.Settle(out);
    ASSERT_EQ(out->failures.size(), 1u);
    EXPECT_EQ(out->failures[0].first, Status::NotFound);
    ASSERT_EQ(d.popup.shown.size(), c.popup ? 1u : 0u);
    if (c.popup) EXPECT_EQ(d.popup.shown[0], "Popup.Error.Title|Popup.Error.InsufficientSpaceLoadContent|Button.Okay");
  }
}

// The popup needs both the remote provider kind and a text about the cache. The second case has
// the kind without the text, the third has the text without the kind, and neither shows anything.
TEST(CatalogContentSource, TheStorageCheckLooksAtRemoteProviderErrorsOnly) {
  using Kind = Catalog::CatalogErrorKind;
  struct Case {
    Kind kind;
    const char* webText;
    bool popup;
  };
  const Case cases[] = {
      {Kind::RemoteProviderError, "Failed to initialize cache: No space left on device", true},
      {Kind::RemoteProviderError, "the server answered with status 404", false},
      {Kind::LoadFailed, "Failed to initialize cache", false},
      {Kind::None, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.webText);
    Device d;
    // The call gets no world and no popup, so it has to find the registered popup through the
    // world that this Device has set up.
    CatalogAssetDownloadHandler::CheckForStorageError(Catalog::CatalogError{c.kind, "message", c.webText});
    EXPECT_EQ(d.popup.shown.size(), c.popup ? 1u : 0u);
  }
}

// One device goes through the steps in order, and each builds on the index the step before left
// behind, so they cannot be moved around. InitHandler does a first check of its own and logs one
// line.
TEST(CatalogContentSource, ReloadFileListLogsWhatTheUpdateFound) {
  Device d;
  d.UseLocal();
  d.source->InitHandler();
  d.world.StepFrames(10);
  std::vector<std::string> lines = d.LogicLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] no catalogs to update")) << lines[0];

  struct Step {
    std::function<void()> change;
    const char* line;
  };
  const Step steps[] = {
      {[&] { Fixture::WriteLocalCatalog(d.folder, {Fixture::StandardCatalog("2")}); }, "] updating 1 catalog(s)"},
      {[&] {
         // Two updates are counted: the standard catalog has a new version, and "more" was not in
         // the index before. An added catalog counts even though it has no entries.
         Fixture::WriteLocalCatalog(d.folder, {Fixture::StandardCatalog("3"), Fixture::Catalog{"more", "m", {}}});
       },
       "] updating 2 catalog(s)"},
      {[] {}, "] no catalogs to update"},
      {[&] { fs::remove(d.folder / "catalog.json"); }, "] no catalogs to update"},  // a failed update
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    step.change();
    int completed = 0;
    d.source->ReloadFileList([&completed] { ++completed; });
    d.world.StepFrames(10);
    // The completion callback must come exactly once in each step, also when the index has been
    // deleted and the update fails.
    EXPECT_EQ(completed, 1);
    lines = d.LogicLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(step.line)) << lines.back();
  }
  // One line from InitHandler and one from each of the four steps.
  EXPECT_EQ(d.LogicLines().size(), 5u);
}

// A served asset is known before it is on the device, and loading it once puts it there. A local
// catalog's asset counts as on the device without a load. An address that the catalog lacks is
// NotHeld in both.
TEST(CatalogContentSource, IsAssetOnDeviceFollowsTheCatalogsCache) {
  Device served;
  served.UseServed();
  EXPECT_EQ(served.Presence("Images/Logo"), AssetPresence::NotOnDevice);
  EXPECT_EQ(served.Presence("Images/Nowhere"), AssetPresence::NotHeld);
  served.Settle(served.Load("Images/Logo"));
  EXPECT_EQ(served.Presence("Images/Logo"), AssetPresence::OnDevice);

  Device local;
  local.UseLocal();
  EXPECT_EQ(local.Presence("Sounds/Beep"), AssetPresence::OnDevice);
  EXPECT_EQ(local.Presence("Images/Nowhere"), AssetPresence::NotHeld);
}

}  // namespace
}  // namespace Mirvel::Data

namespace Mirvel::Data {
namespace {

// What a warm-up does with each delivery: it hands it back at once, so the
// catalog keeps no bundle for it; the clean-up releases what nobody holds.
TEST(CatalogContentSource, AHandedBackDeliveryAndTheUnusedCleanUpLeaveNothingLoaded) {
  Device d;
  d.UseLocal();
  // The manager calls below name no handler, so the source has to be registered for them to reach
  // it.
  UploadDownloadManager::AddHandler(d.source);
  auto chair = d.Load("Objects/Chair", AssetKind::SceneObject);
  auto table = d.Load("Objects/Table", AssetKind::SceneObject);
  d.Settle(chair);
  d.Settle(table);
  ASSERT_EQ(d.source->LoadedBundleCount(), 2u);
  UploadDownloadManager::ReleaseDelivered(*chair->results.at(0));
  EXPECT_EQ(d.source->LoadedBundleCount(), 1u) << "the handed-back chair";
  AssetDownloadResult foreign;  // not this source's: nothing changes
  // Copying the object and address of a real delivery into a new result is not enough to release
  // it. The table must stay loaded, because the real delivery is still held.
  foreign.loadedObject = table->results.at(0)->loadedObject;
  foreign.address = "Objects/Table";
  UploadDownloadManager::ReleaseDelivered(foreign);
  EXPECT_EQ(d.source->LoadedBundleCount(), 1u);
  table->results.clear();
  // Only the table is left to release here. The chair was handed back before, so its result, which
  // the test still holds, no longer matters.
  EXPECT_EQ(UploadDownloadManager::ReleaseUnusedAssets(), 1u);
  EXPECT_EQ(d.source->LoadedBundleCount(), 0u);
}

}  // namespace
}  // namespace Mirvel::Data
