// The database manager's content warm-up: one request at a time through the
// content-source chain, progress and one outcome for every caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContentSourceFakes.h"
#include "data/DatabaseManagerTestSupport.h"
#include "data/NullHandler.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "support/FakeNetworkReachability.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data {
namespace {

using Platform::Net::FakeNetworkReachability;
using Platform::Net::NetworkReachability;
using testing::FakeSource;
using testing::Journal;
using testing::Reply;
using Status = UploadDownloadHandlerStatus;
using Outcome = ContentWarmUpOutcome;
using Outcomes = std::vector<ContentWarmUpOutcome>;

constexpr NetworkReachability kOnline = NetworkReachability::ReachableViaLocalAreaNetwork;
constexpr NetworkReachability kOffline = NetworkReachability::NotReachable;

// What one caller was told, in order.
struct Caller {
  std::vector<float> progress;
  std::vector<ContentWarmUpOutcome> outcomes;
  std::vector<ContentWarmUpResult> results;
  // The returned callback holds a pointer to this Caller, so the Caller must stay in place until
  // the warm-up has answered or the manager is gone.
  DatabaseManager::ContentWarmUpCallback OnComplete() {
    return [this](const ContentWarmUpResult& result) {
      outcomes.push_back(result.outcome);
      // Results are kept whole beside the outcomes, so a test can compare the order of outcomes
      // briefly and still look into the failed objects.
      results.push_back(result);
    };
  }
  std::function<void(float)> OnProgress() {
    return [this](float p) { progress.push_back(p); };
  }
};

// A source that notes the frame of every request, so the pacing shows.
class FrameStampingSource : public FakeSource {
 public:
  using FakeSource::FakeSource;
  void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) override {
    // Noted before the base class runs, because the base may answer inside the call and the answer
    // may lead to further requests.
    frames.push_back(Engine::World::Current()->GetClock().FrameCount());
    kinds.push_back(kind);
    FakeSource::DownloadAsset(kind, path, std::move(onCompleted), std::move(onFailed), std::move(onProgress));
  }
  std::vector<std::int64_t> frames;
  std::vector<AssetKind> kinds;
};

// An image object whose id is "id-" and its path.
std::shared_ptr<SceneObjectRecord> ImageObject(const std::string& path) {
  // The id is derived from the path, so "b.png" becomes "id-b.png" and a test can tell the two
  // apart in a failure line.
  auto object = std::make_shared<SceneObjectRecord>();
  object->objectID = "id-" + path;
  object->imagePath = path;
  return object;
}

// The failed objects of a result, as "path (id)".
std::vector<std::string> FailedObjects(const ContentWarmUpResult& result) {
  std::vector<std::string> out;
  // An empty id would give "p0.png ()" here, whereas the manager's own warning leaves the brackets
  // out; tests with such a record compare its fields directly.
  for (const ContentWarmUpFailure& f : result.failedObjects) out.push_back(f.path + " (" + f.objectID + ")");
  return out;
}

// A device with one content source behind the placeholder and a scripted network.
struct WarmUpDevice {
  Testing::Device device;
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  // Built from the journal, so it must stay declared after it: members are initialized in the
  // order of their declaration.
  std::shared_ptr<FrameStampingSource> source = std::make_shared<FrameStampingSource>("cms", journal);
  std::shared_ptr<FakeNetworkReachability> network = std::make_shared<FakeNetworkReachability>(kOnline);

  WarmUpDevice() {
    // The placeholder is added ahead of the source, so requests have to get past it to reach the
    // scripted answers.
    UploadDownloadManager::AddHandler(std::make_shared<NullHandler>());
    UploadDownloadManager::AddHandler(source);
    // Replaces the network answer for this world; a test changes it later through the shared
    // `network` pointer.
    Platform::Net::NetServices::Of(device.world).SetReachability(network);
  }

  DatabaseManager& manager() { return *device.manager; }

  // A scene holding `objects`, appended to the database's scene list.
  std::shared_ptr<SceneRecord> AddScene(const std::vector<std::shared_ptr<SceneObjectRecord>>& objects) {
    auto scene = std::make_shared<SceneRecord>();
    for (const auto& object : objects) scene->objects.Add(object);
    manager().scenes().push_back(scene);
    return scene;
  }
  // Image objects at these paths, each served as told (default: delivered).
  void AddImages(const std::vector<std::string>& paths, Reply reply = {}) {
    std::vector<std::shared_ptr<SceneObjectRecord>> objects;
    for (const std::string& path : paths) {
      objects.push_back(ImageObject(path));
      // The source answers NotFound for an address it has no reply for, so every image needs an
      // entry even when it is simply delivered.
      source->replies[path] = reply;
    }
    AddScene(objects);
  }

  std::vector<std::string> Requests() const {
    std::vector<std::string> paths;
    // Keeps what follows the last colon, so "cms:load:a.png" gives "a.png". Every journal entry is
    // included, so a list or reload question would also show up and break the comparison.
    for (const std::string& entry : journal->entries) paths.push_back(entry.substr(entry.rfind(':') + 1));
    return paths;
  }
  std::vector<std::string> Console() const { return device.ConsoleLines(Engine::LogLevel::Info); }
  std::vector<std::string> Warnings() const { return device.ConsoleLines(Engine::LogLevel::Warning); }
  bool RunUntil(const Caller& caller) {
    // Returns as soon as this caller has its first outcome. Tests that must rule out a second
    // outcome or a late request step some more frames afterwards.
    return device.world.PumpUntil([&] { return !caller.outcomes.empty(); }, Mirvel::Testing::kRealWaitSeconds);
  }
};

// ---- without objects ------------------------------------------------------------

TEST(ContentWarmUp, ADatabaseWithoutObjectsAnswersInsideTheCallAndStaysIdle) {
  // Both forms of "nothing to fetch" must behave alike: no scene at all, and a scene whose object
  // list is empty.
  for (const bool withEmptyScene : {false, true}) {
    SCOPED_TRACE(withEmptyScene ? "a scene without objects" : "no scenes");
    WarmUpDevice d;
    if (withEmptyScene) d.AddScene({});
    Caller first;
    d.manager().PredownloadAllContent(first.OnComplete(), first.OnProgress());
    // Checked without stepping a frame, which proves that the answer came inside the call.
    EXPECT_EQ(first.outcomes, Outcomes{Outcome::Complete});
    EXPECT_EQ(first.progress, std::vector<float>{1.0f});
    EXPECT_FALSE(d.manager().isDownloadingContent());
    EXPECT_EQ(d.Console(), std::vector<std::string>{"Download of all assets completed"});

    // Idle again: a second call is answered on its own, not joined to a finished run.
    Caller second;
    d.manager().PredownloadAllContent(second.OnComplete(), second.OnProgress());
    d.device.world.StepFrames(3);
    EXPECT_EQ(second.outcomes, Outcomes{Outcome::Complete});
    EXPECT_EQ(first.outcomes.size(), 1u);
    // Neither call may have put a question to the source.
    EXPECT_TRUE(d.journal->entries.empty());
  }
}

// ---- joining ----------------------------------------------------------------------

TEST(ContentWarmUp, CallsDuringAWarmUpJoinItAndEachGetsOneOutcome) {
  WarmUpDevice d;
  // Each download reports half before its answer. The overall value is (objects done + own
  // progress) / objects, so the first of four gives 0.5 / 4 = 0.125 and then 1 / 4 = 0.25.
  d.source->progressToSend = {0.5f};
  // The delay keeps the first request open while the other callers below join.
  d.AddImages({"a.png", "b.png", "c.png", "d.png"}, Reply{.delaySeconds = 0.1});

  Caller first, second, late;
  d.manager().PredownloadAllContent(first.OnComplete(), first.OnProgress());
  // Makes a caller join while the progress is being handed out.
  d.manager().PredownloadAllContent(nullptr, [&](float p) {
    // 0.5 is reached once, when the second of four objects is finished, and is exact as a float.
    // Joining here adds a caller while the manager is going through its callers, which must not
    // upset that pass or hand the new caller the current value.
    if (p == 0.5f) d.manager().PredownloadAllContent(late.OnComplete(), late.OnProgress());
  });
  d.manager().PredownloadAllContent(nullptr, nullptr);  // empty callbacks are skipped
  d.manager().PredownloadAllContent(second.OnComplete(), second.OnProgress());
  EXPECT_TRUE(d.manager().isDownloadingContent());
  ASSERT_TRUE(d.RunUntil(first));
  // Further frames would bring out a second outcome or a repeated request.
  d.device.world.StepFrames(5);

  EXPECT_EQ(d.Requests(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"})) << "one warm-up";
  const std::vector<float> all{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
  EXPECT_EQ(first.progress, all);
  // This caller joined before any value was sent, so it misses nothing, although it comes after
  // the caller that adds `late`.
  EXPECT_EQ(second.progress, all);
  EXPECT_EQ(first.outcomes, Outcomes{Outcome::Complete});
  EXPECT_EQ(second.outcomes, Outcomes{Outcome::Complete});
  EXPECT_EQ(late.outcomes, Outcomes{Outcome::Complete}) << "a caller that joins late is answered too";
  EXPECT_EQ(late.progress, (std::vector<float>{0.625f, 0.75f, 0.875f, 1.0f})) << "from the value after it joined";
  EXPECT_FALSE(d.manager().isDownloadingContent());
}

TEST(ContentWarmUp, ACallFromAnOutcomeStartsAFreshWarmUp) {
  WarmUpDevice d;
  // With a single object there is no pause between objects, so a run can finish before the call
  // returns.
  d.AddImages({"a.png"});  // answered inside the request
  Caller again;
  int firstOutcomes = 0;
  d.manager().PredownloadAllContent(
      [&](const ContentWarmUpResult&) {
        ++firstOutcomes;
        // The manager must already be idle when it hands out outcomes. If it were not, this call
        // would join the run that is just ending instead of starting its own.
        d.manager().PredownloadAllContent(again.OnComplete(), again.OnProgress());
      },
      nullptr);
  // Both runs answer inside their requests, so all of it happened in the call.
  EXPECT_EQ(firstOutcomes, 1);
  EXPECT_FALSE(d.manager().isDownloadingContent());
  d.device.world.StepFrames(3);
  // Counted again after some frames, since the first caller must not be told about the second run.
  EXPECT_EQ(firstOutcomes, 1);
  EXPECT_EQ(again.outcomes, Outcomes{Outcome::Complete});
  EXPECT_EQ(again.progress, std::vector<float>{1.0f}) << "no values of the first run";
  EXPECT_EQ(d.Requests(), (std::vector<std::string>{"a.png", "a.png"}));
}

// ---- progress and outcome ---------------------------------------------------------

struct OutcomeCase {
  const char* name;
  // Index 0 is "a.png" and index 3 is "d.png"; the first two lie in one scene and the last two in
  // another.
  std::vector<int> failing;  // indices of the failing objects of four
  NetworkReachability network;
  std::vector<float> progress;
  Outcome outcome;
  std::vector<std::string> failedObjects;
  std::vector<std::string> warnings;  // the network's, then the warm-up's end
};

TEST(ContentWarmUp, ProgressFollowsTheRequestsAndTheOutcomeNamesEveryObjectNotFetched) {
  const std::vector<float> none{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
  // A failed object sends no value of its own at its end. "b.png" still reports its half, (1 +
  // 0.5) / 4 = 0.375, but 0.5 is missing and the next value is 0.625 from "c.png".
  const std::vector<float> secondFails{0.125f, 0.25f, 0.375f, 0.625f, 0.75f, 0.875f, 1.0f};
  const std::vector<float> lastFails = none;  // the end reports 1 either way
  // Only the halves of the four objects arrive, at 0.125, 0.375, 0.625 and 0.875; the closing 1
  // comes from the end of the warm-up, not from a delivered object.
  const std::vector<float> allFail{0.125f, 0.375f, 0.625f, 0.875f, 1.0f};
  const std::string offline = "Network is not reachable";
  // Online and offline variants differ only in the extra network warning, which comes before the
  // closing one. The outcome depends on what was fetched, not on whether the network is reachable.
  const std::vector<OutcomeCase> cases{
      {"none fails", {}, kOnline, none, Outcome::Complete, {}, {}},
      {"second fails, online",
       {1},
       kOnline,
       secondFails,
       Outcome::Partial,
       {"b.png (id-b.png)"},
       {"Download of 1 of 4 assets failed: b.png (id-b.png)"}},
      {"second fails, offline",
       {1},
       kOffline,
       secondFails,
       Outcome::Partial,
       {"b.png (id-b.png)"},
       {offline, "Download of 1 of 4 assets failed: b.png (id-b.png)"}},
      {"last fails, online",
       {3},
       kOnline,
       lastFails,
       Outcome::Partial,
       {"d.png (id-d.png)"},
       {"Download of 1 of 4 assets failed: d.png (id-d.png)"}},
      {"last fails, offline",
       {3},
       kOffline,
       lastFails,
       Outcome::Partial,
       {"d.png (id-d.png)"},
       {offline, "Download of 1 of 4 assets failed: d.png (id-d.png)"}},
      // The network answers, yet no source delivers: no success to report.
      {"all fail, online",
       {0, 1, 2, 3},
       kOnline,
       allFail,
       Outcome::Failed,
       {"a.png (id-a.png)", "b.png (id-b.png)", "c.png (id-c.png)", "d.png (id-d.png)"},
       {"Download of 4 of 4 assets failed: a.png (id-a.png), b.png (id-b.png), c.png (id-c.png), d.png (id-d.png)"}},
      {"all fail, offline",
       {0, 1, 2, 3},
       kOffline,
       allFail,
       Outcome::Failed,
       {"a.png (id-a.png)", "b.png (id-b.png)", "c.png (id-c.png)", "d.png (id-d.png)"},
       {offline,
        "Download of 4 of 4 assets failed: a.png (id-a.png), b.png (id-b.png), c.png (id-c.png), d.png (id-d.png)"}},
  };
  for (const OutcomeCase& c : cases) {
    // The same values and lines are expected whether the source answers inside the request or
    // through the scheduler, so neither path may skip or double a step.
    for (const double delay : {0.0, 0.1}) {
      SCOPED_TRACE(std::string(c.name) + (delay > 0 ? ", answered later" : ", answered in the call"));
      WarmUpDevice d;
      d.network->Set(c.network);
      d.source->progressToSend = {0.5f};
      d.AddImages({"a.png", "b.png"}, Reply{.delaySeconds = delay});
      d.AddImages({"c.png", "d.png"}, Reply{.delaySeconds = delay});  // a second scene
      // Must follow AddImages, which writes a delivering reply for each path and would overwrite
      // the failing ones.
      for (const int index : c.failing) {
        // Index 1 gives 'a' + 1, which is "b.png".
        const std::string failing = std::string(1, static_cast<char>('a' + index)) + ".png";
        d.source->replies[failing] = Reply{Status::ConnectionError, "offline", delay};
      }

      Caller caller;
      d.manager().PredownloadAllContent(caller.OnComplete(), caller.OnProgress());
      ASSERT_TRUE(d.RunUntil(caller));
      // Leaves time for a second outcome or a further request to appear before the counts are
      // compared.
      d.device.world.StepFrames(5);

      EXPECT_EQ(d.Requests(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}))
          << "a failure does not stop the warm-up";
      EXPECT_EQ(caller.progress, c.progress);
      ASSERT_EQ(caller.outcomes, Outcomes{c.outcome});
      const ContentWarmUpResult& result = caller.results.front();
      EXPECT_EQ(result.Succeeded(), c.failing.empty());
      // Objects are counted over both scenes, and failed ones are included.
      EXPECT_EQ(result.objectCount, 4u);
      EXPECT_EQ(FailedObjects(result), c.failedObjects);
      for (const ContentWarmUpFailure& f : result.failedObjects) {
        EXPECT_EQ(f.status, Status::ConnectionError);
        EXPECT_EQ(f.error, "offline");
      }
      EXPECT_FALSE(d.manager().isDownloadingContent());
      // The two sides must agree: without a failure the network is never queried, and with one it
      // is queried at least once.
      EXPECT_EQ(d.network->QueryCount() > 0, !c.failing.empty()) << "asked once something failed";
      // A run without failures reports the network as reachable even though it did not ask.
      EXPECT_EQ(result.networkReachable, c.network == kOnline || c.failing.empty());
      EXPECT_EQ(d.Warnings(), c.warnings);
      if (c.failing.empty()) EXPECT_EQ(d.Console().back(), "Download of all assets completed");
    }
  }
}

TEST(ContentWarmUp, WritesWhatItFetchesAndWhatFailedToTheConsole) {
  WarmUpDevice d;
  d.AddImages({"a.png"});
  // Status and message both reach the console line, which is put together as "Timeout too slow".
  d.source->replies["b.png"] = Reply{Status::Timeout, "too slow"};
  d.AddScene({ImageObject("b.png")});
  Caller caller;
  // Passing no progress callback is allowed.
  d.manager().PredownloadAllContent(caller.OnComplete(), nullptr);
  ASSERT_TRUE(d.RunUntil(caller));
  EXPECT_EQ(d.Console(), (std::vector<std::string>{
                             "Downloading image: a.png",
                             "Download of asset completed: a.png",
                             "Downloading image: b.png",
                             "Download of asset failed: Timeout too slow",
                         }));
  // Single failures are written at Info level; the summary of the whole run is the one Warning.
  EXPECT_EQ(d.Warnings(), std::vector<std::string>{"Download of 1 of 2 assets failed: b.png (id-b.png)"});
  EXPECT_EQ(caller.outcomes, Outcomes{Outcome::Partial});
}

TEST(ContentWarmUp, TheEndLineNamesTheFirstTenFailedObjectsAndCountsTheRest) {
  WarmUpDevice d;
  std::vector<std::string> paths;
  // Twelve is two more than the summary names, so the cut and the count of the rest both show.
  for (int i = 0; i < 12; ++i) paths.push_back("p" + std::to_string(i) + ".png");
  d.AddImages(paths, Reply{Status::NotFound, "gone"});
  // Changed before the warm-up starts, so the summary has to name this record by its path alone.
  d.manager().scenes().front()->objects[0]->objectID = "";  // a record without an id
  Caller caller;
  d.manager().PredownloadAllContent(caller.OnComplete(), nullptr);
  ASSERT_TRUE(d.RunUntil(caller));

  std::string named = "p0.png";
  // Adds p1 to p9 with their ids to the bare "p0.png", which makes ten names and leaves p10 and
  // p11 for "and 2 more".
  for (int i = 1; i < 10; ++i) named += ", p" + std::to_string(i) + ".png (id-p" + std::to_string(i) + ".png)";
  EXPECT_EQ(d.Warnings(), std::vector<std::string>{"Download of 12 of 12 assets failed: " + named + " and 2 more"});
  ASSERT_EQ(caller.results.size(), 1u);
  EXPECT_EQ(caller.results[0].outcome, Outcome::Failed);
  ASSERT_EQ(caller.results[0].failedObjects.size(), 12u) << "the result lists them all";
  EXPECT_EQ(caller.results[0].failedObjects[0].objectID, "");
  // The last object is beyond the ten named in the warning, so its presence shows that the result
  // itself is not cut short.
  EXPECT_EQ(caller.results[0].failedObjects[11].path, "p11.png");
}

TEST(ContentWarmUp, ObjectsWithoutAnAssetCountAsFetchedButAloneMakeNoSuccessOfFailures) {
  WarmUpDevice d;
  d.source->replies["x.png"] = Reply{Status::ConnectionError, "down"};
  // The first record has no path, so there is nothing to request for it.
  d.AddScene({std::make_shared<SceneObjectRecord>(), ImageObject("x.png")});
  Caller caller;
  d.manager().PredownloadAllContent(caller.OnComplete(), nullptr);
  ASSERT_TRUE(d.RunUntil(caller));
  // One of two objects failed, which by count alone would be Partial. The object without an asset
  // does not count as something delivered, so the outcome is Failed.
  EXPECT_EQ(caller.outcomes, Outcomes{Outcome::Failed}) << "nothing was fetched";
  EXPECT_EQ(FailedObjects(caller.results[0]), std::vector<std::string>{"x.png (id-x.png)"});
}

// ---- what is asked for --------------------------------------------------------------

struct KindCase {
  const char* name;
  SceneObjectRecord object;
  std::optional<AssetKind> kind;  // none: nothing is requested
  std::string line;
};

TEST(ContentWarmUp, AsksForTheKindOfAssetTheObjectHolds) {
  // Builds a record from a default one by applying a setter, so each case states only the path
  // that matters.
  auto with = [](auto set) {
    SceneObjectRecord o;
    set(o);
    return o;
  };
  // Each line carries the word for its kind, and a template is called "prefab". The looping video
  // shows that its folder changes neither the kind nor the wording.
  const std::vector<KindCase> cases{
      {"image", with([](auto& o) { o.imagePath = "p/i.png"; }), AssetKind::Sprite, "Downloading image: p/i.png"},
      {"video", with([](auto& o) { o.videoPath = "v.mp4"; }), AssetKind::VideoClip, "Downloading video: v.mp4"},
      {"looping video", with([](auto& o) { o.videoPath = "x_VideosLooping/v.mp4"; }), AssetKind::VideoClip,
       "Downloading video: x_VideosLooping/v.mp4"},
      {"audio", with([](auto& o) { o.audioPath = "s.mp3"; }), AssetKind::AudioClip, "Downloading audio: s.mp3"},
      {"gltf", with([](auto& o) { o.gltfPath = "m.glb"; }), AssetKind::GltfModel, "Downloading gltf: m.glb"},
      {"template", with([](auto& o) { o.prefabPath = "Statue"; }), AssetKind::SceneObject,
       "Downloading prefab: Statue"},
      {"several paths: the chosen one", with([](auto& o) {
         o.audioPath = "s.mp3";
         o.prefabPath = "Statue";
       }),
       AssetKind::SceneObject, "Downloading prefab: Statue"},
      {"no path: counted, not requested", SceneObjectRecord{}, std::nullopt, ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    WarmUpDevice d;
    // A copy of the case's record, since the scene list holds shared objects.
    auto object = std::make_shared<SceneObjectRecord>(c.object);
    // Asks the record for its own address, so with several paths set the reply is registered under
    // the one the record chooses.
    d.source->replies[object->GetPathFromAssetType()] = Reply{};
    // The second object proves that the warm-up goes on after the first, even when the first had
    // nothing to request.
    d.AddScene({object, ImageObject("last.png")});
    d.source->replies["last.png"] = Reply{};
    Caller caller;
    d.manager().PredownloadAllContent(caller.OnComplete(), caller.OnProgress());
    ASSERT_TRUE(d.RunUntil(caller));

    EXPECT_EQ(caller.outcomes, Outcomes{Outcome::Complete});
    // No partial progress is scripted, so each object adds one value: 1 / 2 and then 2 / 2.
    EXPECT_EQ(caller.progress, (std::vector<float>{0.5f, 1.0f})) << "both objects count";
    if (c.kind) {
      ASSERT_EQ(d.source->kinds.size(), 2u);
      EXPECT_EQ(d.source->kinds[0], *c.kind);
      EXPECT_EQ(d.Console().front(), c.line);
    } else {
      EXPECT_EQ(d.Requests(), std::vector<std::string>{"last.png"});
      // An object without a path writes no download line either, so the first line is already
      // about the second object.
      EXPECT_EQ(d.Console().front(), "Downloading image: last.png");
    }
  }
}

// ---- pacing --------------------------------------------------------------------------

TEST(ContentWarmUp, AnswersInsideTheRequestStillLeaveOneFrameBetweenObjects) {
  WarmUpDevice d;
  d.source->progressToSend = {0.5f};
  d.AddImages({"a.png", "b.png", "c.png"});  // delivered inside DownloadAsset
  Caller caller;
  // Taken before the call, because the first request falls into this same frame.
  const std::int64_t start = d.device.world.GetClock().FrameCount();
  d.manager().PredownloadAllContent(caller.OnComplete(), caller.OnProgress());
  ASSERT_EQ(d.source->frames.size(), 1u) << "the first request is made inside the call";
  // Only the first of three objects has reported: 0.5 / 3 and 1 / 3. The second must wait for the
  // next frame although its answer would come at once.
  EXPECT_EQ(caller.progress, (std::vector<float>{1.0f / 6.0f, 1.0f / 3.0f}));
  ASSERT_TRUE(d.RunUntil(caller));

  // One frame per object and no more, so instant answers neither pile up in one frame nor cost an
  // extra one.
  EXPECT_EQ(d.source->frames, (std::vector<std::int64_t>{start, start + 1, start + 2}));
  EXPECT_EQ(caller.outcomes, Outcomes{Outcome::Complete});
  ASSERT_EQ(caller.progress.size(), 6u);
  // Index 3 is the end of the second object, (1 + 1) / 3. Thirds are not exact in a float, hence
  // the tolerant comparison; the closing 1 below is compared exactly.
  EXPECT_FLOAT_EQ(caller.progress[3], 2.0f / 3.0f);
  EXPECT_EQ(caller.progress.back(), 1.0f);
}

TEST(ContentWarmUp, WaitsForEachRequestAndThenOneMoreFrame) {
  WarmUpDevice d;
  d.AddImages({"a.png", "b.png"}, Reply{.silent = true});
  Caller caller;
  d.manager().PredownloadAllContent(caller.OnComplete(), caller.OnProgress());
  // However many frames pass, an unanswered request must hold back the next one.
  d.device.world.StepFrames(10);
  ASSERT_EQ(d.source->frames.size(), 1u) << "one request at a time";

  // The result is null, yet the object counts as fetched: the warm-up goes by which callback is
  // called. Progress moves to 1 / 2 at once, but the next request does not start here.
  d.source->heldCompleted(nullptr);  // "a.png" arrives between frames
  EXPECT_EQ(caller.progress, std::vector<float>{0.5f});
  d.device.world.StepFrames(1);  // the routine sees it finished
  EXPECT_EQ(d.source->frames.size(), 1u);
  d.device.world.StepFrames(1);  // one more frame, then the next object
  ASSERT_EQ(d.source->frames.size(), 2u);
  EXPECT_EQ(d.Requests().back(), "b.png");

  // The source keeps only the callbacks of its latest request, so these now belong to "b.png".
  d.source->heldFailed(Status::NotFound, UploadDownloadError{"gone"});
  // NotFound from the only source ends the chain's request with NotFound.
  EXPECT_EQ(caller.outcomes, Outcomes{Outcome::Partial});
  // The 1 is sent by the end of the warm-up, as the second object failed. Both it and the outcome
  // arrive without another frame, because no object is left to wait for.
  EXPECT_EQ(caller.progress, (std::vector<float>{0.5f, 1.0f}));
}

// ---- lifetime ------------------------------------------------------------------------

TEST(ContentWarmUp, GoesOnWithTheObjectsItCountedWhenTheDatabaseChanges) {
  WarmUpDevice d;
  d.AddImages({"a.png", "b.png"}, Reply{.silent = true});
  Caller caller;
  d.manager().PredownloadAllContent(caller.OnComplete(), caller.OnProgress());
  // Done while "a.png" is still unanswered, so the running warm-up can rely only on the objects it
  // took at its start.
  d.manager().ResetToEmptyDatabase();
  d.AddImages({"new.png"});
  d.source->heldCompleted(nullptr);
  // Waits until "b.png" has been requested. Before that the held callbacks are still those of
  // "a.png", and firing them again would answer the same request twice.
  ASSERT_TRUE(d.device.world.PumpUntil([&] { return d.journal->entries.size() == 2; },
                                       Mirvel::Testing::kRealWaitSeconds));
  d.source->heldCompleted(nullptr);
  d.device.world.StepFrames(5);
  // "new.png" belongs to the changed database and must not be picked up; "b.png" is fetched
  // although its scene has been dropped.
  EXPECT_EQ(d.Requests(), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(caller.progress, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(caller.outcomes, Outcomes{Outcome::Complete});
}

TEST(ContentWarmUp, ADestroyedManagerAnswersItsCallersCancelledOnceAndIgnoresLateAnswers) {
  WarmUpDevice d;
  d.AddImages({"a.png", "b.png"}, Reply{.silent = true});
  Caller first, second;
  d.manager().PredownloadAllContent(first.OnComplete(), first.OnProgress());
  // Joins the run of the first caller, so the destructor has more than one caller to answer.
  d.manager().PredownloadAllContent(second.OnComplete(), second.OnProgress());
  // The outcomes must be delivered during the destruction itself, as they are checked with no
  // frame in between. From here on `d.manager()` must not be used, since it dereferences the
  // emptied pointer.
  d.device.manager.reset();
  EXPECT_EQ(first.outcomes, Outcomes{Outcome::Cancelled});
  EXPECT_EQ(second.outcomes, Outcomes{Outcome::Cancelled});
  // The number of objects is known from the start of the run, so it is reported even though
  // neither object was answered.
  EXPECT_EQ(first.results[0].objectCount, 2u);
  EXPECT_FALSE(first.results[0].Succeeded());

  // The source still holds the callbacks of the open request. Firing them now must neither reach
  // the destroyed manager nor tell the callers anything more.
  d.source->heldProgress(0.5f);
  d.source->heldCompleted(nullptr);
  d.device.world.StepFrames(5);
  EXPECT_EQ(d.journal->entries.size(), 1u) << "no request after the manager is gone";
  EXPECT_TRUE(first.progress.empty());
  EXPECT_EQ(first.outcomes.size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Data
