/*
 * Drives the onboarding bridge through its public calls and compares what comes out: the named
 * events a recording graph receives, the journal of hook calls, the app state and the background
 * object. The fixture's SetUp builds the scene with the permission flow on, steps one frame and
 * clears the recorded events, so a fixture test starts with an empty event list. The graph
 * receives events only while the runner is on, so a test either opens the flow or enables the
 * runner by hand. The tests after the fixture ones build their own rig or world, since they need
 * other settings, an extra component or a missing runner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/device/TextToSpeech.h"
#include "screens/OnboardingTestRig.h"
#include "ui/ImageAspectLayoutFitter.h"

namespace Mirvel::Screens::Testing {
namespace {

using Strings = std::vector<std::string>;

// The bridge on a graph that records every named event it receives.
class OnboardingEventsHandlerTest : public ::testing::Test, protected OnboardingRig {
 protected:
  void SetUp() override {
    settings->permissionBasedOnboarding = true;
    settings->showOnboardingAtStart = false;  // nothing opens by itself
    Build(RecordingGraph());
    world.StepFrames(1);
    // The frame lets the graph record its start-up events; clearing after it keeps them out of the
    // exact list comparisons in the tests.
    states.clear();
  }
};

TEST_F(OnboardingEventsHandlerTest, TheFirstOpeningWelcomesAndLaterOnesJumpToThePermissions) {
  bridge->StartOnboarding();
  EXPECT_TRUE(runner->IsRunning());
  EXPECT_TRUE(background->ActiveSelf());
  // The whole list is compared, so "Idle" must come before the opening event and no further event
  // may be recorded.
  EXPECT_EQ(states, (Strings{"Idle", "onOnboardingStarted"}));
  EXPECT_EQ(journal, Journal{"InitMap"});

  bridge->RequestPermission();  // a prompt page asks
  bridge->StopOnboarding();
  EXPECT_FALSE(runner->IsRunning());
  EXPECT_FALSE(background->ActiveSelf());
  EXPECT_EQ(UIState(), General::AppStatus::AppUIState::map);

  // The second opening runs in the same world, so what the first pass left behind, not a new
  // setup, turns onOnboardingStarted into onJumpToPermissions.
  states.clear();
  bridge->StartOnboarding();
  EXPECT_EQ(states, (Strings{"Idle", "onJumpToPermissions"}));
  EXPECT_EQ(UIState(), General::AppStatus::AppUIState::onboarding);
}

TEST_F(OnboardingEventsHandlerTest, ForwardingSendsTheStepsEventThenExitAndOnlyExitOutsideTheFive) {
  struct Case {
    int state;
    Strings events;
  };
  // States 0 to 4 send their own event and then "exit"; 7 lies outside them and sends "exit"
  // alone.
  const Case cases[] = {
      {0, {"onForwardToLocalization", "exit"}}, {1, {"onForwardToCamera", "exit"}},
      {2, {"onForwardToMicrophone", "exit"}},   {3, {"onForwardToAlbum", "exit"}},
      {4, {"onForwardToComplete", "exit"}},     {7, {"exit"}},
  };
  // The flow is not opened here, so the runner is turned on by hand; otherwise the events would be
  // dropped and the lists would stay empty.
  runner->SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    states.clear();
    // The cast lets the table hold plain numbers, including 7, without naming enumerators.
    bridge->OnForwardToState(static_cast<OnboardingState>(c.state));
    EXPECT_EQ(states, c.events);
  }
}

TEST_F(OnboardingEventsHandlerTest, ControlsReachTheGraphThroughTheController) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and get the bridge
    // as an argument.
    void (*press)(OnboardingEventsHandler&);
    Strings events;
  };
  // The expected strings are the names the graph receives, which differ from the control names:
  // "next" arrives as onScreenCompletedAndroid and "never" as onPermissionDenied2.
  const Case cases[] = {
      {"next", [](OnboardingEventsHandler& b) { b.NextButtonClicked(); }, {"onScreenCompletedAndroid"}},
      {"back", [](OnboardingEventsHandler& b) { b.BackButtonClicked(); }, {"back"}},
      {"skip", [](OnboardingEventsHandler& b) { b.SkipButtonClicked(false); }, {"onScreenSkipped"}},
      {"reset", [](OnboardingEventsHandler& b) { b.OnOnboardingResetted(); }, {"onResetOnboarding"}},
      {"restricted", [](OnboardingEventsHandler& b) { b.OnPermissionRestricted(); }, {"onPermissionRestricted"}},
      {"never", [](OnboardingEventsHandler& b) { b.OnPermissionNeverShowAgain(); }, {"onPermissionDenied2"}},
  };
  runner->SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states.clear();
    c.press(*bridge);
    EXPECT_EQ(states, c.events);
  }
}

TEST_F(OnboardingEventsHandlerTest, WhileTheRunnerIsOffTheEventsGoNowhere) {
  // On and then off again, so the case covers a runner that has already been enabled, not one that
  // never was.
  runner->SetEnabled(true);
  runner->SetEnabled(false);
  states.clear();
  bridge->NextButtonClicked();
  bridge->OnForwardToState(OnboardingState::Camera);
  EXPECT_TRUE(states.empty());
}

TEST_F(OnboardingEventsHandlerTest, ResetBackgroundStopsTheVideoOnlyForAVideoBackground) {
  bridge->ResetBackground(1);
  bridge->ResetBackground(2);
  // SetUp does not clear the journal, so this also relies on the build having written nothing to
  // it.
  EXPECT_TRUE(journal.empty());
  bridge->ResetBackground(0);
  EXPECT_EQ(journal, Journal{"StopVideoPlayer"});
}

TEST_F(OnboardingEventsHandlerTest, PlayVideoRaisesTheSourcesEventThenStartedLoading) {
  // Two records are compared: this local list holds the bridge's events in the order they were
  // raised, the rig's journal holds the play calls.
  Journal order;
  tokens.push_back(bridge->OnPlayVideoStorage.Subscribe([&](const std::string& p, bool) { order.push_back("storage " + p); }));
  tokens.push_back(bridge->OnPlayVideoUrl.Subscribe([&](const std::string& p, bool) { order.push_back("url " + p); }));
  tokens.push_back(bridge->OnStartedLoadingVideo.Subscribe([&] { order.push_back("loading"); }));
  // Both flags change together: true, true raises the storage event, and false, false raises the
  // url event.
  bridge->PlayVideo("Intro.mp4", true, true);
  bridge->PlayVideo("https://example.test/intro.mp4", false, false);
  EXPECT_EQ(order, (Journal{"storage Intro.mp4", "loading", "url https://example.test/intro.mp4", "loading"}));
  EXPECT_EQ(journal, (Journal{"PlayStorage Intro.mp4", "PlayUrl https://example.test/intro.mp4"}));
}

// Notes, when asked for its size, whether speech was stopped and the
// pagination strip already changed: it runs between the two.
class RecordingFitter : public UI::ImageAspectLayoutFitter {
 public:
  // While this is null, size updates are not recorded. The pagination pointer must be set before
  // it, because the update reads both once the journal is there.
  Journal* journal = nullptr;
  Engine::CanvasGroup* pagination = nullptr;
  void UpdatePreferredSize() override {
    if (!journal) return;
    const bool speaking = Platform::Device::TextToSpeech::Of(GetWorld()).IsSpeaking();
    journal->push_back(std::string("images: speaking ") + (speaking ? "yes" : "no") + ", pagination " +
                       (pagination->Alpha() == 0.0f ? "hidden" : "shown"));
  }
};

TEST(OnboardingSwipeHooks, APageChangeStopsSpeechThenUpdatesImagesThenThePagination) {
  OnboardingRig rig;
  rig.settings->allowAccessibilityMode = true;
  rig.Build();
  rig.world.StepFrames(1);
  Engine::Node* lastPage = rig.swiper->content->GetNode().Child(2);
  lastPage->AddComponent<Engine::Image>();
  auto* fitter = lastPage->AddComponent<RecordingFitter>();
  fitter->pagination = rig.pagination;
  // One second also passes before the journal is attached, so early size updates leave no entry.
  rig.world.RunFor(1.0);  // past the fitter's own first update
  fitter->journal = &rig.journal;

  auto& voice = Platform::Device::TextToSpeech::Of(rig.world);
  // Ten seconds keep the voice talking well past the swipe, so "speaking no" can come only from a
  // stop and not from the utterance running out.
  voice.secondsPerUtterance = 10.0;
  voice.Speak("Welcome");
  ASSERT_TRUE(voice.IsSpeaking());
  ASSERT_FLOAT_EQ(rig.pagination->Alpha(), 1.0f);

  // Page index 2 is the third and last child. The fitter's entry still says "shown" while the
  // alpha read afterwards is 0, which places the image update between the speech stop and the
  // hiding of the strip.
  rig.bridge->ScreenSwipped(2);
  EXPECT_EQ(rig.journal, Journal{"images: speaking no, pagination shown"});
  EXPECT_FLOAT_EQ(rig.pagination->Alpha(), 0.0f) << "the last page hides the strip afterwards";
}

TEST(OnboardingBridgeSetUp, APermissionFlowAtStartWithoutARunnerLogsIt) {
  Engine::World world;
  auto settings = std::make_shared<General::ProjectConfiguration>();
  settings->permissionBasedOnboarding = true;
  settings->showOnboardingAtStart = true;
  OnboardingEventsHandler* bridge = nullptr;
  // No runner is created in this tree. The log is read straight after Build with no frame stepped,
  // so the bridge must do its set-up during the build and still mark itself initialized.
  world.Build([&] {
    Engine::Node* node = world.CreateNode("Onboarding");
    node->AddComponent<OnboardingController>()->settings = settings;
    bridge = world.CreateNode("Permission Onboarding", node)->AddComponent<OnboardingEventsHandler>();
  });
  EXPECT_TRUE(world.GetLog().Contains("No state machine found"));
  EXPECT_TRUE(bridge->hasInitialized);
  bridge->StartOnboarding();  // goes nowhere, harmlessly
}

TEST(OnboardingBridgeSetUp, DestroyingTheBridgeTakesItsHooksOutOfTheRunner) {
  OnboardingRig rig;
  rig.Build();
  ASSERT_EQ(rig.bridge->OnNextButton.Count(), 1u);
  ASSERT_EQ(rig.runner->hooks.count("RequestPermission"), 1u);
  // No frame is stepped before the next check, so the hook must leave the runner during the
  // destruction itself; one left behind would outlive the bridge it belongs to.
  rig.world.DestroyImmediate(rig.bridge);
  EXPECT_EQ(rig.runner->hooks.count("RequestPermission"), 0u);
}

}  // namespace
}  // namespace Mirvel::Screens::Testing
