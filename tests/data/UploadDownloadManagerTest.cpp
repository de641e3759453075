/*
 * Checks the chain of content sources that serves a request for an asset, a list of assets, a
 * reload or a station's cache state. A request goes to one source at a time in registration order,
 * and the status a source answers with decides whether the next one is asked or the request ends.
 * Fake sources write each call to a shared journal, so the tests compare who was asked as well as
 * what the caller got. Sources can answer at once, after a delay, or only when a test fires the
 * callbacks they hold. The chain belongs to the current world, so a world must be current before
 * sources are registered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContentSourceFakes.h"
#include "data/IContentErrorPopup.h"
#include "data/NullHandler.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/World.h"
#include "frame/Logger.h"

namespace Mirvel::Data {
namespace {

using testing::FakeSource;
using testing::Journal;
using testing::Reply;
using Status = UploadDownloadHandlerStatus;
using CacheStatus = UploadDownloadManager::CacheStatus;
using Manager = UploadDownloadManager;

// What one request handed back to its caller, in order.
struct Outcomes {
  std::vector<std::string> results;  // delivered addresses
  std::vector<std::pair<Status, std::string>> failures;
  std::vector<float> progress;
  // Progress is left out because it doesn't end a request; a finished request must give exactly 1
  // here.
  std::size_t Count() const { return results.size() + failures.size(); }
};

// A device with the four sources registered as the composition root does:
// placeholder, built-in, CMS, catalog.
struct Chain {
  Engine::World world;
  // Makes this world current before the constructor registers anything. It is declared after the
  // world, so it is destroyed first, while the world still exists.
  Engine::World::Scope scope{world};
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::shared_ptr<FakeSource> builtIn = std::make_shared<FakeSource>("builtin", journal);
  std::shared_ptr<FakeSource> cms = std::make_shared<FakeSource>("cms", journal);
  std::shared_ptr<FakeSource> catalog = std::make_shared<FakeSource>("catalog", journal);

  // Passing false leaves the placeholder as the only registered handler; the three fakes still
  // exist but are not part of the chain.
  explicit Chain(bool registerAll = true) {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    Manager::AddHandler(std::make_shared<NullHandler>());
    if (!registerAll) return;
    Manager::AddHandler(builtIn);
    Manager::AddHandler(cms);
    Manager::AddHandler(catalog);
  }

  std::shared_ptr<Outcomes> Load(const std::string& path, UploadDownloadManager::Owner owner = {}) {
    // The callbacks share ownership of the outcomes, so an answer that comes after Load has
    // returned, or after the test has let go of its pointer, still has somewhere to go.
    auto out = std::make_shared<Outcomes>();
    Manager::LoadAsset<Engine::Texture2D>(
        path, [out](std::shared_ptr<AssetDownloadResult> r) { out->results.push_back(r ? r->address : "null"); },
        [out](Status s, const UploadDownloadError& e) { out->failures.emplace_back(s, e.message); },
        [out](float p) { out->progress.push_back(p); }, std::move(owner));
    return out;
  }
};

// The chain's routing: who is asked, in which order, and who answers.
TEST(UploadDownloadManager, LoadAssetAsksSourcesInOrderUntilOneServes) {
  struct Case {
    const char* path;
    std::optional<Reply> builtIn, cms, catalog;  // none: NotFound
    std::vector<std::string> asked;
    std::optional<std::string> deliveredBy;
    Status failure = Status::Success;
    std::string message;
  };
  // ParameterError stands for a source that can't take this form of address; like NotFound, it
  // passes the request on.
  const Reply param{Status::ParameterError, "has /"};
  const Reply deliver{};
  // The asked column shows where each request stops. For "Catalog/b" the built-in source has
  // nothing, the CMS refuses the address and the catalog delivers. For "cms2" the connection error
  // ends the request at the CMS, although the catalog would have delivered. When every source
  // passes, as for "Nowhere/c", the caller gets NotFound with the manager's own message and not
  // the "has /" of a source.
  const Case cases[] = {
      {"cms1", {}, deliver, {}, {"builtin", "cms"}, "cms"},
      {"Builtin/a", deliver, deliver, deliver, {"builtin"}, "builtin"},
      {"Catalog/b", {}, param, deliver, {"builtin", "cms", "catalog"}, "catalog"},
      {"Nowhere/c", {}, param, {}, {"builtin", "cms", "catalog"}, {}, Status::NotFound, Manager::kNotFoundMessage},
      {"cms2", {}, Reply{Status::ConnectionError, "offline"}, deliver, {"builtin", "cms"}, {}, Status::ConnectionError,
       "offline"},
      {"cms3", Reply{Status::GenericError, "broken index"}, deliver, deliver, {"builtin"}, {}, Status::GenericError,
       "broken index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Chain chain;
    if (c.builtIn) chain.builtIn->replies[c.path] = *c.builtIn;
    if (c.cms) chain.cms->replies[c.path] = *c.cms;
    if (c.catalog) chain.catalog->replies[c.path] = *c.catalog;
    auto out = chain.Load(c.path);
    std::vector<std::string> asked;
    // A journal entry looks like "builtin:load:a", so the text before the first colon is the
    // source's name.
    for (const auto& e : chain.journal->entries) asked.push_back(e.substr(0, e.find(':')));
    EXPECT_EQ(asked, c.asked);
    ASSERT_EQ(out->Count(), 1u);
    if (c.deliveredBy) {
      EXPECT_EQ(out->results[0], std::string(c.path) + "@" + *c.deliveredBy);
    } else {
      EXPECT_EQ(out->failures[0].first, c.failure);
      EXPECT_EQ(out->failures[0].second, c.message);
    }
  }
}

TEST(UploadDownloadManager, EveryStatusButNotFoundAndParameterErrorEndsTheRequest) {
  for (int v = 1; v <= 10; ++v) {
    const auto status = static_cast<Status>(v);
    SCOPED_TRACE(UploadDownloadHandlerStatusName(status));
    Chain chain;
    chain.builtIn->replies["x"] = Reply{status, "why"};
    // The next source is ready to deliver, so a request that is wrongly passed on shows up as a
    // result in place of the failure.
    chain.cms->replies["x"] = Reply{};
    auto out = chain.Load("x");
    ASSERT_EQ(out->Count(), 1u);
    // The expectation comes from the same rule the chain is meant to follow, so a change to
    // PassesToNextHandler moves this test with it. The literal cases in the routing test above
    // keep NotFound and ParameterError fixed.
    if (PassesToNextHandler(status)) {
      EXPECT_EQ(out->results, std::vector<std::string>{"x@cms"});
    } else {
      EXPECT_EQ(out->failures[0], std::make_pair(status, std::string("why")));
      EXPECT_EQ(chain.journal->entries.size(), 1u);
    }
  }
}

TEST(UploadDownloadManager, TypeArgumentSelectsTheAssetKind) {
  Chain chain;
  chain.builtIn->replies["a"] = Reply{};
  // Both callbacks are empty although the source answers, so LoadAsset has to cope with callers
  // that don't listen.
  Manager::LoadAsset<GltfModelType>("a", {}, {});
  EXPECT_EQ(chain.builtIn->lastKind, AssetKind::GltfModel);
  Manager::LoadAsset<AudioClipAsset>("a", {}, {});
  EXPECT_EQ(chain.builtIn->lastKind, AssetKind::AudioClip);
  Manager::LoadAsset<Engine::Node>("a", {}, {});
  EXPECT_EQ(chain.builtIn->lastKind, AssetKind::SceneObject);
}

TEST(UploadDownloadManager, PlaceholderAloneServesNothingAndIsNeverAsked) {
  Chain chain(false);
  auto out = chain.Load("anything");
  ASSERT_EQ(out->Count(), 1u);
  EXPECT_EQ(out->failures[0], std::make_pair(Status::NotFound, std::string(Manager::kNotFoundMessage)));
  // The placeholder writes this message when it is called directly, as the next test shows, so its
  // absence here means the chain skipped it.
  EXPECT_FALSE(chain.world.GetLog().Contains(NullHandler::kNoHandlerMessage));

  std::optional<std::size_t> rows;
  Manager::LoadAllAssets([&](std::shared_ptr<AssetListDownloadResult> r) { rows = r->assets->size(); }, {});
  // With no real source the list request succeeds with zero rows, whereas loading a single asset
  // fails with NotFound.
  EXPECT_EQ(rows, 0u);
  bool reloaded = false;
  Manager::ReloadFileList([&] { reloaded = true; });
  EXPECT_TRUE(reloaded);
}

TEST(NullHandler, AnswersCallersThatHoldItDirectlyAndNamesTheFix) {
  Chain chain(false);
  // This placeholder is not the registered one. The chain is only there to give the test a current
  // world whose log can be read.
  NullHandler placeholder;
  EXPECT_EQ(placeholder.GetSupportedFeatures(), IUploadDownloadHandler::SupportedFeatures{});
  std::vector<Status> failures;
  placeholder.DownloadAsset<Engine::Texture2D>("a", {}, [&](Status s, const UploadDownloadError&) { failures.push_back(s); }, {});
  placeholder.UploadAsset("/tmp/a.png", std::nullopt, {}, [&](Status s, const UploadDownloadError&) { failures.push_back(s); }, {});
  // Downloading gives NotFound, a status that lets a request move on; uploading gives
  // GenericError, which doesn't.
  EXPECT_EQ(failures, (std::vector<Status>{Status::NotFound, Status::GenericError}));
  EXPECT_TRUE(chain.world.GetLog().Contains(NullHandler::kNoHandlerMessage));
}

// One outcome per request, whatever a misbehaving source does.
TEST(UploadDownloadManager, LoadAssetReportsExactlyOneOutcome) {
  {
    SCOPED_TRACE("success, then NotFound from the same source");
    Chain chain;
    // A silent source doesn't answer by itself; it keeps the callbacks it was given so the test
    // can fire them in any order and more than once.
    chain.builtIn->replies["a"] = Reply{.silent = true};
    chain.cms->replies["a"] = Reply{};
    auto out = chain.Load("a");
    chain.builtIn->heldCompleted(std::make_shared<AssetDownloadResult>());
    // Once the asset is delivered, a late NotFound must neither reach the caller nor send the
    // request on to the CMS.
    chain.builtIn->heldFailed(Status::NotFound, {"late"});
    EXPECT_EQ(out->Count(), 1u);
    EXPECT_EQ(out->results.size(), 1u);
    EXPECT_EQ(chain.journal->entries.size(), 1u);  // cms never asked
  }
  {
    SCOPED_TRACE("NotFound twice asks the next source once");
    Chain chain;
    chain.builtIn->replies["a"] = Reply{.silent = true};
    chain.cms->replies["a"] = Reply{.silent = true};
    auto out = chain.Load("a");
    chain.builtIn->heldFailed(Status::NotFound, {});
    // Without a check for repeated answers this second NotFound would ask the CMS again and could
    // give the caller two outcomes.
    chain.builtIn->heldFailed(Status::NotFound, {});
    chain.builtIn->heldCompleted(std::make_shared<AssetDownloadResult>());  // passed on already: ignored
    EXPECT_EQ(chain.journal->entries, (std::vector<std::string>{"builtin:load:a", "cms:load:a"}));
    EXPECT_EQ(out->Count(), 0u);
    chain.cms->heldFailed(Status::Timeout, {"slow"});
    // The first final answer wins, so the caller sees Timeout and never the later GenericError.
    chain.cms->heldFailed(Status::GenericError, {"again"});
    ASSERT_EQ(out->Count(), 1u);
    EXPECT_EQ(out->failures[0].first, Status::Timeout);
  }
  {
    SCOPED_TRACE("a throwing source ends the request as a GenericError");
    Chain chain;
    chain.builtIn->throwOnDownload = true;
    // The CMS could deliver, so the single failure below also shows that an exception ends the
    // chain. The text of the exception reaches the caller inside the message.
    chain.cms->replies["a"] = Reply{};
    auto out = chain.Load("a");
    ASSERT_EQ(out->Count(), 1u);
    EXPECT_EQ(out->failures[0].first, Status::GenericError);
    EXPECT_NE(out->failures[0].second.find("disk on fire"), std::string::npos);
  }
}

TEST(UploadDownloadManager, DeferredAnswersArriveInLaterFramesOnce) {
  Chain chain;
  // The delays add up because the CMS is asked only after the built-in source has answered: 0.5 +
  // 0.25 = 0.75 seconds. At 0.6 nothing has arrived yet, and at 0.9 the asset is there.
  chain.builtIn->replies["a"] = Reply{Status::NotFound, "", 0.5};
  chain.cms->replies["a"] = Reply{.delaySeconds = 0.25};
  auto out = chain.Load("a");
  EXPECT_EQ(out->Count(), 0u);
  chain.world.RunFor(0.6);
  EXPECT_EQ(out->Count(), 0u);
  chain.world.RunFor(0.3);
  EXPECT_EQ(out->results, std::vector<std::string>{"a@cms"});
  chain.world.RunFor(2.0);
  EXPECT_EQ(out->Count(), 1u);
}

TEST(UploadDownloadManager, ProgressIsClampedAndStopsWhenTheSourceIsDone) {
  Chain chain;
  chain.builtIn->replies["a"] = Reply{.silent = true};
  chain.cms->replies["a"] = Reply{};
  // Values are limited to the range 0 to 1, so -0.5 arrives as 0, 0.25 unchanged and 1.5 as 1.
  chain.cms->progressToSend = {-0.5f, 0.25f, 1.5f};
  auto out = chain.Load("a");
  chain.builtIn->heldProgress(0.5f);
  auto staleProgress = chain.builtIn->heldProgress;
  chain.builtIn->heldFailed(Status::NotFound, {});
  staleProgress(0.9f);  // the source passed the request on
  // The 0.5 comes from the built-in source while the request was still with it. Its 0.9 is missing
  // because by then the CMS had taken over, and mixing the two would make the progress jump.
  EXPECT_EQ(out->progress, (std::vector<float>{0.5f, 0.0f, 0.25f, 1.0f}));
  chain.cms->heldProgress(0.7f);  // after delivery
  EXPECT_EQ(out->progress.size(), 4u);
  EXPECT_EQ(out->results.size(), 1u);
}

TEST(UploadDownloadManager, GoneRequesterGetsNothingAndStopsTheChain) {
  Chain chain;
  chain.builtIn->replies["a"] = Reply{.silent = true};
  chain.cms->replies["a"] = Reply{};
  auto owner = std::make_unique<Engine::WeakAnchor>();
  auto out = chain.Load("a", owner->Flag());
  // Destroying the anchor marks the requester as gone while the source still holds the request.
  // The NotFound that follows must not call back and must not start work at the CMS that nobody
  // waits for.
  owner.reset();
  chain.builtIn->heldFailed(Status::NotFound, {});
  EXPECT_EQ(out->Count(), 0u);
  EXPECT_EQ(chain.journal->entries.size(), 1u);
}

struct PopupSpy : IContentErrorPopup {
  // The popup is registered as a weak pointer tied to this anchor, so the registration doesn't own
  // the spy.
  Engine::WeakAnchor anchor;
  bool toolbarShown = false;
  std::vector<std::string> shown;
  bool IsEditToolbarShown() const override { return toolbarShown; }
  void ShowWarningPopup(const std::string& t, const std::string& m, const std::string& b) override {
    shown.push_back(t + "|" + m + "|" + b);
  }
};

TEST(UploadDownloadManager, TooLargeImageShowsAPopupOnlyWhileEditing) {
  struct Case {
    bool toolbar;
    Status status;
    const char* message;
    bool popup;
  };
  // Three things must hold together for a popup: the edit toolbar is shown, the status is
  // DataProcessingError and the message says the image is too large. Each of the other rows breaks
  // one of them.
  const Case cases[] = {
      {true, Status::DataProcessingError, "image too large (9000 px)", true},
      {false, Status::DataProcessingError, "image too large (9000 px)", false},
      {true, Status::DataProcessingError, "unreadable answer", false},
      {true, Status::GenericError, "too large", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Chain chain;
    PopupSpy spy;
    spy.toolbarShown = c.toolbar;
    IContentErrorPopup::Register(chain.world, Engine::WeakPtr<IContentErrorPopup>(&spy, spy.anchor.Flag()));
    chain.builtIn->replies["a"] = Reply{c.status, c.message};
    auto out = chain.Load("a");
    ASSERT_EQ(out->failures.size(), 1u);
    // The popup comes in addition to the failure; the caller is told in each case.
    EXPECT_EQ(out->failures[0].first, c.status);
    EXPECT_EQ(spy.shown.size(), c.popup ? 1u : 0u);
    if (c.popup) EXPECT_EQ(spy.shown[0], "Popup.Error.Title|Popup.Error.VistaIsTooLarge|Button.Okay");
  }
}

AssetListEntry Row(const std::string& address) {
  AssetListEntry e;
  e.address = address;
  e.name = address;
  return e;
}

TEST(UploadDownloadManager, LoadAllAssetsGathersRowsInRegistrationOrderOrFails) {
  struct Case {
    const char* name;
    std::optional<Status> cmsFails, catalogFails;
    std::optional<Status> failure;
    std::vector<std::string> rows;
    bool consoleLine;
  };
  // A source that answers ParameterError is left out quietly, and one that answers NotFound is
  // left out with a console line. NotFound from the last source, or GenericError from the middle
  // one, fails the whole list, and the rows gathered before are not delivered. Rows keep the order
  // of registration, and an address listed by two sources, here "b1", stays in twice.
  const Case cases[] = {
      {"all deliver", {}, {}, {}, {"b1", "b2", "c1", "k1", "b1"}, false},
      {"middle ParameterError", Status::ParameterError, {}, {}, {"b1", "b2", "k1", "b1"}, false},
      {"middle NotFound", Status::NotFound, {}, {}, {"b1", "b2", "k1", "b1"}, true},
      {"last NotFound", {}, Status::NotFound, Status::NotFound, {}, true},
      {"middle GenericError", Status::GenericError, {}, Status::GenericError, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain;
    chain.builtIn->rows = {Row("b1"), Row("b2")};
    chain.cms->rows = {Row("c1")};
    chain.catalog->rows = {Row("k1"), Row("b1")};
    // The CMS answers a quarter of a second late, so the world has to run before the outcome is
    // counted.
    if (c.cmsFails) chain.cms->listReply = Reply{*c.cmsFails, "cms says no", 0.25};
    if (c.catalogFails) chain.catalog->listReply = Reply{*c.catalogFails, "catalog says no"};
    std::vector<std::vector<std::string>> delivered;
    std::vector<Status> failures;
    Manager::LoadAllAssets(
        [&](std::shared_ptr<AssetListDownloadResult> r) {
          delivered.emplace_back();
          for (const auto& e : *r->assets) delivered.back().push_back(e.address);
        },
        [&](Status s, const UploadDownloadError&) { failures.push_back(s); });
    chain.world.RunFor(1.0);
    EXPECT_EQ(delivered.size() + failures.size(), 1u);
    if (c.failure) {
      EXPECT_EQ(failures, std::vector<Status>{*c.failure});
    } else {
      ASSERT_EQ(delivered.size(), 1u);
      EXPECT_EQ(delivered[0], c.rows);
    }
    EXPECT_EQ(chain.world.GetLog().Contains("Failed to load all assets using FakeSource (Reason: "), c.consoleLine);
    if (c.failure == Status::GenericError)
      EXPECT_TRUE(chain.world.GetLog().Contains(
          "Failed to load all assets using FakeSource (Reason: GenericError, Exception: cms says no)."));
  }
}

TEST(UploadDownloadManager, ReloadFileListRebuildsOneSourceAfterAnother) {
  Chain chain;
  // Two sources hold their completion back; the catalog completes at once, so releasing the CMS is
  // enough to finish the whole reload.
  chain.builtIn->reloadSilent = true;
  chain.cms->reloadSilent = true;
  int completions = 0;
  Manager::ReloadFileList([&] { ++completions; });
  EXPECT_EQ(chain.journal->entries, std::vector<std::string>{"builtin:reload"});
  chain.builtIn->heldReload();
  chain.builtIn->heldReload();  // a second completion must not skip a source
  EXPECT_EQ(chain.journal->entries, (std::vector<std::string>{"builtin:reload", "cms:reload"}));
  EXPECT_EQ(completions, 0);
  chain.cms->heldReload();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(chain.journal->entries.back(), "catalog:reload");
}

TEST(UploadDownloadManager, FindHandlerReturnsTheFirstSourceOfAType) {
  Chain chain;
  // Three fakes are registered, and the first one in registration order is returned.
  EXPECT_EQ(Manager::FindHandler<FakeSource>(), chain.builtIn);
  EXPECT_NE(Manager::FindHandler<NullHandler>(), nullptr);
  EXPECT_EQ(Manager::handlers().size(), 4u);
}

TEST(UploadDownloadManager, EachWorldHasItsOwnChain) {
  Chain guide;
  Engine::World guest;
  {
    Engine::World::Scope scope(guest);
    EXPECT_TRUE(Manager::handlers().empty());
  }
  guide.world.MakeCurrent();
  // The same static call gave an empty list a moment ago: the chain is looked up through the
  // current world, so switching worlds switches chains.
  EXPECT_EQ(Manager::handlers().size(), 4u);
}

std::shared_ptr<SceneObjectRecord> ObjectAt(const std::string& imagePath) {
  auto o = std::make_shared<SceneObjectRecord>();
  o->imagePath = imagePath;
  return o;
}

// Each inner list becomes one scene with an object per path, so {{}, {}} is a station with two
// scenes and no objects. Inserting at an index equal to the current size appends, which keeps the
// paths in order.
StationRecord StationWith(std::vector<std::vector<std::string>> scenes) {
  StationRecord station;
  for (const auto& paths : scenes) {
    auto scene = std::make_shared<SceneRecord>();
    for (std::size_t i = 0; i < paths.size(); ++i) scene->objects.Insert(i, ObjectAt(paths[i]));
    station.scenes.push_back(scene);
  }
  return station;
}

TEST(UploadDownloadManager, StationCheckAsksSourcesWhetherObjectsAreOnTheDevice) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> scenes;
    CacheStatus expected;
  };
  // builtin holds "Builtin/*" on the device; cms holds "here" and "far" (not downloaded).
  const Case cases[] = {
      {"no objects", {{}, {}}, CacheStatus::NotCached},
      {"all on device across scenes", {{"Builtin/a"}, {"here", "Builtin/b"}}, CacheStatus::Cached},
      {"some", {{"Builtin/a", "far"}}, CacheStatus::PartiallyCached},
      {"none", {{"far"}}, CacheStatus::NotCached},
      {"address nobody serves", {{"Builtin/a", "Lost/x"}}, CacheStatus::PartiallyCached},
      {"object without a path", {{""}}, CacheStatus::Cached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain;
    chain.builtIn->presence = {{"Builtin/a", AssetPresence::OnDevice}, {"Builtin/b", AssetPresence::OnDevice}};
    chain.cms->presence = {{"here", AssetPresence::OnDevice}, {"far", AssetPresence::NotOnDevice}};
    chain.cms->presenceDelaySeconds = 0.1;
    std::vector<CacheStatus> answers;
    // The station is a temporary that is gone when this statement ends, while the check goes on in
    // later frames, so the check can't rely on a reference to it.
    Manager::CheckIfStationContentCached(StationWith(c.scenes), [&](CacheStatus s) { answers.push_back(s); });
    EXPECT_TRUE(answers.empty());  // never inside the call
    chain.world.RunFor(2.0);
    EXPECT_EQ(answers, std::vector<CacheStatus>{c.expected});
  }
}

TEST(UploadDownloadManager, StationCheckStopsAtTheFirstSourceThatServesAnObject) {
  Chain chain;
  // For "a" the two sources disagree, which shows whose word counts. No source knows "b", so it is
  // passed along the whole chain.
  chain.builtIn->presence = {{"a", AssetPresence::NotOnDevice}};
  chain.cms->presence = {{"a", AssetPresence::OnDevice}};
  std::optional<CacheStatus> answer;
  Manager::CheckIfStationContentCached(StationWith({{"a", "b"}}), [&](CacheStatus s) { answer = s; });
  chain.world.StepFrames(2);
  // "a": the built-in source serves it and lacks its file, so the CMS is not asked.
  EXPECT_EQ(answer, CacheStatus::NotCached);
  EXPECT_EQ(chain.journal->entries, (std::vector<std::string>{"builtin:cached:a", "builtin:cached:b", "cms:cached:b",
                                                              "catalog:cached:b"}));
}

TEST(UploadDownloadManager, StationCheckHandlesLargeStationsAndGoneRequesters) {
  Chain chain;
  // All 5000 objects have to be settled within the two frames stepped below, so an object may not
  // cost a frame of its own.
  std::vector<std::string> many(5000, "Builtin/a");
  chain.builtIn->presence = {{"Builtin/a", AssetPresence::OnDevice}};
  std::optional<CacheStatus> answer;
  Manager::CheckIfStationContentCached(StationWith({many}), [&](CacheStatus s) { answer = s; });
  chain.world.StepFrames(2);
  EXPECT_EQ(answer, CacheStatus::Cached);

  auto owner = std::make_unique<Engine::WeakAnchor>();
  bool called = false;
  Manager::CheckIfStationContentCached(StationWith({{"Builtin/a"}}), [&](CacheStatus) { called = true; },
                                       owner->Flag());
  // The check never answers inside the call, so the requester disappears before there is an
  // answer, and the callback must then stay unused.
  owner.reset();
  chain.world.StepFrames(3);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace Mirvel::Data
