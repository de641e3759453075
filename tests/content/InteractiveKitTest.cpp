// The interactive kit on the virtual clock: the distance and timer triggers,
// the motion actions and the movement master, the stored values of content
// and random numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentAppStateSwitch.h"
#include "content/ContentGetRandomNumber.h"
#include "content/ContentMaterialColorFader.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ContentQuiz.h"
#include "content/ContentMoveBehaviour.h"
#include "content/ContentMovementMasterController.h"
#include "content/ContentPlayerPrefsManager.h"
#include "content/ContentRotateBehaviour.h"
#include "content/ContentTapToMove.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ContentTriggeredByLookingAt.h"
#include "content/ContentTriggeredByTrigger.h"
#include "content/ContentUIShake.h"
#include "engine/RectTransform.h"
#include "engine/BoxCollider.h"
#include "content/ContentTriggeredByTimer.h"
#include "engine/Button.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/PlayerPreferences.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/IToastService.h"
#include "location/ContentManager.h"
#include "content/KitTestRig.h"

namespace Mirvel::Content {
namespace {

using Events = std::vector<std::string>;

// Works for any event whatever its arguments, as the handler takes them all and drops them. The
// list is held by reference and has to outlive the event; the name is copied.
template <class E>
void Record(E& event, Events& into, const std::string& name) {
  (void)event.Subscribe([&into, name](auto&&...) { into.push_back(name); });
}

// The piece stays at the origin and the camera moves along x, so the camera's x value is the
// distance being tested against a radius of 2.
class DistanceTriggerTest : public KitTest {
 protected:
  ContentTriggeredByDistance* trigger = nullptr;

  // Moves the camera out to 10 first, so a position set before this call is lost and a test has to
  // place the camera again afterwards. Recording starts after the build, so events raised during
  // the build itself would not be seen.
  void Make(float interval = 1.0f, bool once = false) {
    camera->SetPosition({10, 0, 0});
    world.Build([&] {
      Engine::Node* node = world.CreateNode("Piece");
      trigger = node->AddComponent<ContentTriggeredByDistance>();
      trigger->distance = 2.0f;
      trigger->distanceCheckInterval = interval;
      trigger->triggerOnlyOnce = once;
    });
    Record(trigger->onEnterPrefab, events, "enter");
    Record(trigger->onStayInRange, events, "stay");
    Record(trigger->onExitPrefab, events, "exit");
    Record(trigger->onResetPrefab, events, "reset");
  }
};

TEST_F(DistanceTriggerTest, EnterStaysAndExitsAtItsCheckIntervalWithTheEdgeCountingInside) {
  Make();
  world.RunFor(0.5);
  EXPECT_TRUE(trigger->isRunning());
  camera->SetPosition({2, 0, 0});  // exactly at the radius
  world.RunFor(0.4);
  EXPECT_TRUE(events.empty()) << "the next check is 1 s after the first";
  world.RunFor(0.2);
  EXPECT_EQ(events, (Events{"enter", "stay"}));
  world.RunFor(1.0);
  EXPECT_EQ(events, (Events{"enter", "stay", "stay"}));
  camera->SetPosition({5, 0, 0});
  // Two intervals pass with the camera outside. The first raises the exit and the second must add
  // nothing.
  world.RunFor(1.0);
  world.RunFor(1.0);
  EXPECT_EQ(events, (Events{"enter", "stay", "stay", "exit"}));
  EXPECT_FLOAT_EQ(trigger->GetCurrentDistance(), 5.0f);
}

// Two conditions hold the trigger back in different ways. Without calibration it does not start
// running at all; with calibration but a hidden scene it runs and stays silent. The camera is
// inside the radius throughout, so distance is never the reason for the silence.
TEST_F(DistanceTriggerTest, WaitsForTheVisibleSceneAndForCalibration) {
  ar->calibrated = false;
  SetVisible(false);
  camera->SetPosition({0, 0, 0});
  Make();
  camera->SetPosition({0, 0, 0});
  world.RunFor(3.0);
  EXPECT_FALSE(trigger->isRunning()) << "not calibrated yet";
  ar->calibrated = true;
  world.RunFor(3.0);
  EXPECT_TRUE(trigger->isRunning());
  EXPECT_TRUE(events.empty()) << "the scene is not visible";
  SetVisible(true);
  // Two frames are far less than the one second interval, so the wait for visibility cannot be
  // using that interval.
  world.StepFrames(2);
  EXPECT_EQ(events, (Events{"enter", "stay"})) << "polled every frame while not visible";
}

// Three seconds would allow several more stays, so two events show that the single round is over.
// The trigger still counts as running, which is why a second start is ignored. A reset starts a
// new round, and as the camera is still inside, enter and stay follow within one frame.
TEST_F(DistanceTriggerTest, OnceStaysRunningUntilResetWhichRaisesTheResetEventTwice) {
  Make(1.0f, true);
  camera->SetPosition({0, 0, 0});
  world.RunFor(3.0);
  EXPECT_EQ(events, (Events{"enter", "stay"}));
  EXPECT_TRUE(trigger->isRunning());
  trigger->StartPrefab();
  world.RunFor(2.0);
  EXPECT_EQ(events.size(), 2u) << "a second start does nothing";
  trigger->ResetPrefab();
  world.StepFrames(1);
  EXPECT_EQ(events, (Events{"enter", "stay", "reset", "reset", "enter", "stay"}));
}

// The recorder was subscribed before the stopping handler, so "enter" is written first. Stopping
// raises the reset inside that same event, and the check then goes on to raise its stay, which
// gives enter, reset, stay. Five more seconds bring nothing further.
TEST_F(DistanceTriggerTest, AHandlerStoppingTheTriggerLetsTheCheckFinishButNotResume) {
  Make();
  (void)trigger->onEnterPrefab.Subscribe([&](Engine::Node*) { trigger->StopPrefab(); });
  camera->SetPosition({0, 0, 0});
  world.RunFor(5.0);
  EXPECT_EQ(events, (Events{"enter", "reset", "stay"}));
  EXPECT_FALSE(trigger->isRunning());
}

// One check a frame gives an enter and about five stays in five frames. The bounds leave room for
// a frame either way around the start, yet are tight enough to catch several checks in one frame.
TEST_F(DistanceTriggerTest, AZeroIntervalChecksOncePerFrameRatherThanSpinning) {
  Make(0.0f);
  camera->SetPosition({0, 0, 0});
  world.StepFrames(5);
  EXPECT_GE(events.size(), 4u);
  EXPECT_LE(events.size(), 7u);
}

// Collects the timer's three events by name in events and its reported shares in progress. Make
// clears neither list, so a test that builds more than one timer has to do that itself.
class TimerTest : public KitTest {
 protected:
  ContentTriggeredByTimer* timer = nullptr;

  // The default delay of -1 means none: the table below expects a 3 s run with it to end after 3
  // s.
  void Make(float seconds, float delay = -1.0f) {
    world.Build([&] {
      timer = world.CreateNode("Timer")->AddComponent<ContentTriggeredByTimer>();
      timer->timeInSecounds = seconds;
      timer->delayTimer = delay;
    });
    Record(timer->onTimerStarted, events, "started");
    Record(timer->onTimerEnded, events, "ended");
    Record(timer->onTimerStopped, events, "stopped");
    (void)timer->onProgressChanged.Subscribe([&](float p) { progress.push_back(p); });
  }
};

// When each run ends, in whole one-second steps, and whether it started.
struct TimerCase {
  float seconds;
  float delay;
  double endsAfter;  // virtual seconds after StartTimer
  bool started;
};

// Durations round up to whole seconds: 2.5 ends after 3 and 0.5 after 1. A delay is added in
// front, so 2 + 3 ends after 5. A duration of zero or less ends at once without a started event,
// and its delay is not served either, as the last row with a delay of 5 shows.
TEST_F(TimerTest, RunsEndInWholeSecondStepsAfterTheFirstDelay) {
  const TimerCase cases[] = {
      {3.0f, -1.0f, 3.0, true}, {2.5f, -1.0f, 3.0, true}, {0.5f, -1.0f, 1.0, true},
      {3.0f, 2.0f, 5.0, true},  {0.0f, -1.0f, 0.0, false}, {-1.0f, 5.0f, 0.0, false},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, delay " << c.delay);
    events.clear();
    Make(c.seconds, c.delay);
    timer->StartTimer();
    // Looks shortly before the expected end and again shortly after it, which pins the end to
    // within 0.05 s on either side.
    world.RunFor(c.endsAfter - 0.05);
    if (c.endsAfter > 0) EXPECT_TRUE(events.empty() || events.back() != "ended");
    world.RunFor(0.1);
    EXPECT_EQ(events, c.started ? (Events{"started", "ended"}) : (Events{"ended"}));
    EXPECT_FALSE(timer->isRunning());
    // Removes this case's timer, so that it cannot write into the shared lists while the next one
    // runs.
    world.DestroyImmediate(&timer->GetNode());
  }
}

// With 1 s of delay and 2 s of running the end is at 3 s. The first look at 0.95 s is still inside
// the delay, where reports already arrive but must be zero; the second at 3.15 s is past the end.
// Ten reports a second over 3 s make about 30, so more than 25 leaves some slack.
TEST_F(TimerTest, ProgressStartsAtZeroRisesEveryTenthAndEndsAtOneEvenAfterADelay) {
  Make(2.0f, 1.0f);
  timer->StartTimer();
  world.RunFor(0.95);
  ASSERT_FALSE(progress.empty());
  for (float p : progress) EXPECT_EQ(p, 0.0f) << "nothing has run yet: no progress from a stale start";
  world.RunFor(2.2);
  EXPECT_EQ(progress.back(), 1.0f);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_GT(progress.size(), 25u);
  EXPECT_FLOAT_EQ(timer->GetProgress(), 1.0f);
}

// The first run is over when the second begins, and losing calibration keeps the second from
// counting down. If progress were worked out from the old start time, it would read as finished
// here and not as zero.
TEST_F(TimerTest, ASecondRunDoesNotReadTheFirstRunsStartTime) {
  Make(2.0f);
  timer->StartTimer();
  world.RunFor(2.5);
  ar->calibrated = false;  // the second run waits before its countdown
  timer->StartTimer();
  world.RunFor(0.5);
  EXPECT_EQ(timer->GetProgress(), 0.0f);
}

// The stop comes 0.5 s into the countdown, after the 1 s delay. A reset then behaves differently
// from a stop followed by a start: it raises no stopped event, and started follows within 0.05 s
// because the delay is not served again. The full 3 s are counted afresh, as the last run shows.
TEST_F(TimerTest, StopReportsZeroAndStoppedResetRestartsWithoutStopped) {
  Make(3.0f, 1.0f);
  timer->StartTimer();
  world.RunFor(1.5);
  timer->StopTimer();
  EXPECT_EQ(progress.back(), 0.0f);
  EXPECT_EQ(timer->currentTime(), 0.0f);
  EXPECT_EQ(events, (Events{"started", "stopped"}));
  timer->ResetPrefab();
  world.RunFor(0.05);
  EXPECT_EQ(events, (Events{"started", "stopped", "started"})) << "the delay served once";
  world.RunFor(3.0);
  EXPECT_EQ(events.back(), "ended");
}

// The duration is drawn when the timer starts, so the seed is set before that and timeInSecounds
// can be read right after it, replacing the 1.0 given to Make. At most 3 s are drawn, so 3.5 s is
// long enough for any result. An update rate of zero must not stall the timer or its progress.
TEST_F(TimerTest, ARandomDurationWithReversedBoundsAndZeroRateStaysInRange) {
  Make(1.0f);
  timer->randomTimer = true;
  timer->randomRange = {3.0f, 2.0f};
  timer->updateRate = 0.0f;
  timer->SeedRandom(7);
  timer->StartTimer();
  EXPECT_GE(timer->timeInSecounds, 2.0f);
  EXPECT_LE(timer->timeInSecounds, 3.0f);
  world.RunFor(3.5);
  EXPECT_EQ(events.back(), "ended");
  EXPECT_EQ(progress.back(), 1.0f);
}

class MotionTest : public KitTest {};

// A single move on the clock: where the node is at a few moments.
TEST_F(MotionTest, MovesTurnAndSpinTakeTheirDurationsOnTheClock) {
  // Covers a timed move, a turn without a speed and a steady spin in one go. The turner's final
  // heading of 180 builds on the 90 degrees left by the turn before it.
  ContentMoveBehaviour* mover = nullptr;
  ContentRotateBehaviour* turner = nullptr;
  world.Build([&] {
    Engine::Node* node = world.CreateNode("Mover");
    // Starts at three times the size so the test can see that the move also brings the scale to 1.
    node->SetLocalScale(glm::vec3(3.0f));
    mover = node->AddComponent<ContentMoveBehaviour>();
    mover->moveDuration = 2.0f;
    mover->targetPositionOffset = {1, 0, 0};
    turner = world.CreateNode("Turner")->AddComponent<ContentRotateBehaviour>();
  });
  Record(mover->onStartMoving, events, "start");
  Record(mover->onTargetReached, events, "reached");
  mover->MoveToPosition({0, 0, 10}, {0, 90, 0});
  struct At {
    double after;
    glm::vec3 position;
  };
  // Linear: halfway at 1 s; offset (1,0,0) turned 90 degrees about y is (0,0,-1), subtracted.
  const At at[] = {{1.0, {0, 0, 5.5}}, {1.0, {0, 0, 11}}};
  for (const At& a : at) {
    // Each time is added to the one before, so the rows look at the node 1 s and 2 s after the
    // start, the second being the end of moveDuration.
    world.RunFor(a.after);
    EXPECT_NEAR(glm::length(mover->GetNode().Position() - a.position), 0.0f, 0.05f);
  }
  EXPECT_EQ(events, (Events{"start", "reached"}));
  EXPECT_NEAR(mover->GetNode().LocalScale().x, 1.0f, 1e-4f);
  EXPECT_NEAR(mover->GetNode().EulerAngles().y, 90.0f, 0.1f);

  turner->rotationSpeed = 0.0f;  // a turn of no length lands at once
  Record(turner->onTargetRotationReached, events, "turned");
  // Facing a point on +x from the origin is a heading of 90 degrees about y, measured from the +z
  // forward direction.
  turner->RotateTo(glm::vec3(5, 0, 0));
  world.StepFrames(2);
  EXPECT_EQ(events.back(), "turned");
  EXPECT_NEAR(turner->GetNode().EulerAngles().y, 90.0f, 0.1f);

  turner->rotationAxis = {0, 1, 0};
  turner->rotationSpeed = 45.0f;
  turner->StartRotation();
  // 45 degrees a second for 2 s adds 90 to the heading of 90 reached above.
  world.RunFor(2.0);
  EXPECT_NEAR(turner->GetNode().EulerAngles().y, 180.0f, 1.0f);
}

// A looping move has no arrival, so its tween would go on for as long as the world does.
// Destroying the node has to end it; a tween left behind would go on writing to a node that no
// longer exists.
TEST_F(MotionTest, ALoopingMoveNeverArrivesAndItsTweensDieWithTheNode) {
  ContentMoveBehaviour* mover = nullptr;
  world.Build([&] {
    mover = world.CreateNode("Mover")->AddComponent<ContentMoveBehaviour>();
    mover->loopMovement = true;
  });
  Record(mover->onTargetReached, events, "reached");
  mover->MoveToPosition({0, 0, 4}, {0, 0, 0});
  world.RunFor(5.0);
  EXPECT_TRUE(events.empty());
  EXPECT_GT(world.Tweens().ActiveCount(), 0u);
  world.DestroyImmediate(&mover->GetNode());
  world.StepFrames(2);
  EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
}

// Four movers stand 10 units apart, and the camera waits at 100 so that none is triggered during
// setup. The reset comes after the master has connected. If it connected its handlers a second
// time, one approach would count as two of four and report 0.5 in place of 0.25.
TEST_F(MotionTest, TheMasterMovesEachMoverOnceAndAResetDoesNotDoubleItsHandlers) {
  Engine::Node* root = nullptr;
  std::vector<ContentTriggeredByDistance*> triggers;
  ContentMovementMasterController* master = nullptr;
  camera->SetPosition({100, 0, 0});
  world.Build([&] {
    root = world.CreateNode("001");
    for (int i = 0; i < 4; ++i) {
      Engine::Node* n = world.CreateNode("M" + std::to_string(i), root);
      n->SetPosition({static_cast<float>(i) * 10.0f, 0, 0});
      n->AddComponent<ContentMoveBehaviour>();
      triggers.push_back(n->AddComponent<ContentTriggeredByDistance>());
    }
    master = world.CreateNode("Master", root)->AddComponent<ContentMovementMasterController>();
  });
  // The master works on the current scene's root, so this is set before the run after which the
  // connection is asserted.
  ARScene::ARSceneManager::Instance()->currentARSceneGO = root->Weak();
  // Another name for the fixture's progress list, used because these values are shares of the
  // finished movers.
  std::vector<float>& shares = progress;
  int all = 0;
  (void)master->onContentProgressChanged.Subscribe([&](float p) { shares.push_back(p); });
  (void)master->onAllMoved.Subscribe([&](float) { ++all; });
  world.RunFor(0.6);
  ASSERT_TRUE(master->IsConnected());
  master->ResetPrefab();
  world.RunFor(0.6);
  camera->SetPosition({0, 0, 0});
  world.RunFor(1.1);
  // The two zeros come before any approach, and 0.25 is one of four.
  EXPECT_EQ(shares, (std::vector<float>{0.0f, 0.0f, 0.25f})) << "one move for one approach";
  // Visits the remaining movers one at a time, waiting long enough at each for its distance check.
  // The share ends at 4 / 4 = 1, and the event for all of them must have come once.
  for (int i = 1; i < 4; ++i) {
    camera->SetPosition({i * 10.0f, 0, 0});
    world.RunFor(1.1);
  }
  EXPECT_EQ(shares.back(), 1.0f);
  EXPECT_EQ(all, 1);
  EXPECT_EQ(master->executedContent, 4);
}


// Stands in for a button's selected look. It holds just the last state it was told, so a test can
// read what the quiz displays separately from what the quiz believes.
struct ShownSelection : Engine::Component, IContentSwitch {
  bool on = false;
  void SwitchOn() override { on = true; }
  void SwitchOff() override { on = false; }
};

class QuizTest : public KitTest {
 protected:
  ContentQuiz* quiz = nullptr;
  Engine::Button* submit = nullptr;

  // The answer button is an inactive template that the quiz copies into the container, one for
  // each entry of _answerList. A and B are right and C is wrong. The frame afterwards lets the
  // quiz create its buttons before a test looks at them.
  void Make(bool multiple) {
    world.Build([&] {
      Engine::Node* node = world.CreateNode("Quiz");
      Engine::Node* prefab = world.CreateNode("AnswerButton", node);
      world.CreateNode("Label", prefab)->AddComponent<Engine::Text>();
      prefab->AddComponent<Engine::Button>();
      prefab->AddComponent<ShownSelection>();
      prefab->SetActive(false);
      quiz = node->AddComponent<ContentQuiz>();
      quiz->_answerButtonPrefab = prefab->Weak();
      quiz->_answerContainer = world.CreateNode("Answers", node)->Weak();
      submit = world.CreateNode("Submit", node)->AddComponent<Engine::Button>();
      quiz->_submitButton = submit->Weak<Engine::Button>();
      quiz->_multipleSelectableAnswers = multiple;
      quiz->_answerList = {{"Quiz.A", true}, {"Quiz.B", true}, {"Quiz.C", false}};
    });
    world.StepFrames(1);
    (void)quiz->OnCorrectAnswer.Subscribe([&](bool v) { events.push_back(v ? "correct true" : "correct false"); });
    (void)quiz->OnWrongAnswer.Subscribe([&](bool v) { events.push_back(v ? "wrong true" : "wrong false"); });
  }
  // Children stand in the order of the answer list, so the child index is the answer index.
  bool Shown(int i) { return quiz->_answerContainer.Get()->Child(i)->GetComponent<ShownSelection>()->on; }
};

// The five clicks give three verdicts. Selecting 0 is judged correct, clicking it again deselects
// it without a verdict, and selecting it once more is judged again. Then 2 is judged wrong, and 7
// lies outside the list and is ignored.
TEST_F(QuizTest, SingleChoiceJudgesEveryClickAndKeepsEarlierSelections) {
  Make(false);
  ASSERT_EQ(quiz->_answerContainer.Get()->ChildCount(), 3u);
  EXPECT_FALSE(submit->GetNode().ActiveSelf());
  EXPECT_EQ(quiz->_answerContainer.Get()->Child(0)->GetComponentInChildren<Engine::Text>()->GetText(), "")
      << "no translation: empty";
  quiz->OnAnswerButtonClicked(0);
  EXPECT_TRUE(Shown(0));
  quiz->OnAnswerButtonClicked(0);
  EXPECT_FALSE(Shown(0));
  quiz->OnAnswerButtonClicked(0);
  quiz->OnAnswerButtonClicked(2);
  quiz->OnAnswerButtonClicked(7);
  EXPECT_EQ(events, (Events{"correct true", "correct true", "wrong false"}));
  quiz->ResetQuiz();
  EXPECT_FALSE(Shown(0));
  EXPECT_TRUE(quiz->SelectedAnswers().empty());
}

// Submitting with nothing selected raises no event, even when called directly past the disabled
// button. Selecting A alone passes although B is right as well, so a part of the right answers is
// enough. With C added, the second submission is judged wrong.
TEST_F(QuizTest, MultipleChoiceSubmitsWithTheButtonOnlyWhenSomethingIsSelected) {
  Make(true);
  EXPECT_FALSE(submit->Interactable());
  quiz->SubmitAnswer();
  EXPECT_TRUE(events.empty());
  quiz->OnAnswerButtonClicked(0);
  EXPECT_TRUE(submit->Interactable());
  submit->Press();
  quiz->OnAnswerButtonClicked(2);
  submit->Press();
  EXPECT_EQ(events, (Events{"correct true", "wrong false"}));
}


// Logs each toast and numbers them t1, t2 and so on. The id is handed back inside the call.
// Nothing here expires a toast or reports its end, so a trigger that stops being visible after its
// timeout has worked that out by itself.
struct Toasts : Engine::Component, General::IToastService {
  std::vector<std::string>* log = nullptr;
  int next = 0;
  void ShowTerm(const General::ToastTermRequest& r, std::function<void(const std::string&)> onShown) override {
    const std::string id = "t" + std::to_string(++next);
    log->push_back("show " + r.term + " " + std::to_string(static_cast<int>(r.timeoutSeconds)) + " s as " + id);
    onShown(id);
  }
  void RemoveToast(const std::string& id, bool) override { log->push_back("remove " + id); }
};

class NotificationTest : public KitTest {
 protected:
  ContentNotificationTrigger* note = nullptr;
  // The scene is hidden before the trigger exists, so showing on start cannot begin until a test
  // makes the scene visible. The toast service is registered before the trigger is created, so it
  // is there to be found.
  void SetUp() override {
    KitTest::SetUp();
    SetVisible(false);
    world.Build([&] {
      auto* toasts = world.CreateNode("Toasts")->AddComponent<Toasts>();
      toasts->log = &events;
      General::IToastService::Register(world, toasts->Weak<General::IToastService>());
      note = world.CreateNode("Note")->AddComponent<ContentNotificationTrigger>();
      note->notificationTerm = "Station.Hint";
      note->showOnStart = true;
      note->startWithDelay = 2.0f;
      note->timeout = 5.0f;
    });
  }
};

// With a delay of 2 s nothing is shown at 1.9 s and the toast is up at 2.1 s. Its 5 s are over by
// 7.1 s. Leaving the scene still asks for t1 to be removed, and does so at once, with no frame run
// in between.
TEST_F(NotificationTest, ShowsAfterItsDelayOnceTheSceneIsVisibleAndGoesWhenItIsLeft) {
  SetVisible(true);
  world.RunFor(1.9);
  EXPECT_TRUE(events.empty());
  world.RunFor(0.2);
  EXPECT_EQ(events, (Events{"show Station.Hint 5 s as t1"}));
  EXPECT_TRUE(note->IsVisible());
  world.RunFor(5.0);
  EXPECT_FALSE(note->IsVisible()) << "the toast timed out";
  SetVisible(false);
  EXPECT_EQ(events.back(), "remove t1");
}

// The scene stays hidden here, so the toasts come from the direct calls and not from showing on
// start. Six seconds pass the 5 s timeout, so the second call is refused because of the once rule
// and not because a toast is still up. Switching the component off and on lifts that rule.
TEST_F(NotificationTest, OnlyOnceShowsNothingMoreUntilDisabledAndEnabled) {
  note->showOnlyOnce = true;
  note->ShowInfoOverlay();
  world.RunFor(6.0);
  note->ShowInfoOverlay();
  EXPECT_EQ(events.size(), 1u);
  note->SetEnabled(false);
  note->SetEnabled(true);
  note->ShowInfoOverlay();
  EXPECT_EQ(events.back(), "show Station.Hint 5 s as t2");
}

// The node is inactive while the component is added, so both subscriptions are in place before it
// is first enabled. Enabling and disabling each report "exit false", with the scene's activation
// between them.
TEST_F(KitTest, TheAppStateSwitchReportsLeavingEditModeWhenEnabledAndDisabled) {
  ContentAppStateSwitch* state = nullptr;
  world.Build([&] {
    Engine::Node* node = world.CreateNode("State");
    node->SetActive(false);
    state = node->AddComponent<ContentAppStateSwitch>();
  });
  (void)state->onExitEditMode.Subscribe([&](bool v) { events.push_back(v ? "exit true" : "exit false"); });
  (void)state->onSceneActivated.Subscribe([&](bool v) { events.push_back(v ? "shown true" : "shown false"); });
  state->GetNode().SetActive(true);
  state->OnSceneActivated();
  state->GetNode().SetActive(false);
  EXPECT_EQ(events, (Events{"exit false", "shown true", "exit false"}));
}


// The target moves into view at 0.5 s, but the next check is due at about 1 s, so nothing has come
// at 0.9 s and one look at 1.1 s. Three more seconds of looking add no event. Behind the camera it
// is out of view, and the next check raises the single away.
TEST_F(KitTest, ALookRaisesOnceAtItsCheckIntervalAndLookingAwayOnce) {
  ContentTriggeredByLookingAt* look = nullptr;
  Engine::Node* target = nullptr;
  world.Build([&] {
    target = world.CreateNode("Target");
    target->SetPosition({5, 0, 0});  // 90 degrees off the camera's forward (+z)
    look = target->AddComponent<ContentTriggeredByLookingAt>();
  });
  Record(look->onLookAtPrefab, events, "look");
  Record(look->onLookAway, events, "away");
  world.RunFor(0.5);
  target->SetPosition({1, 0, 5});  // about 11 degrees off
  world.RunFor(0.4);
  EXPECT_TRUE(events.empty()) << "checked once a second";
  world.RunFor(0.2);
  world.RunFor(3.0);
  EXPECT_EQ(events, (Events{"look"}));
  target->SetPosition({0, 0, -5});
  world.RunFor(1.0);
  EXPECT_EQ(events, (Events{"look", "away"}));
  // A vector without length has no direction; the result must be 0 and not the NaN that dividing
  // by its length would give.
  EXPECT_FLOAT_EQ(ContentTriggeredByLookingAt::AngleBetween({0, 0, 1}, {0, 0, 0}), 0.0f);
}

// The visitor begins 5 units away, spends three frames at the volume's centre and leaves again.
// Enter and exit have to come once each, while the number of stays depends on how the physics
// steps fall on the frames, so just a minimum is checked.
TEST_F(KitTest, APhysicsVolumeReportsEnterStayAndExit) {
  ContentTriggeredByTrigger* volume = nullptr;
  Engine::Node* visitor = nullptr;
  world.Build([&] {
    Engine::Node* node = world.CreateNode("Volume");
    node->AddComponent<Engine::BoxCollider>()->isTrigger = true;
    volume = node->AddComponent<ContentTriggeredByTrigger>();
    visitor = world.CreateNode("Visitor");
    visitor->SetPosition({5, 0, 0});
    visitor->AddComponent<Engine::BoxCollider>();
  });
  Record(volume->onEnterTrigger, events, "enter");
  Record(volume->onExitTrigger, events, "exit");
  int stays = 0;
  (void)volume->onStayInTrigger.Subscribe([&](bool) { ++stays; });
  world.StepFrames(2);
  visitor->SetPosition({0, 0, 0});
  world.StepFrames(3);
  visitor->SetPosition({5, 0, 0});
  world.StepFrames(2);
  EXPECT_EQ(events, (Events{"enter", "exit"}));
  EXPECT_GE(stays, 1);
}


class FaderTest : public KitTest {
 protected:
  ContentMaterialColorFader* fader = nullptr;
  Engine::Renderer* renderer = nullptr;
  Engine::Node* root = nullptr;

  // The fader sits on its own node, apart from the root it switches off, so it can still act after
  // the fade and undo it in a reset. That node is inactive until the fields are filled in, so
  // enabling already sees the final renderer, color and duration.
  void SetUp() override {
    KitTest::SetUp();
    world.Build([&] {
      root = world.CreateNode("Faded");
      renderer = root->AddComponent<Engine::MeshRenderer>();
      renderer->SetSharedMaterial(std::make_shared<Engine::Material>("m"));
      Engine::Node* node = world.CreateNode("Fader");
      node->SetActive(false);
      fader = node->AddComponent<ContentMaterialColorFader>();
      fader->objectRenderer = {renderer->Weak<Engine::Renderer>()};
      fader->targetColor = {1, 1, 1, 0};
      fader->duration = 2.0f;
      fader->disableNodeAfterFading = true;
      fader->rootNode = root->Weak();
      node->SetActive(true);
    });
  }
  // Reads the renderer's own material and not the shared one set above, as that is where the fade
  // is expected to show.
  float Alpha() { return renderer->OwnMaterial()->GetColor("_BaseColor").a; }
};

// The times add up to 0.9, 1.9 and 3.1 s. The first is still inside the 1 s delay, the second is
// 0.9 s into the 2 s fade, and the third is past the end at 3 s. The root has to stay on during
// the fade and go off just after it, or the fade could not be seen.
TEST_F(FaderTest, FadesOverItsDurationThenSwitchesTheRootOffAndResetBringsBoth) {
  fader->startDelayed = 1.0f;
  fader->StartFading();
  struct At {
    double after;
    bool fading;  // alpha strictly between 0 and 1
    float alpha;  // when not fading
    bool rootOn;
  };
  const At table[] = {{0.9, false, 1.0f, true}, {1.0, true, 0, true}, {1.2, false, 0.0f, false}};
  for (const At& a : table) {
    world.RunFor(a.after);
    SCOPED_TRACE(a.after);
    if (a.fading) {
      EXPECT_GT(Alpha(), 0.0f);
      EXPECT_LT(Alpha(), 1.0f);
    } else {
      EXPECT_NEAR(Alpha(), a.alpha, 1e-4f);
    }
    EXPECT_EQ(root->ActiveSelf(), a.rootOn);
  }
  // Takes effect at once: color and root are checked without running another frame.
  fader->ResetPrefab();
  EXPECT_FLOAT_EQ(Alpha(), 1.0f);
  EXPECT_TRUE(root->ActiveSelf());
}

// Destroys the fader and not the faded object, so the alpha can still be read afterwards. It must
// stay where it was half a second into the fade, although the remaining time is run in full.
TEST_F(FaderTest, ItsFadesDieWithIt) {
  fader->StartPrefab();
  world.RunFor(0.5);
  const float halfway = Alpha();
  EXPECT_GT(world.Tweens().ActiveCount(), 0u);
  world.DestroyImmediate(&fader->GetNode());
  world.RunFor(2.0);
  EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
  EXPECT_FLOAT_EQ(Alpha(), halfway);
  EXPECT_TRUE(root->ActiveSelf()) << "its switch-off went with it";
}


// Where a tap sends the mover, and how long it takes at each speed.
TEST_F(MotionTest, TapToMoveTakesDistanceOverSpeedAndArrivesAtOnceWithoutASpeed) {
  // The mover starts at the origin and the wall is 4 units ahead, so a speed of 2 takes 2 s and a
  // speed of 4 takes 1 s. Speeds of zero or less cannot give a duration and must land the mover at
  // once. The wall is 0.001 thick, so its front face lies within the 0.01 allowed around z = 4.
  struct Case {
    float speed;
    double seconds;  // to arrive
  };
  const Case cases[] = {{2.0f, 2.0}, {4.0f, 1.0}, {0.0f, 0.0}, {-1.0f, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ContentTapToMove* tap = nullptr;
    ContentMoveBehaviour* mover = nullptr;
    world.Build([&] {
      Engine::Node* wall = world.CreateNode("Wall");
      wall->SetPosition({0, 0, 4});
      wall->AddComponent<Engine::BoxCollider>()->size = glm::vec3(4, 4, 0.001f);
      mover = world.CreateNode("Mover")->AddComponent<ContentMoveBehaviour>();
      tap = wall->AddComponent<ContentTapToMove>();
      tap->moveBehaviour = mover->Weak<ContentMoveBehaviour>();
      tap->moveSpeed = c.speed;
    });
    std::vector<glm::vec3> started;
    (void)tap->onMovementStarted.Subscribe([&](glm::vec3 p) { started.push_back(p); });
    Engine::Camera* cam = camera->GetComponent<Engine::Camera>();
    // Projects the wall's centre to the screen, so the tap hits whatever size the screen has.
    tap->Tap(glm::vec2(cam->WorldToScreenPoint({0, 0, 4})));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NEAR(started[0].z, 4.0f, 0.01f);
    if (c.seconds > 0) {
      // Looks 0.1 s before the arrival: at a speed of 2 the mover is near 3.8, so an arrival that
      // came too early would fail here.
      world.RunFor(c.seconds - 0.1);
      EXPECT_LT(mover->GetNode().Position().z, 3.9f);
    }
    world.RunFor(0.2);
    EXPECT_NEAR(mover->GetNode().Position().z, 4.0f, 0.01f);
    tap->Tap(glm::vec2(1, 1));  // a corner: misses the wall
    EXPECT_EQ(started.size(), 1u);
    // Both nodes go before the next case; a wall left standing would be in the way of the next
    // tap.
    world.DestroyImmediate(&tap->GetNode());
    world.DestroyImmediate(&mover->GetNode());
  }
}


// How long one shake lasts and how many moves it makes: duration x steps
// moves, duration / steps apart, so duration squared in all.
TEST_F(KitTest, AShakeLastsItsDurationSquaredAndNoStepsMeansNoMoves) {
  struct Case {
    float duration;
    float steps;
    std::size_t moves;
    double lasts;
  };
  // Two seconds at 30 steps make 60 moves, each 2 / 30 s apart, which is 4 s in all. Zero or
  // negative steps and a zero duration must give no moves and end at once, without dividing by
  // zero.
  const Case cases[] = {{1, 30, 30, 1.0}, {2, 30, 60, 4.0}, {1, 0, 0, 0.0}, {1, -5, 0, 0.0}, {0, 30, 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duration << " s, " << c.steps << " steps");
    ContentUIShake* shake = nullptr;
    Engine::RectTransform* rect = nullptr;
    world.Build([&] {
      Engine::Node* node = world.CreateNode("Card");
      // Inactive until duration and steps are set, since the number of moves is already checked
      // before the shake is started.
      node->SetActive(false);
      rect = node->AddComponent<Engine::RectTransform>();
      rect->SetAnchoredPosition({5, 5});
      shake = node->AddComponent<ContentUIShake>();
      shake->duration = c.duration;
      shake->steps = c.steps;
      shake->rectTransform = rect->Weak<Engine::RectTransform>();
      node->SetActive(true);
    });
    EXPECT_EQ(shake->OffsetCount(), c.moves);
    shake->StartShaking();
    // Fine frames: each step's wait ends on a frame.
    constexpr double kFine = 1.0 / 240;
    // Looks 0.1 s before the end, where the card has to be away from its place, and then 0.15 s
    // after it, where it has to be back at exactly (5, 5). A small leftover would add up over
    // repeated shakes.
    if (c.lasts > 0) {
      world.RunFor(c.lasts - 0.1, kFine);
      EXPECT_TRUE(shake->IsPlaying());
      EXPECT_NE(rect->AnchoredPosition(), glm::vec2(5, 5));
    }
    world.RunFor(0.25, kFine);
    EXPECT_FALSE(shake->IsPlaying());
    EXPECT_EQ(rect->AnchoredPosition(), glm::vec2(5, 5));
    world.DestroyImmediate(&shake->GetNode());
  }
}

class StoredValuesTest : public KitTest {};

// Checks the events and the separation from the app's own keys together. Increasing a missing
// value creates it as 1. Setting reports created with 4, and increasing an existing value reports
// both created and found with 5. Decreasing a missing float gives -1. The empty name and the 200
// character name are refused without an event.
TEST_F(StoredValuesTest, CountingCreatesAndReportsAndDeleteAllKeepsTheAppsOwnKeys) {
  auto& prefs = world.Prefs();
  prefs.SetString(std::string(Location::ContentManager::kVisitedListKeyPrefix) + "1", "001;002");
  prefs.SetInt("camOnboardingShown", 1);
  prefs.SetInt("visits", 9);  // an app key of the same name as content's
  ContentPlayerPrefsManager* store = nullptr;
  world.Build([&] { store = world.CreateNode("Store")->AddComponent<ContentPlayerPrefsManager>(); });
  (void)store->onIntPrefCreated.Subscribe([&](int v) { events.push_back("created " + std::to_string(v)); });
  (void)store->onIntPrefFound.Subscribe([&](int v) { events.push_back("found " + std::to_string(v)); });
  (void)store->onFloatPrefCreated.Subscribe([&](float v) { events.push_back("float " + std::to_string(int(v))); });
  store->GetInt("visits");
  EXPECT_TRUE(events.empty()) << "content cannot read the app's keys";
  store->IncreaseIntPrefByOne("visits");
  store->SetInt("visits", 4);
  store->IncreaseIntPrefByOne("visits");
  store->DecreaseFloatPrefByOne("score");
  store->SetInt("", 3);
  store->SetInt(std::string(200, 'k'), 3);
  EXPECT_EQ(events, (Events{"created 1", "created 4", "created 5", "found 5", "float -1"}));
  EXPECT_EQ(prefs.GetInt("visits"), 9);
  store->DeleteAllPref();
  // StoredKey turns a content name into the key really used. That is how content's "visits" can be
  // deleted here while the app's plain "visits" still holds 9.
  EXPECT_FALSE(prefs.HasKey(ContentPlayerPrefsManager::StoredKey("visits")));
  EXPECT_FALSE(prefs.HasKey(ContentPlayerPrefsManager::StoredKey("score")));
  EXPECT_EQ(prefs.GetString(std::string(Location::ContentManager::kVisitedListKeyPrefix) + "1"), "001;002");
  EXPECT_EQ(prefs.GetInt("camOnboardingShown"), 1);
  EXPECT_EQ(prefs.GetInt("visits"), 9);
}

// Bounds are cut to whole numbers, put in order, and the upper one is left out: 1.9 to 4.2 becomes
// 1 to 4 and gives 1, 2 or 3, and 4 to 1 gives the same. Equal bounds leave an empty range, for
// which the bound itself is returned.
TEST_F(StoredValuesTest, RandomIntegersStayInTheHalfOpenRangeWhicheverWayRound) {
  ContentGetRandomNumber* dice = nullptr;
  world.Build([&] { dice = world.CreateNode("Dice")->AddComponent<ContentGetRandomNumber>(); });
  dice->SeedRandom(3);
  static std::vector<int> seen;
  // The list is static and keeps its contents when the test is repeated in one process, so it is
  // emptied first.
  seen.clear();
  (void)dice->onRandomInt.Subscribe([&](int v) { seen.push_back(v); });
  const glm::vec2 ranges[] = {{1.9f, 4.2f}, {4.0f, 1.0f}, {2.0f, 2.0f}};
  for (glm::vec2 r : ranges) {
    dice->randomRange = r;
    for (int i = 0; i < 50; ++i) dice->GetRandomInt();
  }
  for (int v : seen) {
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 3);
  }
  // The range from 2 to 2 is drawn last, so the final value has to be 2.
  EXPECT_EQ(seen.back(), 2);
}

}  // namespace
}  // namespace Mirvel::Content
