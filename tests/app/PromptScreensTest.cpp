// The assembled app's prompts and toasts: the help a visitor sees after
// refusing the camera, toast icons by name, the project's prompt and toast
// sound, and popups lying just below the onboarding and the fullscreen viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "app/PromptScreens.h"
#include "host/Scenario.h"
#include "host/ScenarioRunner.h"
#include "app/Transcript.h"
#include "host/VisitorRoad.h"
#include "content/FullscreenMediaController.h"
#include "engine/AudioSource.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/PageSwiper.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/ScrollRect.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/IToastService.h"
#include "screens/OnboardingController.h"
#include "ui/HelpScreenViewController.h"
#include "ui/InfoOverlay.h"
#include "ui/Toast.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
// Runs the whole app on simulated permissions and location to check help pages, toasts, popups and
// their sound. Most tests start from OnTheMapWith, which has the app at the map before the test
// body begins; the test of a popup over the onboarding builds its own Device, because it has to
// stop earlier. Visitor actions are mostly JSON steps played by a ScenarioRunner, while results
// are read from the transcript and from live components. Sound checks count transcript lines, as a
// difference where earlier sounds are possible.
constexpr double kFrame = 1.0 / 60;

// Permission answer and position are set before the start-up, so the app finds both in place on
// its way to the map.
struct OnTheMapWith {
  explicit OnTheMapWith(std::function<void(General::ProjectConfiguration&)> configure) : d(std::move(configure)) {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    // A constructor cannot use the ASSERT macros, which return from the function. A failed start
    // is therefore recorded, but the test body still runs.
    EXPECT_TRUE(StartUpToTheMap(d, kFrame));
  }
  // An empty message means every step passed. The ASSERT leaves only Walk on failure, so the
  // calling test carries on with its next line.
  void Walk(const char* steps) { ASSERT_EQ(runner.Run(ParseSteps(steps)).Message(), ""); }
  Device d;
  // Must stay declared after d: members are built in declaration order, and the runner is handed
  // d.world.
  ScenarioRunner runner{d.world, {kFrame, {}}};
};

// Matches part anywhere in a line, so "sound: " counts every sound while a full clip name counts
// only that clip.
int Count(Engine::World& world, const std::string& part) {
  const auto& lines = Transcript::Of(world).Lines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST(AppHelp, AVisitorWhoRefusesTheCameraSeesTheCameraHelpPagesAndClosesThem) {
  OnTheMapWith app([](General::ProjectConfiguration& s) { s.permissionBasedOnboarding = false; });
  // The answer is switched to deny before Go, replacing the Allow set by the constructor, so the
  // camera request that follows Continue is refused. The last step checks that closing the help
  // has not led into AR.
  app.Walk(R"([{"expect": {"transcript": "station markers placed"}, "within": 8},
      {"tapStation": "001"}, {"wait": 1.5}, {"permissionAnswers": "deny"}, {"press": "Go"},
      {"expect": {"transcript": "screen: CameraOnboarding shown"}, "within": 2}, {"press": "Continue"},
      {"expect": {"transcript": "permission: camera denied"}, "within": 1},
      {"expect": {"transcript": "help: [Why the camera] [Allow the camera] [Then find the marker]"}, "within": 1},
      {"press": "CloseButton"}, {"wait": 1}, {"expect": {"ar": false}}])");
  auto* help = app.d.world.FindComponent<UI::HelpScreenViewController>(true);
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(help->isVisible) << "closed by its close button";
  // The camera onboarding stays, so the visitor can ask again.
  app.Walk(R"([{"permissionAnswers": "allow"}, {"press": "Continue"},
      {"expect": {"transcript": "permission: camera allowed"}, "within": 1}, {"expect": {"ar": true}, "within": 3}])");
}

// A finger on the help page's texts: a mostly sideways drag turns the page
// and the texts stay still; a mostly upward one scrolls the texts and the
// page stays.
TEST(AppHelp, ASidewaysDragOnAHelpPagesTextsTurnsThePageAnUpwardOneScrollsThem) {
  OnTheMapWith app([](General::ProjectConfiguration& s) { s.permissionBasedOnboarding = false; });
  app.Walk(R"([{"expect": {"transcript": "station markers placed"}, "within": 8},
      {"tapStation": "001"}, {"wait": 1.5}, {"permissionAnswers": "deny"}, {"press": "Go"},
      {"expect": {"transcript": "screen: CameraOnboarding shown"}, "within": 2}, {"press": "Continue"},
      {"expect": {"transcript": "help: [Why the camera]"}, "within": 1}, {"wait": 1}])");
  Engine::World& w = app.d.world;
  Engine::Node* list = w.FindNode("Page 0")->Find("TextList");
  ASSERT_TRUE(list);
  auto* swiper = list->GetComponentInParent<Engine::PageSwiper>(true);
  ASSERT_TRUE(swiper);
  auto* texts = list->GetComponent<Engine::ScrollRect>()->content.Get();
  const auto corners = list->GetComponent<Engine::RectTransform>()->GetWorldCorners();
  glm::vec2 centre(0.0f);
  // Corners 0 and 2 lie diagonally opposite, so their mean is the middle of the list, here turned
  // into the screen point where the finger goes down.
  ASSERT_TRUE(Engine::RectTransformUtility::WorldToScreenPoint(*list, (corners[0] + corners[2]) * 0.5f, centre));
  // Makes sure the touch lands on the text list and not on something above it; otherwise the drags
  // below would say nothing about how list and pager share a gesture.
  ASSERT_EQ(WhatReceivesTouch(w, centre).node, list) << WhatReceivesTouch(w, centre).name;
  // Plays one finger from the list's centre: down, six equal moves, up at the full distance. For a
  // drag of (-700, 30) the first move is at about (-117, 5) and the last at (-700, 30), so the
  // direction is the same from the first move on.
  const auto drag = [&](glm::vec2 by) {
    const auto step = [&app] { app.d.world.Step(kFrame); };
    TouchScreen(w, centre, Engine::TouchPhase::Began, step);
    for (int i = 1; i <= 6; ++i) TouchScreen(w, centre + by * (static_cast<float>(i) / 6.0f), Engine::TouchPhase::Moved, step);
    TouchScreen(w, centre + by, Engine::TouchPhase::Ended, step);
    // Clears the finger from the input state, then steps 60 frames, one second, so that page turn
    // and scrolling can settle before positions are read.
    w.Service<Engine::InputState>().BeginFrame();
    w.Service<Engine::InputState>().SetTouches({});
    for (int i = 0; i < 60; ++i) app.d.world.Step(kFrame);
  };
  // Taken before either drag, as both the sideways and the upward check compare against it.
  const glm::vec2 textsAt = texts->AnchoredPosition();
  drag({-700.0f, 30.0f});
  EXPECT_EQ(swiper->CurrentPage(), 1) << "the pager turned to the next page";
  EXPECT_EQ(texts->AnchoredPosition(), textsAt) << "the texts stayed still";
  // Goes back to the first page, so the second drag starts on the same texts as the first.
  swiper->GoToPage(0, false);
  // Ten times as far up as sideways, the counterpart of the first drag's 700 sideways to 30 up.
  drag({20.0f, 200.0f});
  EXPECT_EQ(swiper->CurrentPage(), 0) << "an upward drag leaves the page";
  EXPECT_GT(texts->AnchoredPosition().y, textsAt.y) << "and scrolls the texts up";
}

TEST(AppToasts, AToastAskedForByIconNameShowsThatIcon) {
  OnTheMapWith app([](General::ProjectConfiguration&) {});
  // 0.0115 degrees of latitude north of the starting position, roughly 1.3 km, which is far enough
  // for Go to answer with the toast instead of opening the station.
  Platform::Device::SimulatedLocation::Of(app.d.world).SetPosition(48.2200, 16.3725);
  app.Walk(R"([{"wait": 3}, {"press": "Go"}, {"expect": {"toast": "Toast.TooFarFromStation"}, "within": 1}])");
  auto* overlay = app.d.world.FindComponent<UI::InfoOverlay>();
  UI::Toast* far = nullptr;
  for (UI::Toast* t : overlay->Toasts())
    if (t->currentTerm == "Toast.TooFarFromStation") far = t;
  ASSERT_NE(far, nullptr);
  Engine::Image* icon = far->icon.Get();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->GetNode().ActiveSelf());
  ASSERT_NE(icon->Sprite(), nullptr);
  EXPECT_EQ(icon->Sprite()->name, "WalkingFeet");
}

// The wav name in the configuration and the one in kSound have to be changed together, since the
// tests find the sound by its transcript line.
struct AppWithSound : OnTheMapWith {
  AppWithSound()
      : OnTheMapWith([](General::ProjectConfiguration& s) { s.ToastAudio.name = "content/audio/scene001.wav"; }) {}
  static constexpr const char* kSound = "sound: content/audio/scene001.wav";
};

TEST(AppSounds, APopupAndTheFirstToastPlayTheProjectsSoundAndAFurtherToastDoesNot) {
  AppWithSound app;
  auto* overlay = app.d.world.FindComponent<UI::InfoOverlay>();
  // Toasts left from the start-up would keep the next one from being the first on screen, so the
  // list is emptied and checked before counting.
  overlay->RemoveAllToasts();
  app.d.world.RunFor(1.0, kFrame);
  ASSERT_TRUE(overlay->Toasts().empty());
  // Start-up may already have played the sound, so the checks below use the difference: one more
  // after the two toasts, two more after the popup.
  const int before = Count(app.d.world, AppWithSound::kSound);
  General::IToastService* toasts = General::IToastService::Registered();
  toasts->ShowTerm({"Toast.TooFarFromStation"}, {});
  toasts->ShowTerm({"Toast.NoStationsAvailable"}, {});
  EXPECT_EQ(Count(app.d.world, AppWithSound::kSound), before + 1) << "only the first toast on screen sounds";
  Global::Instance()->CreatePopup("Watch your step", "message", General::PromptButton("Button.OK"));
  app.d.world.RunFor(0.5, kFrame);
  EXPECT_EQ(Count(app.d.world, AppWithSound::kSound), before + 2);
  auto* source = Global::Instance()->oneshotAudioSource.Get();
  ASSERT_NE(source, nullptr);
  EXPECT_GE(source->OneShotCount(), 1);
}

TEST(AppSounds, WithoutASoundOfItsOwnTheProjectPlaysNone) {
  OnTheMapWith app([](General::ProjectConfiguration&) {});
  General::IToastService::Registered()->ShowTerm({"Toast.NoStationsAvailable"}, {});
  Global::Instance()->CreatePopup("Watch your step", "message", General::PromptButton("Button.OK"));
  app.d.world.RunFor(0.5, kFrame);
  // Counts over the whole transcript, so the start-up has to have been silent too, not just the
  // toast and popup above.
  EXPECT_EQ(Count(app.d.world, "sound: "), 0);
  EXPECT_EQ(Global::Instance()->oneshotAudioSource->OneShotCount(), 0);
}

TEST(AppPopups, APopupDuringTheOnboardingLiesJustBelowItAndTheOnboardingMutesItsSound) {
  // The swipe onboarding (the permission one asks its dialogs over the map).
  Device d([](General::ProjectConfiguration& s) {
    s.showOnboardingAtStart = true;
    s.permissionBasedOnboarding = false;
    s.ToastAudio.name = "content/audio/scene001.wav";
  });
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
  auto* onboarding = d.world.FindComponent<Screens::OnboardingController>(true);
  // Waits at most 600 frames, ten simulated seconds. The controller is looked up again until it is
  // found, because it need not exist right after the scene load.
  for (int i = 0; i < 60 * 10 && !(onboarding && onboarding->IsVisible()); ++i) {
    d.world.Step(kFrame);
    if (!onboarding) onboarding = d.world.FindComponent<Screens::OnboardingController>(true);
  }
  ASSERT_TRUE(onboarding && onboarding->IsVisible());
  d.world.RunFor(1.0, kFrame);
  auto* sound = d.world.FindComponent<UiSound>(true);
  // Without a loaded clip, the silence checked at the end would prove nothing.
  ASSERT_TRUE(sound && sound->HasClip()) << "the project's sound is loaded";
  const int sounds = Count(d.world, "sound: ");
  Global* g = Global::Instance();
  g->CreatePopup("Watch your step", "message", General::PromptButton("Button.OK"));
  d.world.RunFor(0.2, kFrame);
  auto* viewer = d.world.FindComponent<Content::FullscreenMediaController>(true);
  const int onboardingOrder = onboarding->onboardingCanvas->SortOrder();
  const int viewerOrder = viewer->GetNode().GetComponentInParent<Engine::Canvas>(true)->SortOrder();
  // The popup has to lie under both canvases, so the lower one decides: with orders 50 and 40, for
  // example, it would be at 39.
  EXPECT_EQ(g->popUpCanvas->SortOrder(), std::min(onboardingOrder, viewerOrder) - 1);
  EXPECT_EQ(Count(d.world, "sound: "), sounds) << "no sound over the onboarding";
}

}  // namespace
}  // namespace Mirvel::App
