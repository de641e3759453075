/*
 * Runs the onboarding flow against a simulated device and checks when it opens, which permission
 * it asks for next and when it reports that it is finished. Time moves only when a test steps the
 * world, so the delays can be checked to within a few frames. The rig collects graph states,
 * journal entries and finish times, and the tests compare these lists in order. Settings,
 * preferences and permissions that affect start-up must be set before Build. The flow has two
 * forms, a walk through permission steps and a set of swiped pages, and the fixtures below choose
 * between them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/AppStatus.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "screens/AndroidNativeVolume.h"
#include "screens/OnboardingTestRig.h"

namespace Mirvel::Screens::Testing {
namespace {

using AppUIState = General::AppStatus::AppUIState;
using Choice = SimulatedPermissions::Choice;
using State = SimulatedPermissions::State;
// Start-up delays are compared with a tolerance of two of these frames, about 33 ms, because an
// event can only happen on a frame.
constexpr double kFrame = 1.0 / 60.0;
// Zero under this key means the flow was finished. An absent entry and the value 1 both make it
// open again.
const char* kShowStart = General::AppStatus::showStartOnboardingKey;

// ---------------------------------------------------------------- start-up rule

TEST(OnboardingStartUp, OffAtStartAsksLocationMicrophoneAlbumInOrderAndFinishesOneSecondLater) {
  OnboardingRig rig;
  rig.settings->showOnboardingAtStart = false;
  // The device answers each dialog with Allow by itself, so the permissions are worked through
  // without any input from the test.
  rig.device.defaultChoice = Choice::Allow;
  rig.Build();
  rig.world.RunFor(0.95);
  EXPECT_TRUE(rig.finishedAt.empty());
  rig.world.RunFor(0.2);
  ASSERT_EQ(rig.finishedAt.size(), 1u);
  EXPECT_NEAR(rig.finishedAt[0], 1.0, 2 * kFrame);
  // The album counts as one permission but takes two dialogs, writing before reading. The camera
  // is not asked for here.
  EXPECT_EQ(rig.device.DialogsShown(),
            (std::vector<std::string>{std::string(Platform::Permissions::kFineLocation),
                                      std::string(Platform::Permissions::kRecordAudio),
                                      std::string(SimulatedPermissions::kGalleryWrite),
                                      std::string(SimulatedPermissions::kGalleryRead)}));
  EXPECT_FALSE(rig.controller->IsVisible());
  EXPECT_FALSE(rig.runner->IsRunning());
}

// Half volume still counts as too quiet: 8 of 16 opens the flow and 9 of 16 does not. A missing
// camera matters only in permission mode, and there it is enough by itself.
TEST(OnboardingStartUp, ShowsWhenAnyReasonHoldsElseFinishesHalfASecondLater) {
  struct Case {
    const char* name;
    bool permissionMode;
    bool everyTime;
    std::optional<int> showStart;  // none: absent
    int volume;                    // of 16
    bool cameraGranted;
    bool shown;
  };
  const Case cases[] = {
      {"finished, loud", false, false, 0, 9, true, false},
      {"volume exactly half", false, false, 0, 8, true, true},
      {"volume silent", false, false, 0, 0, true, true},
      {"never finished (absent)", false, false, std::nullopt, 12, true, true},
      {"not finished (1)", false, false, 1, 12, true, true},
      {"every time", false, true, 0, 12, true, true},
      {"permission mode, all granted", true, false, 0, 12, true, false},
      {"permission mode, camera missing", true, false, 0, 12, false, true},
      {"swipe mode ignores the camera", false, false, 0, 12, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnboardingRig rig;
    rig.settings->permissionBasedOnboarding = c.permissionMode;
    rig.settings->showOnboardingEveryTime = c.everyTime;
    if (c.showStart) rig.world.Prefs().SetInt(kShowStart, *c.showStart);
    rig.SetVolume(c.volume, 16);
    // Granting everything and then taking back the camera leaves the camera as the only permission
    // that can be missing.
    rig.GrantAll();
    if (!c.cameraGranted) rig.Set(Permission::Camera, State::NotAsked);
    rig.Build();
    rig.world.StepFrames(1);
    // The two forms show themselves differently: the swiped pages make the controller visible,
    // while the permission walk sets a preference to 1. Either one counts as opened.
    const bool opened = rig.controller->IsVisible() || rig.Pref(OnboardingController::kOnlyPermissionsKey) == 1;
    EXPECT_EQ(opened, c.shown);
    // Three seconds are far longer than the half second after which an unopened flow finishes, so
    // an empty list means that it is really waiting for the user.
    rig.world.RunFor(3.0);
    if (c.shown) {
      EXPECT_TRUE(rig.finishedAt.empty());
    } else {
      ASSERT_EQ(rig.finishedAt.size(), 1u);
      EXPECT_NEAR(rig.finishedAt[0], 0.5, 2 * kFrame);
    }
  }
}

TEST(OnboardingStartUp, PermissionModeWithEverythingGrantedButShownEveryTimeOpensAtComplete) {
  OnboardingRig rig;
  rig.settings->permissionBasedOnboarding = true;
  rig.settings->showOnboardingEveryTime = true;
  // With the welcome already seen, the graph skips those pages and goes from the permissions'
  // start straight to the complete step.
  rig.world.Prefs().SetInt(OnboardingEventsHandler::kWelcomeSeenKey, 1);
  rig.GrantAll();
  rig.Build();
  rig.world.StepFrames(1);
  EXPECT_EQ(rig.controller->CurrentOnboardingState(), OnboardingState::Complete);
  EXPECT_TRUE(rig.background->ActiveSelf());
  EXPECT_FALSE(rig.runner->IsRunning()) << "the graph starts 2 s later";
  rig.world.RunFor(2.1);
  EXPECT_EQ(rig.states, (std::vector<std::string>{"Idle", "Permissions.Start", "Complete.Preparation", "Complete.Page"}));
  EXPECT_EQ(rig.UIState(), AppUIState::onboarding);
}

// The step index is divided by the highest step: 8 of 16 gives 0.5, and 40 of 16 is limited to 1.
// A highest step of zero gives 1 and so avoids the division. Setting cuts the result: 0.5 * 15 =
// 7.5 becomes 7, and 0.99 * 15 = 14.85 becomes 14, so a volume read back can be lower than the one
// set.
TEST(OnboardingStartUp, DeviceVolumeIsAFractionOfTheHighestStep) {
  Platform::Device::SimulatedDevice device;
  device.musicVolumeMaxIndex = 16;
  device.musicVolumeIndex = 8;
  EXPECT_FLOAT_EQ(AndroidNativeVolume::GetSystemVolume(device), 0.5f);
  device.musicVolumeIndex = 40;
  EXPECT_FLOAT_EQ(AndroidNativeVolume::GetSystemVolume(device), 1.0f);
  device.musicVolumeMaxIndex = 0;
  EXPECT_FLOAT_EQ(AndroidNativeVolume::GetSystemVolume(device), 1.0f) << "no steps: nothing to turn up";
  device.musicVolumeMaxIndex = 15;
  AndroidNativeVolume::SetSystemVolume(device, 0.5f);
  EXPECT_EQ(device.musicVolumeIndex, 7) << "a step index is cut toward zero";
  AndroidNativeVolume::SetSystemVolume(device, 0.99f);
  EXPECT_EQ(device.musicVolumeIndex, 14);
}

// ---------------------------------------------------------------- the permission walk

class OnboardingPermissionWalk : public ::testing::Test, protected OnboardingRig {
 protected:
  void SetUp() override {
    settings->permissionBasedOnboarding = true;
    Build();
    world.StepFrames(1);
  }
  const std::string& Now() { return runner->CurrentState(); }
  // The two frames let the answer reach the controller before a test looks at the state. A failed
  // ASSERT here leaves only this helper; the test itself goes on.
  void Answer(Choice choice) {
    ASSERT_TRUE(device.AnswerDialog(choice));
    world.StepFrames(2);
  }
};

TEST_F(OnboardingPermissionWalk, AllowDenyThenSettingsAndSkipEndInTheFinishedMessage) {
  EXPECT_EQ(controller->CurrentOnboardingState(), OnboardingState::FineLocation);
  // The graph starts 2 s after the flow opens, so before this line there is no page to click on.
  world.RunFor(2.05);
  EXPECT_EQ(Now(), "Welcome.Intro");
  EXPECT_EQ(UIState(), AppUIState::onboarding);
  EXPECT_EQ(journal, Journal{"InitMap"});

  bridge->NextButtonClicked();
  bridge->NextButtonClicked();
  EXPECT_EQ(Now(), "Welcome.Volume") << "this rig has no volume page to move on by itself";
  bridge->NextButtonClicked();
  EXPECT_EQ(Now(), "Location.Prompt");
  EXPECT_EQ(device.ShowingDialog(), std::string(Platform::Permissions::kFineLocation));
  EXPECT_EQ(Pref(OnboardingEventsHandler::kWelcomeSeenKey), 1);

  // Allow: one second later the step moves on and the next missing one is asked.
  Answer(Choice::Allow);
  EXPECT_EQ(Now(), "Location.Prompt");
  // The step moves on one second after the grant, and the two frames inside Answer also count
  // toward that second.
  world.RunFor(1.0);
  EXPECT_EQ(Now(), "Camera.Prompt");
  EXPECT_EQ(controller->CurrentOnboardingState(), OnboardingState::Camera);

  // Deny, then grant on the settings page.
  Answer(Choice::Deny);
  EXPECT_EQ(Now(), "Camera.Denied");
  // The visit is scripted before the button is pressed. It lasts 3 s and grants the camera, so
  // after 2 s the page is unchanged and after 5 s the walk has moved on.
  device.ScriptSettingsVisit({{{std::string(Platform::Permissions::kCamera), State::Granted}}, 3.0});
  bridge->OpenSettingsClicked();
  world.RunFor(2.0);
  EXPECT_EQ(Now(), "Camera.Denied") << "still on the settings page";
  world.RunFor(3.0);
  EXPECT_EQ(Now(), "Microphone.Prompt");

  // Deny, then skip the step.
  Answer(Choice::Deny);
  EXPECT_EQ(Now(), "Microphone.Denied");
  bridge->SkipButtonClicked(true);
  EXPECT_EQ(controller->PermissionsSkipped(), std::vector<OnboardingState>{OnboardingState::Microphone});
  EXPECT_EQ(Now(), "Album.Prompt");

  // Two answers are needed because the album asks for writing and reading in separate dialogs.
  Answer(Choice::Allow);  // gallery write, then read
  Answer(Choice::Allow);
  world.RunFor(1.0);
  EXPECT_EQ(Now(), "Complete.Page") << "the skipped microphone is not asked again";
  EXPECT_TRUE(finishedAt.empty());

  // The time is taken before the click because the journal reports the whole seconds since the
  // start time. That start time is 0 here, so the number equals the clock's time cut to an
  // integer.
  const double finishedTime = world.GetClock().Time();
  bridge->NextButtonClicked();
  EXPECT_FALSE(runner->IsRunning());
  EXPECT_FALSE(background->ActiveSelf());
  EXPECT_EQ(UIState(), AppUIState::map);
  EXPECT_EQ(Pref(kShowStart), 0);
  // Opened for the remaining permissions: the start time stays 0.
  EXPECT_EQ(journal, (Journal{"InitMap", "PlayIntroAudio", "StopVideoPlayer",
                              "finished " + std::to_string(static_cast<int>(finishedTime))}));
  // Pressing Next closes the flow at once, but the finish is reported half a second later, and by
  // then the onboarding node is inactive.
  world.RunFor(0.6);
  ASSERT_EQ(finishedAt.size(), 1u);
  EXPECT_NEAR(finishedAt[0], finishedTime + 0.5, 2 * kFrame);
  EXPECT_FALSE(onboarding->ActiveSelf());

  // Opening the flow anew empties the skipped list: the microphone is next.
  onboarding->SetActive(true);
  // The node has to be active again before this call. The skipped list belongs to a single run of
  // the flow, so the microphone, still not granted, becomes the first missing step.
  controller->ShowForRemainingPermissions();
  EXPECT_TRUE(controller->PermissionsSkipped().empty());
  EXPECT_EQ(controller->CurrentOnboardingState(), OnboardingState::Microphone);
}

TEST_F(OnboardingPermissionWalk, APermanentRefusalMakesThePreparationSendRestricted) {
  world.Prefs().SetInt(OnboardingEventsHandler::kWelcomeSeenKey, 1);
  Set(Permission::FineLocation, State::Granted);
  // The device state alone does not mark a refusal as permanent in this test; the stored flag
  // does. The graph then goes straight to the restricted page, and no dialog is opened that the
  // system would refuse to show.
  world.Prefs().SetInt("NeverAskAgain_Camera", 1);
  controller->ShowForRemainingPermissions();
  world.RunFor(2.1);
  EXPECT_EQ(Now(), "Camera.Restricted");
  EXPECT_FALSE(device.ShowingDialog());
}

// ---------------------------------------------------------------- steps and go-back

class OnboardingSteps : public ::testing::Test, protected OnboardingRig {
 protected:
  void SetUp() override {
    settings->permissionBasedOnboarding = true;
    settings->showOnboardingAtStart = false;  // nothing opens by itself
    Build(RecordingGraph());
    world.StepFrames(1);
    runner->SetEnabled(true);
    states.clear();
  }
};

// Location is granted, so the flow opens at the camera, the last entry in the order. One second
// after OnAllow there is no next step to take, but the event must still be sent or the graph would
// stay on its prompt.
TEST_F(OnboardingSteps, OnAllowAtTheLastElementKeepsTheStepAndStillSendsAccepted) {
  settings->onboardingScreenOrder = {OnboardingState::FineLocation, OnboardingState::Camera};
  Set(Permission::FineLocation, State::Granted);
  controller->ShowForRemainingPermissions();
  ASSERT_EQ(controller->CurrentOnboardingState(), OnboardingState::Camera);
  controller->OnAllow();
  world.RunFor(0.9);
  EXPECT_TRUE(states.empty());
  world.RunFor(0.2);
  EXPECT_EQ(controller->CurrentOnboardingState(), OnboardingState::Camera);
  EXPECT_EQ(states, std::vector<std::string>{"onPermissionAccepted"});
}

// On the first step there is nothing to go back to, so the graph is reset and the start is
// announced again while the step stays the same.
TEST_F(OnboardingSteps, GoingBackOnTheFirstStepRestartsTheGraphThenExits) {
  int started = 0;
  tokens.push_back(bridge->OnOnboardingStarted.Subscribe([&] { ++started; }));
  ASSERT_EQ(controller->CurrentOnboardingState(), OnboardingState::FineLocation);
  bridge->GoToPreviousState();
  EXPECT_EQ(states, (std::vector<std::string>{"onResetOnboarding", "exit"}));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(controller->CurrentOnboardingState(), OnboardingState::FineLocation);

  // Further along, it steps back and forwards to that step.
  states.clear();
  // With two permissions granted the flow opens at the microphone. Going back leads to the camera
  // even though it is already granted, so the way back does not skip finished steps as the way
  // forward does.
  Set(Permission::FineLocation, State::Granted);
  Set(Permission::Camera, State::Granted);
  controller->ShowForRemainingPermissions();
  ASSERT_EQ(controller->CurrentOnboardingState(), OnboardingState::Microphone);
  bridge->GoToPreviousState();
  EXPECT_EQ(controller->CurrentOnboardingState(), OnboardingState::Camera);
  EXPECT_EQ(states, (std::vector<std::string>{"onForwardToCamera", "exit"}));
}

TEST_F(OnboardingSteps, PreparationChoosesByThePermissionsState) {
  struct Case {
    const char* name;
    OnboardingState step;
    State state;
    bool neverAskAgain;
    std::string event;
  };
  const Case cases[] = {
      {"granted", OnboardingState::Camera, State::Granted, false, "onScreenSkipped"},
      {"may be asked", OnboardingState::Camera, State::Denied, false, "onScreenCompletedAndroid"},
      {"refused for good", OnboardingState::Camera, State::DeniedDontAskAgain, true, "onPermissionRestricted"},
      {"complete", OnboardingState::Complete, State::Granted, false, "onPermissionRestricted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order holds a single step, so the flow can open only there.
    settings->onboardingScreenOrder = {c.step};
    // The camera must be missing when the flow opens, or its step would be passed over. The state
    // under test is set only after the step is confirmed.
    GrantAll();
    Set(Permission::Camera, State::NotAsked);
    controller->ShowForRemainingPermissions();
    ASSERT_EQ(controller->CurrentOnboardingState(), c.step);
    Set(Permission::Camera, c.state);
    // The cases share one rig, so the flag is also written as 0; otherwise a permanent refusal
    // would carry over to the next case.
    world.Prefs().SetInt("NeverAskAgain_Camera", c.neverAskAgain ? 1 : 0);
    // Opening the flow may send events of its own, and clearing them leaves the one from
    // BeforePreparation.
    states.clear();
    bridge->BeforePreparation();
    EXPECT_EQ(states, std::vector<std::string>{c.event});
    EXPECT_TRUE(controller->PermissionsSkipped().empty()) << "an already granted step is not recorded as skipped";
  }
}

// ---------------------------------------------------------------- swipe mode

class OnboardingSwipe : public ::testing::Test, protected OnboardingRig {
 protected:
  void SetUp() override {
    Build();
    world.StepFrames(1);
  }
};

// A forced show returns to the first page at full alpha but keeps the earlier start time. An
// unforced one sets a new time, here at least 4.9 s later after 5 s have passed.
TEST_F(OnboardingSwipe, AForcedShowKeepsTheStartTimeOfTheLastUnforcedShow) {
  ASSERT_TRUE(controller->IsVisible());
  const float started = controller->onboardingStartTime;
  EXPECT_GT(started, 0.0f);
  world.RunFor(5.0);
  controller->HideOnboarding();
  controller->ShowOnboarding(true);
  EXPECT_TRUE(controller->IsForcingOnboarding());
  EXPECT_FLOAT_EQ(controller->onboardingStartTime, started);
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
  EXPECT_EQ(swiper->CurrentPage(), 0);

  controller->ShowOnboarding(false);
  EXPECT_GT(controller->onboardingStartTime, started + 4.9f);
}

// Progress is a maximum: going to page 2 and back to page 1 leaves 2 stored. The pagination
// follows the current page instead and returns when the last one is left.
TEST_F(OnboardingSwipe, PagesRecordTheHighestProgressAndHidePaginationOnTheLast) {
  swiper->GoToPage(2, false);
  EXPECT_EQ(Pref(OnboardingController::kProgressKey), 2);
  EXPECT_FLOAT_EQ(pagination->Alpha(), 0.0f);
  swiper->GoToPage(1, false);
  EXPECT_EQ(Pref(OnboardingController::kProgressKey), 2) << "only the highest page counts";
  EXPECT_FLOAT_EQ(pagination->Alpha(), 1.0f);
}

// Nothing shows at 9.9 s, and at 10.4 s the nudge is fully visible, so its fade-in fits in the
// time after the tenth second. A drag hides it within 0.3 s and restarts the idle time.
TEST_F(OnboardingSwipe, TheNudgeShowsAfterTenIdleSecondsAndADragDismissesIt) {
  world.RunFor(9.9);
  EXPECT_FALSE(controller->swipeNudgeIsVisible);
  world.RunFor(0.5);
  EXPECT_TRUE(controller->swipeNudgeIsVisible);
  EXPECT_TRUE(controller->SwipeNudgePlaying());
  EXPECT_NEAR(nudge->Alpha(), 1.0f, 1e-4);

  swiper->OnDragBegan.Raise();
  world.RunFor(0.3);
  EXPECT_FALSE(controller->swipeNudgeIsVisible);
  EXPECT_FALSE(controller->SwipeNudgePlaying());
  EXPECT_NEAR(nudge->Alpha(), 0.0f, 1e-4);
  EXPECT_NEAR(controller->lastScreenSwipeTime, world.GetClock().Time(), 0.3);
  // Together with the 0.3 s above, 9.3 s have passed since the drag, still less than ten.
  world.RunFor(9.0);
  EXPECT_FALSE(controller->swipeNudgeIsVisible) << "idle time counts from the dismissal";
}

// The flow hides at once, and the finish follows within 0.6 s, after the permissions have been
// asked. The journal holds 3 because the flow was open for 3 s.
TEST_F(OnboardingSwipe, FinishingAsksThePermissionsAndTheNudgeNeverReturns) {
  device.defaultChoice = Choice::Allow;
  world.RunFor(3.0);
  controller->FinishedOnboarding();
  EXPECT_FALSE(controller->IsVisible());
  EXPECT_FLOAT_EQ(group->Alpha(), 0.0f);
  EXPECT_TRUE(controller->swipeNudgeWasDisabledAfterOnboarding);
  EXPECT_EQ(journal.back(), "finished 3");
  world.RunFor(0.6);
  ASSERT_EQ(finishedAt.size(), 1u);
  EXPECT_FALSE(onboarding->ActiveSelf());
  EXPECT_EQ(device.DialogsShown().front(), std::string(Platform::Permissions::kFineLocation));
  // Making the node active again and waiting 12 s passes the ten-second limit, so only the flag
  // set on finishing keeps the nudge away.
  onboarding->SetActive(true);
  world.RunFor(12.0);
  EXPECT_FALSE(controller->swipeNudgeIsVisible);
}

// The whole journal is compared, so quitting must add the quit entry with page 1 as its progress
// and must not also report the flow as finished.
TEST_F(OnboardingSwipe, QuittingWhileVisibleReportsTheProgress) {
  swiper->GoToPage(1, false);
  bridge->SetCurrentScreen("Page 1");
  world.Quit();
  EXPECT_EQ(journal, Journal{"quit 1"});
}

}  // namespace
}  // namespace Mirvel::Screens::Testing
