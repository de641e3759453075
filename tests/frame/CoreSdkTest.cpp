/*
 * Drives an SDK component through initialisation, authentication, loading, calibration, scene
 * clearing and tear-down in a simulated world, with no real devices or assets. SdkScene builds the
 * world and wakes the SDK. ScriptedSdk plays the optional roles, and the fake loaders and
 * calibration hand out operations that the tests complete themselves. Work that spans frames
 * advances when a test steps the world, so the place of each Step between two checks is part of
 * what is being tested. Operations carry the results: a test attaches a handler, completes or
 * aborts, then reads resultsData and the SDK's flags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/BaseSDK.h"
#include "frame/CoreOperation.h"
#include "frame/MirvelSDK.h"
#include "frame/SdkOperations.h"
#include "frame/SdkRoles.h"

namespace Mirvel::Core {
namespace {

using Engine::LogLevel;
using Engine::Node;
using Engine::World;

constexpr double kFrame = 1.0 / 60.0;

// The whole line and its level must match exactly, so rewording a message in the SDK, or changing
// its colour tags, breaks the tests that look for it.
bool Logged(World& world, LogLevel level, const std::string& text) {
  for (const auto& line : world.GetLog().Lines())
    if (line.level == level && line.text == text) return true;
  return false;
}

// An SDK without roles.
class PlainSdk : public BaseSDK {
 public:
  // Declaring the copy constructor below stops the compiler from supplying a default one, and
  // SdkScene adds the component without arguments, so it has to be spelled out.
  PlainSdk() = default;
  PlainSdk(const PlainSdk&) = default;
  using BaseSDK::CancelAllOperations;
};

// An SDK with every role; each step either answers at once with `answer` or,
// when `hold` is set, keeps its callback for the test to answer.
class ScriptedSdk : public BaseSDK, public IInitialize, public IAuthenticate, public IDeinitialize {
 public:
  // The script and record of one role step. The fields are read when the role is called, so a test
  // must set hold, answer and answerTwice before the call that reaches the step.
  struct Step {
    bool hold = false;
    ResultsData answer = ResultsData::Success();
    bool answerTwice = false;
    int calls = 0;
    // Filled only when hold is set. It lives inside the SDK, so it must be copied out before the
    // SDK is destroyed if it is to be called afterwards.
    ResultsCallback held;
  };
  Step init, auth, deinit;
  // Role calls in the order they happened, across all three steps; the tests compare it whole, so
  // an extra or missing call shows up too.
  std::vector<std::string> journal;

  void OnInitialize(ResultsCallback callback) override { Run("init", init, std::move(callback)); }
  void Authenticate(ResultsCallback callback) override { Run("auth", auth, std::move(callback)); }
  void OnDeinitialize(ResultsCallback callback) override { Run("deinit", deinit, std::move(callback)); }

 private:
  // The call is recorded before the callback is either kept or answered, so the journal also shows
  // steps that never got an answer. A second held call to the same step replaces the first
  // callback.
  void Run(const char* name, Step& step, ResultsCallback callback) {
    journal.push_back(name);
    ++step.calls;
    if (step.hold) {
      step.held = std::move(callback);
      return;
    }
    callback(step.answer);
    // The second answer is a failure with its own text, so a sequence that let a later answer win
    // would end with a different result or message.
    if (step.answerTwice) callback(ResultsData::Failure("second answer"));
  }
};

// A loader whose loads the test finishes by hand.
class FakeLoader : public IAssetLoader {
 public:
  std::vector<std::string> paths;
  // Shares ownership of each operation with the caller. A load stays pending until a test
  // completes it, which is what lets loads be caught midway by an abort.
  std::vector<std::shared_ptr<AssetLoadOperation>> started;
  std::shared_ptr<AssetLoadOperation> LoadObject(const std::string& path) override {
    paths.push_back(path);
    started.push_back(std::make_shared<AssetLoadOperation>());
    return started.back();
  }
};

// Offers both ways of loading. The two-argument overload would hide the inherited one, hence the
// using-declaration; it records the hash and then forwards, so the path is noted as well.
class FakeCachedLoader : public FakeLoader, public ICachedAssetLoader {
 public:
  using FakeLoader::LoadObject;
  std::vector<std::string> hashes;
  std::shared_ptr<AssetLoadOperation> LoadObject(const std::string& path, const std::string& hash) override {
    hashes.push_back(hash);
    return FakeLoader::LoadObject(path);
  }
};

class FakeCalibration : public ICalibrationMethod, public IDisposable {
 public:
  // Made up front, so a test can compare it with what the SDK returns. Repeated Calibrate calls
  // would share this one operation, so each calibration in the tests gets its own fake.
  std::shared_ptr<CalibrationOperation> operation = std::make_shared<CalibrationOperation>();
  int disposals = 0;
  std::shared_ptr<CalibrationOperation> Calibrate() override { return operation; }
  void Dispose() override { ++disposals; }
};

// A world with one SDK whose settings are in place before it wakes, like a
// scene builder would leave them; it does not initialise on wake unless asked.
template <class Sdk>
struct SdkScene {
  // The world owns the nodes behind the two raw pointers below; they are usable only while the
  // world lives and the node has not been destroyed.
  World world;
  Sdk* sdk = nullptr;
  Node* root = nullptr;

  explicit SdkScene(bool initializeOnAwake = false, int children = 0) {
    // Layer 8 gets its name before anything is built; the loading test later expects a loaded
    // object to end up on number 8.
    world.SetLayerName(8, "SceneObject");
    // Objects made inside Build wake after the lambda has run, so the fields set on the SDK here
    // are already in place. Added outside Build, the SDK could wake with its defaults.
    world.Build([&] {
      root = world.CreateNode("SceneRoot");
      for (int i = 0; i < children; ++i) world.CreateNode("child" + std::to_string(i), root);
      sdk = world.CreateNode("SDK")->AddComponent<Sdk>();
      sdk->initializeOnAwake = initializeOnAwake;
      sdk->sceneRoot = root->Weak();
    });
  }
};

// ---------------------------------------------------------------- Operation

TEST(CoreOperation, HandlerAttachedAfterCompletionRunsAtOnceAndOnlyOnce) {
  // The operation is given no world, yet the warning about its second completion is counted in
  // this one's log, so the world has to exist first.
  World world;
  Operation op;
  int early = 0, late = 0;
  op.OnComplete([&] { ++early; });
  op.Complete(ResultsData::Success("done"));
  EXPECT_EQ(early, 1);
  op.OnComplete([&] { ++late; });
  EXPECT_EQ(late, 1) << "a handler attached after delivery must not be lost";
  // Completing again neither replaces the result nor calls the handlers a second time; it leaves a
  // single warning in the log.
  op.Complete(ResultsData::Failure("again"));
  EXPECT_EQ(early, 1);
  EXPECT_EQ(late, 1);
  EXPECT_EQ(op.resultsData.results, Results::Success) << "the first result stands";
  EXPECT_EQ(op.resultsData.message, "done");
  EXPECT_EQ(world.GetLog().Count(LogLevel::Warning), 1u);
}

TEST(CoreOperation, CompleteNextFrameIsDoneAtOnceAndDeliversNextFrameEvenWhenTheCallerLetsGo) {
  World world;
  int calls = 0;
  {
    // The only named owner leaves scope before the frame is stepped, so the pending delivery
    // itself must keep alive what it needs. IsDone is already true by then, which shows that being
    // done and having told the handlers are separate moments.
    auto op = std::make_shared<ClearSceneOperation>();
    op->CompleteNextFrame(ResultsData::Failure("no"), world.GetScheduler());
    EXPECT_TRUE(op->IsDone());
    op->OnComplete([&] { ++calls; });
    EXPECT_EQ(calls, 0) << "delivery waits for the next frame";
  }
  world.Step(kFrame);
  EXPECT_EQ(calls, 1);
  // Further frames must not deliver again.
  world.StepFrames(3);
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- initialisation

TEST(BaseSdk, WithoutRolesIsInitializedBeforeInitializeReturns) {
  SdkScene<PlainSdk> scene;
  // Loading priority follows the life cycle: High from waking, Low once initialised, and High
  // again after a deinitialisation.
  EXPECT_EQ(scene.world.backgroundLoadingPriority, Engine::ThreadPriority::High) << "set when it wakes";
  EXPECT_FALSE(scene.sdk->IsInitialized()) << "initializeOnAwake is off";

  // No frame is stepped between this call and the checks, so with no role to wait for the whole
  // sequence has to finish inside the call.
  auto op = scene.sdk->Initialize();
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(op->resultsData.results, Results::Success);
  EXPECT_EQ(op->resultsData.message, "Initialization successful");
  EXPECT_TRUE(scene.sdk->IsInitialized());
  EXPECT_TRUE(scene.sdk->IsAuthenticated());
  EXPECT_EQ(scene.world.backgroundLoadingPriority, Engine::ThreadPriority::Low);
  EXPECT_TRUE(Logged(scene.world, LogLevel::Info,
                     "BaseSDK (<color=green>PlainSdk</color>) initialization completed with results: "
                     "<color=green>Success</color>"));
  int calls = 0;
  op->OnComplete([&] { ++calls; });
  EXPECT_EQ(calls, 1) << "a caller attaching after the call still hears of the completion";
}

TEST(BaseSdk, InitializationWaitsForEachRoleStepInTurn) {
  SdkScene<ScriptedSdk> scene;
  ScriptedSdk& sdk = *scene.sdk;
  sdk.init.hold = sdk.auth.hold = true;
  auto op = sdk.Initialize();
  int completions = 0;
  op->OnComplete([&] { ++completions; });
  // Several frames pass without an answer, to show that the routine keeps waiting and does not
  // call the role again.
  scene.world.StepFrames(3);
  EXPECT_EQ(sdk.journal, (std::vector<std::string>{"init"})) << "authentication waits for the first step";
  EXPECT_FALSE(op->IsDone());

  // Answering only records the result. The routine picks it up on the next step, and that is when
  // authentication starts.
  sdk.init.held(ResultsData::Success());
  scene.world.Step(kFrame);
  EXPECT_EQ(sdk.journal, (std::vector<std::string>{"init", "auth"}));
  EXPECT_FALSE(op->IsDone());
  EXPECT_FALSE(sdk.IsAuthenticated());

  sdk.auth.held(ResultsData::Success());
  EXPECT_FALSE(op->IsDone()) << "the routine notices the answer in its next frame";
  scene.world.Step(kFrame);
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(sdk.IsAuthenticated());
  EXPECT_TRUE(sdk.IsInitialized());
  EXPECT_EQ(completions, 1);
}

// With initialisation failing, the journal stops at init; with authentication failing, it shows
// both steps. In either case the operation carries the message of the step that failed, and
// neither flag is set.
TEST(BaseSdk, AFailingStepEndsTheSequenceWithItsResult) {
  struct Case {
    const char* name;
    bool initFails;
    bool authFails;
    std::vector<std::string> journal;
    bool authenticated;
  };
  const Case cases[] = {
      {"initialisation fails", true, false, {"init"}, false},
      {"authentication fails", false, true, {"init", "auth"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SdkScene<ScriptedSdk> scene;
    if (c.initFails) scene.sdk->init.answer = ResultsData::Failure("no AR session");
    if (c.authFails) scene.sdk->auth.answer = ResultsData::Failure("bad key");
    scene.sdk->init.answerTwice = scene.sdk->auth.answerTwice = true;  // later answers must not count
    auto op = scene.sdk->Initialize();
    int completions = 0;
    op->OnComplete([&] { ++completions; });
    // The extra frames give a wrongly repeated completion the chance to show up in the count.
    scene.world.StepFrames(2);
    ASSERT_TRUE(op->IsDone());
    EXPECT_EQ(op->resultsData.results, Results::Failure);
    EXPECT_EQ(op->resultsData.message, c.initFails ? "no AR session" : "bad key");
    EXPECT_EQ(scene.sdk->journal, c.journal);
    EXPECT_FALSE(scene.sdk->IsInitialized());
    EXPECT_EQ(scene.sdk->IsAuthenticated(), c.authenticated);
    EXPECT_EQ(completions, 1);
  }
}

// Both roles answer success and then failure. If the last answer counted, the message would be the
// second one and the SDK would stay uninitialised.
TEST(BaseSdk, RoleAnsweringTwiceCountsOnlyTheFirstAnswer) {
  SdkScene<ScriptedSdk> scene;
  scene.sdk->init.answerTwice = scene.sdk->auth.answerTwice = true;
  auto op = scene.sdk->Initialize();
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(op->resultsData.message, "Initialization successful");
  EXPECT_TRUE(scene.sdk->IsInitialized());
}

TEST(BaseSdk, InitializeWhileInitializingReturnsTheRunningOperation) {
  SdkScene<ScriptedSdk> scene;
  scene.sdk->init.hold = true;
  auto first = scene.sdk->Initialize();
  auto second = scene.sdk->Initialize();
  // The same shared operation comes back, so both callers hear of one completion.
  EXPECT_EQ(first, second);
  EXPECT_EQ(scene.sdk->init.calls, 1) << "two sequences would race on the same flags";
}

TEST(BaseSdk, DestroyingTheSdkMidInitializationFailsTheOperationOnce) {
  SdkScene<ScriptedSdk> scene;
  scene.sdk->init.hold = true;
  auto op = scene.sdk->Initialize();
  int completions = 0;
  op->OnComplete([&] { ++completions; });
  // Copied now because the step is a member of the SDK, which the next line destroys; reading it
  // through scene.sdk afterwards would touch freed memory.
  ResultsCallback late = scene.sdk->init.held;
  scene.world.DestroyImmediate(&scene.sdk->GetNode());
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(op->resultsData.results, Results::Failure);
  EXPECT_EQ(completions, 1);
  // The callback must cope with its SDK being gone: it may neither reach into it nor complete the
  // operation a second time.
  late(ResultsData::Success());  // the role answers after its SDK is gone
  scene.world.StepFrames(3);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(op->resultsData.results, Results::Failure);
}

TEST(BaseSdk, InitializeOnAnInitializedSdkDeinitializesFirst) {
  SdkScene<ScriptedSdk> scene;
  ASSERT_TRUE(scene.sdk->Initialize()->IsDone());
  FakeLoader loader;
  auto load = scene.sdk->LoadObject(loader, "a");
  scene.sdk->deinit.hold = true;  // keep the flags until the test looks
  auto again = scene.sdk->Initialize();
  EXPECT_TRUE(Logged(scene.world, LogLevel::Info, "SDK already initialized. Deinitializing before continuing."));
  // The second run reaches init and auth although the held deinit callback is never answered, so
  // starting again does not wait for that role.
  EXPECT_EQ(scene.sdk->journal, (std::vector<std::string>{"init", "auth", "deinit", "init", "auth"}));
  EXPECT_TRUE(load->WasAborted());
  EXPECT_TRUE(again->IsDone());
}

// ---------------------------------------------------------------- clearing the scene

TEST(BaseSdk, ClearSceneBeforeInitializationIsDoneAtOnceAndDeliversNextFrame) {
  SdkScene<PlainSdk> scene(false, 2);
  auto op = scene.sdk->ClearSceneAsync();
  // Refused at once, but handlers are told on the next frame, so a caller that attaches right
  // after the call is still in time.
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(op->resultsData.results, Results::Failure);
  EXPECT_EQ(op->resultsData.message, "Cannot clear scene before initialized");
  EXPECT_TRUE(Logged(scene.world, LogLevel::Error, "Cannot clear scene before initialized"));
  int calls = 0;
  op->OnComplete([&] { ++calls; });  // attached after the call
  EXPECT_EQ(calls, 0);
  scene.world.Step(kFrame);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(scene.root->ChildCount(), 2u) << "nothing is cleared";
}

TEST(BaseSdk, ClearSceneAsyncDestroysOneChildPerFrameAndAbortsLoads) {
  SdkScene<PlainSdk> scene(true, 3);
  ASSERT_TRUE(scene.sdk->IsInitialized());
  FakeLoader loader;
  auto load = scene.sdk->LoadObject(loader, "a");

  // The count goes from 3 to 1 in the first step and to 0 in the second, because one child is
  // already taken by the call itself. The operation completes a frame after the last child has
  // gone.
  auto op = scene.sdk->ClearSceneAsync();  // between frames
  EXPECT_TRUE(load->WasAborted());
  EXPECT_TRUE(scene.sdk->AssetLoadOperations().empty());
  int calls = 0;
  op->OnComplete([&] { ++calls; });
  scene.world.Step(kFrame);
  EXPECT_EQ(scene.root->ChildCount(), 1u);
  scene.world.Step(kFrame);
  EXPECT_EQ(scene.root->ChildCount(), 0u) << "each frame destroys one more child, not one already going";
  EXPECT_FALSE(op->IsDone());
  scene.world.Step(kFrame);
  ASSERT_TRUE(op->IsDone()) << "three children take three frames";
  EXPECT_EQ(op->resultsData.message, "Scene cleared");
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- loads and calibrations

TEST(BaseSdk, ALoadedObjectGoesUnderSceneRootOnTheSceneObjectLayer) {
  SdkScene<PlainSdk> scene(true);
  // The offset tells the two ways of re-parenting apart: keeping the world position would turn the
  // local (1, 2, 3) into (-9, 2, 3).
  scene.root->SetPosition({10, 0, 0});
  FakeCachedLoader cached;
  auto op = scene.sdk->LoadObject(cached, "models/a.glb", "hash-1");
  EXPECT_EQ(cached.hashes, (std::vector<std::string>{"hash-1"})) << "a cached loader is asked with the hash";
  ASSERT_EQ(scene.sdk->AssetLoadOperations().size(), 1u);

  Node* object = scene.world.CreateNode("loaded");
  object->SetLocalPosition({1, 2, 3});
  // The object must be set before Complete, since completing is what makes the SDK place it in the
  // scene.
  op->loadedObject = object->Weak();
  op->Complete(ResultsData::Success());
  EXPECT_EQ(object->Parent(), scene.root);
  EXPECT_EQ(object->LocalPosition(), glm::vec3(1, 2, 3)) << "the local pose is kept";
  EXPECT_EQ(object->Layer(), 8);
  EXPECT_TRUE(scene.sdk->AssetLoadOperations().empty());

  // Given a loader without the hash overload, the SDK falls back to the plain call and the hash is
  // dropped.
  FakeLoader plain;
  (void)scene.sdk->LoadObject(plain, "models/b.glb", "ignored");
  EXPECT_EQ(plain.paths, (std::vector<std::string>{"models/b.glb"}));
}

TEST(BaseSdk, AnAbortedLoadStaysPendingUntilItsLoaderFinishesAndStaysAborted) {
  SdkScene<PlainSdk> scene(true);
  FakeLoader loader;
  auto op = scene.sdk->LoadObject(loader, "a");
  // Abort fixes the result but neither finishes the operation nor calls its handlers. That happens
  // when the loader completes it, so a loader has to complete aborted loads too.
  op->Abort();
  EXPECT_TRUE(op->WasAborted());
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(op->resultsData.message, "Asset load aborted");
  int calls = 0;
  op->OnComplete([&] { ++calls; });
  scene.world.StepFrames(2);
  EXPECT_EQ(calls, 0);

  Node* object = scene.world.CreateNode("late");
  op->loadedObject = object->Weak();
  op->Complete(ResultsData::Success());  // the loader finishes after the abort
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(op->resultsData.results, Results::Failure) << "the aborted result stands";
  EXPECT_EQ(object->Parent(), nullptr) << "an aborted load brings nothing into the scene";
}

// The flag is followed through success, failure and abort in turn. Each finished calibration
// method is disposed of exactly once, whether it succeeded or failed.
TEST(BaseSdk, TheLastFinishedCalibrationDecidesIsCalibrated) {
  SdkScene<PlainSdk> scene(true);
  auto good = std::make_shared<FakeCalibration>();
  auto op = scene.sdk->Calibrate(good);
  ASSERT_EQ(op, good->operation);
  EXPECT_EQ(scene.sdk->CalibrationOperations().size(), 1u);
  op->Complete(ResultsData::Success());
  EXPECT_TRUE(scene.sdk->IsCalibrated());
  EXPECT_EQ(good->disposals, 1);

  auto bad = std::make_shared<FakeCalibration>();
  scene.sdk->Calibrate(bad)->Complete(ResultsData::Failure("lost tracking"));
  EXPECT_FALSE(scene.sdk->IsCalibrated()) << "a failure clears an earlier success";
  EXPECT_EQ(bad->disposals, 1);
  EXPECT_TRUE(scene.sdk->CalibrationOperations().empty());

  auto aborted = std::make_shared<FakeCalibration>();
  auto abortedOp = scene.sdk->Calibrate(aborted);
  abortedOp->Abort();
  EXPECT_EQ(abortedOp->resultsData.message, "Calibration aborted");
  abortedOp->Complete(ResultsData::Success());
  EXPECT_FALSE(scene.sdk->IsCalibrated()) << "an aborted calibration never counts as calibrated";

  // A null method yields a null operation, not a failed one, so callers must check before using
  // the result.
  EXPECT_EQ(scene.sdk->Calibrate(nullptr), nullptr);
  EXPECT_TRUE(Logged(scene.world, LogLevel::Error, "Calibration method cannot be null"));
}

// ---------------------------------------------------------------- tear-down

TEST(BaseSdk, DeinitializeClearsStateOnlyWhenTheRoleSucceeds) {
  struct Case {
    const char* name;
    ResultsData answer;
    bool initializedAfter;
    std::size_t childrenAfter;
  };
  const Case cases[] = {
      {"success", ResultsData::Success(), false, 0},
      {"failure", ResultsData::Failure("busy"), true, 2},
  };
  // Loads and calibrations are aborted in both cases, before the role's answer matters. The flags,
  // the children and the root's position change only on success; on failure they stay and an error
  // is logged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SdkScene<ScriptedSdk> scene(true, 2);
    ASSERT_TRUE(scene.sdk->IsInitialized());
    scene.root->SetPosition({5, 5, 5});
    FakeLoader loader;
    auto load = scene.sdk->LoadObject(loader, "a");
    auto calibration = scene.sdk->Calibrate(std::make_shared<FakeCalibration>());
    scene.sdk->deinit.answer = c.answer;

    scene.sdk->Deinitialize();
    scene.world.Step(kFrame);
    EXPECT_TRUE(load->WasAborted());
    EXPECT_TRUE(calibration->WasAborted());
    EXPECT_TRUE(scene.sdk->AssetLoadOperations().empty());
    EXPECT_EQ(scene.sdk->IsInitialized(), c.initializedAfter);
    EXPECT_EQ(scene.sdk->IsAuthenticated(), c.initializedAfter);
    EXPECT_EQ(scene.root->ChildCount(), c.childrenAfter);
    EXPECT_EQ(scene.root->Position() == glm::vec3(0.0f), !c.initializedAfter);
    EXPECT_EQ(Logged(scene.world, LogLevel::Error, "Failed to deinitialize"), c.initializedAfter);
    EXPECT_EQ(scene.world.backgroundLoadingPriority, Engine::ThreadPriority::High);
  }
}

TEST(BaseSdk, CancelAllOperationsAbortsAndCompletesAfter200Milliseconds) {
  SdkScene<PlainSdk> scene(true);
  FakeLoader loader;
  auto load = scene.sdk->LoadObject(loader, "a");
  // Callable from here because PlainSdk republishes the base class member as public.
  auto done = scene.sdk->CancelAllOperations();
  EXPECT_TRUE(load->WasAborted());
  EXPECT_TRUE(scene.sdk->AssetLoadOperations().empty());
  // The two runs add up to 0.21 s, so the checks sit 10 ms on either side of the 200 ms delay.
  scene.world.RunFor(0.19, 0.01);
  EXPECT_FALSE(done->IsDone());
  scene.world.RunFor(0.02, 0.01);
  EXPECT_TRUE(done->IsDone());
  EXPECT_EQ(done->resultsData.results, Results::Success);
}

// ---------------------------------------------------------------- the app's SDK

TEST(MirvelSdk, InitializesOnWakeAtSixtyFramesWithVsyncOff) {
  World world;
  // Starts at a value other than 60, so the later check proves that the SDK set it.
  world.targetFrameRate = 120;
  int raised = 0;
  MirvelSDK* sdk = nullptr;
  world.Build([&] {
    sdk = world.CreateNode("SDK")->AddComponent<MirvelSDK>();
    // Attached inside Build because the event is raised as the SDK wakes; a listener added after
    // Build would come too late.
    sdk->Listen(sdk->onInitialize, [&] { ++raised; });
  });
  EXPECT_TRUE(sdk->IsInitialized()) << "within the frame it wakes in";
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(world.targetFrameRate, 60);
  EXPECT_EQ(world.vSyncCount, 0);

  // Starts as a failure, so a callback that never ran would not pass for success.
  ResultsData reported = ResultsData::Failure();
  sdk->OnInitialize([&](ResultsData r) { reported = r; });
  EXPECT_EQ(reported.results, Results::Success);
  EXPECT_EQ(reported.message, "AR Session started");
}

}  // namespace
}  // namespace Mirvel::Core
