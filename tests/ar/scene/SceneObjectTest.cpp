// The scene-object base: one answer per Initialize, the background retry
// every 10 s and what ends it, and the content-template component's audio.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/ObjectPrefabBehaviour.h"
#include "data/SceneObjectRecord.h"
#include "engine/AudioSource.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "support/FakeARSwitch.h"

namespace Mirvel::ARScene {
namespace {

using Results = AbstractSceneObjectBehaviour::Results;

// Answers each attempt as its script says: at once (once or twice), later
// (held until the test answers), or never.
struct ScriptedLoad : AbstractSceneObjectBehaviour {
  // TwiceSuccessThenFailure answers a single attempt two times, to show that the second answer is
  // ignored.
  enum class Reply { Success, Failure, TwiceSuccessThenFailure, Held, Never };
  std::deque<Reply> script;  // empty: Failure
  // World time of each attempt; its size is the number of attempts made so far.
  std::vector<double> attemptTimes;
  // Set by a Held reply and empty otherwise, so tests can also read it as "an attempt is waiting".
  std::function<void(Results)> held;

  // Takes the next reply off the script and sends one progress value before answering, so the
  // number of progress calls equals the number of attempts. Once the script has run out, each
  // further attempt fails.
  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override {
    attemptTimes.push_back(GetWorld().GetClock().Time());
    Reply reply = Reply::Failure;
    if (!script.empty()) {
      reply = script.front();
      script.pop_front();
    }
    if (onProgress) onProgress(0.5f);
    switch (reply) {
      case Reply::Success: onComplete(Results::Success); break;
      case Reply::Failure: onComplete(Results::Failure); break;
      case Reply::TwiceSuccessThenFailure:
        onComplete(Results::Success);
        onComplete(Results::Failure);
        break;
      case Reply::Held: held = std::move(onComplete); break;
      case Reply::Never: break;
    }
  }
  void Answer(Results r) {
    // The callback is moved out and the member cleared before the call, because the answer may
    // lead to another attempt that fills it again. Needs a held callback: calling an empty
    // std::function throws.
    auto h = std::move(held);
    held = nullptr;
    h(r);
  }
  void OnAddedToScene() override {}
  void OnSceneActivated() override {}
  void OnSceneDeactivated() override {}
};

class SceneObjectTest : public ::testing::Test {
 protected:
  Engine::World world;
  Engine::World::Scope scope{world};
  Testing::FakeARSwitch* ar = nullptr;
  Engine::Node* root = nullptr;  // an inactive scene root, as the build leaves it
  std::shared_ptr<Data::SceneObjectRecord> record = std::make_shared<Data::SceneObjectRecord>();
  std::vector<Results> answers;
  std::vector<float> progress;

  void SetUp() override {
    ar = world.CreateNode("AR")->AddComponent<Testing::FakeARSwitch>();
    ar->enabled = true;
    // Registered before a scene object exists, so that the retry can find the switch when it
    // subscribes.
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    root = world.CreateNode("10");
    root->SetActive(false);
    record->objectID = "obj";
    world.StepFrames(1);
  }

  // Puts the object under the root, so it is inactive unless the test switched the root on. An
  // empty script gives an object whose attempts all fail.
  ScriptedLoad* Make(std::deque<ScriptedLoad::Reply> script) {
    auto* c = world.CreateNode("obj", root)->AddComponent<ScriptedLoad>();
    c->script = std::move(script);
    return c;
  }
  // Answers and progress go into the fixture's lists, where a second answer to the caller would
  // show up as an extra entry.
  void Init(ScriptedLoad* c) {
    c->Initialize(
        record, [this](Results r) { answers.push_back(r); }, [this](float p) { progress.push_back(p); });
  }
  // Advances to `t` seconds after the first attempt in 0.1 s frames.
  void RunTo(double t, double start) {
    while (world.GetClock().Time() < start + t - 1e-9) world.Step(0.1);
  }
};

// beforeReturn holds the answers expected when Initialize returns; the same list must still hold a
// second later. retrying tells whether the background retry runs by then.
struct SingleAnswerCase {
  const char* name;
  ScriptedLoad::Reply first;
  std::vector<Results> beforeReturn;
  bool retrying;
};

class SceneObjectSingleAnswerTest : public SceneObjectTest,
                                    public ::testing::WithParamInterface<SingleAnswerCase> {};

TEST_P(SceneObjectSingleAnswerTest, CallerHearsTheFirstAttemptOnce) {
  const SingleAnswerCase& c = GetParam();
  ScriptedLoad* object = Make({c.first});
  Init(object);
  EXPECT_EQ(answers, c.beforeReturn) << "heard before Initialize returned";
  EXPECT_EQ(object->GetSceneObjectRecord(), record);
  EXPECT_EQ(object->IsRetrying(), c.retrying);
  // One second is well short of the ten-second retry, so an extra answer here could come only from
  // the first attempt.
  world.RunFor(1.0, 0.1);
  EXPECT_EQ(answers, c.beforeReturn) << "nothing more afterwards";
}

// Only the failure starts a retry. An attempt that does not answer leaves nothing to retry yet, so
// that case expects false too.
INSTANTIATE_TEST_SUITE_P(
    Answers, SceneObjectSingleAnswerTest,
    ::testing::Values(SingleAnswerCase{"SuccessInsideTheCall", ScriptedLoad::Reply::Success, {Results::Success}, false},
                      SingleAnswerCase{"FailureInsideTheCall", ScriptedLoad::Reply::Failure, {Results::Failure}, true},
                      SingleAnswerCase{"AnsweringTwiceCountsOnce", ScriptedLoad::Reply::TwiceSuccessThenFailure,
                                       {Results::Success}, false},
                      SingleAnswerCase{"NeverAnswering", ScriptedLoad::Reply::Never, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneObjectTest, LateAnswerReachesTheCallerOnceAndSuccessStartsNoRetry) {
  ScriptedLoad* object = Make({ScriptedLoad::Reply::Held});
  Init(object);
  EXPECT_TRUE(answers.empty());
  // The answer comes two seconds after Initialize returned, so it takes the late path and not the
  // one inside the call.
  world.RunFor(2.0, 0.1);
  object->Answer(Results::Success);
  EXPECT_EQ(answers, std::vector<Results>{Results::Success});
  EXPECT_FALSE(object->IsRetrying());
  // Long enough for two retries at ten-second steps, had one been started.
  world.RunFor(25.0, 0.5);
  EXPECT_EQ(object->attemptTimes.size(), 1u);
}

TEST_F(SceneObjectTest, FailedObjectRetriesEveryTenSecondsUnderAnInactiveRootUntilSuccess) {
  using R = ScriptedLoad::Reply;
  ScriptedLoad* object = Make({R::Failure, R::Failure, R::Failure, R::Success});
  // Taken before Init because the first attempt runs inside that call; later times are measured
  // from here.
  const double start = world.GetClock().Time();
  Init(object);
  RunTo(9.9, start);
  EXPECT_EQ(object->attemptTimes.size(), 1u) << "no attempt before 10 s";
  RunTo(60.0, start);
  ASSERT_EQ(object->attemptTimes.size(), 4u) << "stops after the third retry succeeded";
  // Attempts fall at 0, 10, 20 and 30 seconds. The tolerance of 0.11 is just over one 0.1 s frame,
  // since an attempt can start only on a frame.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(object->attemptTimes[i] - start, 10.0 * i, 0.11) << i;
  // The caller heard the first failure and nothing since: the success of the third retry is not
  // reported to it.
  EXPECT_EQ(answers, std::vector<Results>{Results::Failure});
  EXPECT_EQ(progress.size(), 4u) << "progress of every attempt goes to the caller";
  EXPECT_FALSE(object->IsRetrying());
}

// switchAt counts in seconds from the first attempt, which fails at once. At 3 the retry is still
// waiting; at 10.5 its attempt is already under way.
struct SwitchCase {
  const char* name;
  ScriptedLoad::Reply retryReply;
  double switchAt;  // after the failure
  bool on;
};

class SceneObjectARSwitchTest : public SceneObjectTest, public ::testing::WithParamInterface<SwitchCase> {};

// The switch is looked at only once an attempt has answered: one more
// attempt falls due at 10 s, then the retry ends whatever it answered.
TEST_P(SceneObjectARSwitchTest, RetryEndsAfterTheAnswerThatFollowsTheSwitch) {
  const SwitchCase& c = GetParam();
  ScriptedLoad* object = Make({ScriptedLoad::Reply::Failure, c.retryReply});
  const double start = world.GetClock().Time();
  Init(object);
  RunTo(c.switchAt, start);
  // AR is on from the setup, so the case that switches it on does not change its state. It cancels
  // the retry all the same.
  ar->Switch(c.on);
  EXPECT_TRUE(object->IsDownloadAttemptCancelled());
  RunTo(12.0, start);
  // Cancelling does not drop the attempt already due: it still runs at 10 s and is the last one.
  ASSERT_EQ(object->attemptTimes.size(), 2u);
  EXPECT_NEAR(object->attemptTimes[1] - start, 10.0, 0.11);
  // Only the Held case gets here, with its retry started at 10 s and still unanswered.
  if (object->held) {
    ar->Switch(!c.on);  // a later switch changes nothing
    EXPECT_TRUE(object->IsRetrying()) << "waits for the pending answer";
    object->Answer(Results::Failure);
  }
  // Covers 20, 30 and 40 s, where further attempts would have fallen due.
  RunTo(45.0, start);
  EXPECT_EQ(object->attemptTimes.size(), 2u);
  EXPECT_FALSE(object->IsRetrying());
  // A handler left behind would keep reacting to the switch after the retry has ended.
  EXPECT_EQ(ar->OnARChanged().Count(), 0u) << "the cancel handler unsubscribed";
  EXPECT_EQ(answers, std::vector<Results>{Results::Failure});
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SceneObjectARSwitchTest,
    ::testing::Values(SwitchCase{"OffDuringTheWait", ScriptedLoad::Reply::Failure, 3.0, false},
                      SwitchCase{"OnDuringTheWait", ScriptedLoad::Reply::Failure, 3.0, true},
                      SwitchCase{"OffWhileTheRetryIsPending", ScriptedLoad::Reply::Held, 10.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneObjectTest, SwitchBeforeAnyFailureDoesNotStopALaterRetry) {
  ScriptedLoad* object = Make({ScriptedLoad::Reply::Held, ScriptedLoad::Reply::Failure});
  const double start = world.GetClock().Time();
  Init(object);
  // The first attempt is still unanswered, so no retry is running that this switch could cancel.
  ar->Switch(false);
  object->Answer(Results::Failure);
  EXPECT_FALSE(object->IsDownloadAttemptCancelled());
  RunTo(25.0, start);
  // No time passes before the failure, so the attempts fall at 0, 10 and 20 s.
  EXPECT_EQ(object->attemptTimes.size(), 3u);
}

// The parameter tells whether the object awakes before it is destroyed. An object under an
// inactive root has not awoken, and its retry must end with it all the same.
class SceneObjectDestroyTest : public SceneObjectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SceneObjectDestroyTest, DestroyedDuringTheWaitMakesNoFurtherAttempt) {
  const bool awoken = GetParam();
  if (awoken) root->SetActive(true);
  ScriptedLoad* object = Make({});
  const double start = world.GetClock().Time();
  Init(object);
  RunTo(4.0, start);
  EXPECT_EQ(object->IsAwake(), awoken);
  // The object cannot be asked about its attempts once it is destroyed, so the drop in running
  // scheduler work shows that the retry is gone.
  const std::size_t before = world.GetScheduler().ActiveCount();
  // Taken while the object still exists; afterwards it tells whether the object is gone without
  // touching it.
  Engine::WeakPtr<ScriptedLoad> weak = object->Weak<ScriptedLoad>();
  world.Destroy(&object->GetNode());
  RunTo(30.0, start);
  EXPECT_FALSE(weak);
  EXPECT_LT(world.GetScheduler().ActiveCount(), before) << "the retry went with it";
  EXPECT_EQ(ar->OnARChanged().Count(), 0u);
  ar->Switch(false);  // reaches no handler of the dead component
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, SceneObjectDestroyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Awoken" : "NeverAwoken"; });

// ---- content templates ----

class ObjectPrefabTest : public SceneObjectTest {
 protected:
  ARSceneManager* manager = nullptr;
  void SetUp() override {
    // The base setup comes first, since it creates the root and the record used by the tests.
    SceneObjectTest::SetUp();
    manager = world.CreateNode("ARSceneManager")->AddComponent<ARSceneManager>();
    world.StepFrames(1);
  }
};

TEST_F(ObjectPrefabTest, ScenesInitializedTurnsUpRoutedVideoAudioOnce) {
  root->SetActive(true);
  Engine::Node* templ = world.CreateNode("Template", root);
  auto* object = templ->AddComponent<ObjectPrefabBehaviour>();
  Engine::Node* hidden = world.CreateNode("Hidden", templ);
  hidden->SetActive(false);
  auto* routed = hidden->AddComponent<Engine::VideoPlayer>();
  auto* source = hidden->AddComponent<Engine::AudioSource>();
  // Both sources start silent, so a change in volume can be told from the starting value. Only
  // this one is the target of a video player; the bystander is not.
  source->SetVolume(0.0f);
  routed->SetTargetAudioSource(0, source);
  auto* unrouted = world.CreateNode("Shown", templ)->AddComponent<Engine::VideoPlayer>();
  auto* bystander = world.CreateNode("Other", templ)->AddComponent<Engine::AudioSource>();
  bystander->SetVolume(0.0f);
  world.StepFrames(1);

  std::vector<float> seen;
  object->Initialize(
      record, [this](Results r) { answers.push_back(r); }, [&](float p) { seen.push_back(p); });
  // A content template has nothing to download: it answers Success inside the call, with a single
  // progress value of 1.
  EXPECT_EQ(answers, std::vector<Results>{Results::Success});
  EXPECT_EQ(seen, std::vector<float>{1.0f});
  ASSERT_EQ(object->videoPlayers.size(), 2u) << "inactive players count";
  EXPECT_TRUE(object->IsWaitingForScenes());

  // The event turns the routed source from 0 to 1 and ends the wait. The source no player uses
  // keeps its 0.
  manager->OnARScenesInitializedEvent.Raise();
  EXPECT_EQ(source->Volume(), 1.0f);
  EXPECT_EQ(bystander->Volume(), 0.0f);
  EXPECT_EQ(unrouted->GetTargetAudioSource(0), nullptr);
  EXPECT_FALSE(object->IsWaitingForScenes());
  // Set to a value the event would overwrite, so that a subscription still alive would show.
  source->SetVolume(0.25f);
  manager->OnARScenesInitializedEvent.Raise();
  EXPECT_EQ(source->Volume(), 0.25f) << "a second raise does not reach it";
}

TEST_F(ObjectPrefabTest, ComponentWithoutPlayersOrDestroyedOnlyLetsGo) {
  root->SetActive(true);
  auto* bare = world.CreateNode("Bare", root)->AddComponent<ObjectPrefabBehaviour>();
  auto* gone = world.CreateNode("Gone", root)->AddComponent<ObjectPrefabBehaviour>();
  world.StepFrames(1);
  // Counts both components. Destroying one takes it to subscribed - 1, and the raise, after which
  // the other lets go too, to subscribed - 2.
  const std::size_t subscribed = manager->OnARScenesInitializedEvent.Count();
  world.DestroyImmediate(&gone->GetNode());
  EXPECT_EQ(manager->OnARScenesInitializedEvent.Count(), subscribed - 1);
  manager->OnARScenesInitializedEvent.Raise();
  EXPECT_FALSE(bare->IsWaitingForScenes());
  EXPECT_EQ(manager->OnARScenesInitializedEvent.Count(), subscribed - 2);
}

TEST_F(ObjectPrefabTest, ClonedTemplateGetsAFreshComponent) {
  Engine::Node* templ = world.CreateNode("Template", root);
  // Both callbacks are left empty, which Initialize has to accept. The template is initialised so
  // that the check on the copy means something: the copy must have no record and must wait for the
  // scenes itself.
  templ->AddComponent<ObjectPrefabBehaviour>()->Initialize(record, {}, {});
  root->SetActive(true);
  Engine::Node* copy = world.Instantiate(*templ, root);
  world.StepFrames(1);
  auto* cloned = copy->GetComponent<ObjectPrefabBehaviour>();
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetSceneObjectRecord(), nullptr);
  EXPECT_TRUE(cloned->IsWaitingForScenes());
}

}  // namespace
}  // namespace Mirvel::ARScene
