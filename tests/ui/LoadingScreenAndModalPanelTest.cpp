/*
 * Drives the loading screen and the modal panel with fakes for the AR switch, the current station
 * and the analytics. ARScene registers the fakes in the world before a view is added; a test then
 * changes the fakes or the world's focus and reads the view's visibility, the events sent or the
 * callbacks run. Views built with the Instant method can be checked straight after a call, while
 * the one without it needs Settle first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/StationRecord.h"
#include "engine/Image.h"
#include "ui/LoadingScreenViewController.h"
#include "ui/ModalPanelBehaviour.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Testing {
namespace {

using UI::LoadingScreenViewController;
using UI::ModalPanelBehaviour;
using UI::ViewAnimationMethod;

struct ARScene : UiScene {
  FakeAR* ar = nullptr;
  FakeStations* stations = nullptr;
  FakeAnalytics* analytics = nullptr;

  ARScene() {
    Engine::Node* services = world.CreateNode("Services");
    ar = services->AddComponent<FakeAR>();
    stations = services->AddComponent<FakeStations>();
    analytics = services->AddComponent<FakeAnalytics>();
    // Each fake is registered under the interface it stands in for, as a weak handle, and the
    // tests keep the raw pointers to steer it.
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    UI::ICurrentStationSource::Register(world, stations->Weak<UI::ICurrentStationSource>());
    General::IAnalytics::Register(world, analytics->Weak<General::IAnalytics>());
  }

  LoadingScreenViewController* AddLoadingScreen() {
    auto* screen = AddCanvasView<LoadingScreenViewController>("LoadingScreen", ViewAnimationMethod::Instant);
    // The download test asserts exactly which events were sent, so the view's own name logging is
    // switched off.
    screen->disableViewNameLogging = true;
    auto* bar = world.CreateNode("Bar", &screen->GetNode())->AddComponent<Engine::Image>();
    // FillAmount is the value that the progress test reads, so the bar is made an image of the
    // filled type.
    bar->SetType(Engine::ImageType::Filled);
    screen->progressBar = bar->Weak<Engine::Image>();
    return screen;
  }
};

TEST(LoadingScreenViewController, SetProgressFillsFromATenthToFull) {
  ARScene scene;
  LoadingScreenViewController* screen = scene.AddLoadingScreen();
  const struct {
    // The fill is 0.1 + 0.9 * progress, so 0.5 gives 0.55 and an empty bar still shows a tenth.
    float progress, fill;
  } cases[] = {{0.0f, 0.1f}, {0.5f, 0.55f}, {1.0f, 1.0f}};
  for (const auto& k : cases) {
    screen->SetProgress(k.progress);
    EXPECT_FLOAT_EQ(screen->progressBar->FillAmount(), k.fill) << "progress " << k.progress;
  }
}

TEST(LoadingScreenViewController, HidesWhenARIsSwitchedOff) {
  ARScene scene;
  LoadingScreenViewController* screen = scene.AddLoadingScreen();
  scene.ar->Switch(true);
  screen->Show();
  ASSERT_TRUE(screen->isVisible);
  // A report that AR is on leaves the screen up; only the change to off hides it.
  scene.ar->Switch(true);
  EXPECT_TRUE(screen->isVisible);
  scene.ar->Switch(false);
  EXPECT_FALSE(screen->isVisible);
}

TEST(LoadingScreenViewController, FindsTheARSwitchWhenItWakesLater) {
  UiScene scene;
  // The screen is created before any AR switch is registered, unlike in ARScene. The frame run
  // after the registration gives it the chance to find the switch and subscribe.
  auto* screen = scene.AddCanvasView<LoadingScreenViewController>("LoadingScreen", ViewAnimationMethod::Instant);
  auto* ar = scene.world.CreateNode("AR")->AddComponent<FakeAR>();
  General::IARSwitch::Register(scene.world, ar->Weak<General::IARSwitch>());
  scene.Frames(1);
  screen->Show();
  ar->Switch(false);
  EXPECT_FALSE(screen->isVisible);
}

TEST(LoadingScreenViewController, ReportsMinimizingAndQuittingOnlyWhileDownloading) {
  // Each pass has a scene of its own, so events from one state cannot be counted in the other.
  for (bool downloading : {false, true}) {
    SCOPED_TRACE(downloading ? "downloading" : "idle");
    ARScene scene;
    LoadingScreenViewController* screen = scene.AddLoadingScreen();
    screen->downloading = downloading;
    scene.world.SetFocus(false);
    // Regaining focus adds no event: losing focus, regaining it and quitting make two entries in
    // all, in that order.
    scene.world.SetFocus(true);
    scene.world.Quit();
    if (!downloading) {
      EXPECT_TRUE(scene.analytics->sent.empty());
      continue;
    }
    ASSERT_EQ(scene.analytics->sent.size(), 2u);
    EXPECT_EQ(scene.analytics->sent[0].first, "minimized_while_downloading_content");
    EXPECT_EQ(scene.analytics->sent[1].first, "exited_while_downloading_content");
  }
}

TEST(ModalPanelBehaviour, ShowsOnlyWhileARRunsAtACloudAnchorStation) {
  // One row meets all three conditions, and each of the others drops exactly one, so every
  // condition is shown to be needed.
  const struct {
    const char* name;
    bool arOn;
    bool hasStation;
    bool cloudAnchors;
    bool shows;
  } cases[] = {
      {"AR at a cloud-anchor station", true, true, true, true},
      {"AR off", false, true, true, false},
      {"station without cloud anchors", true, true, false, false},
      {"no current station", true, false, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ARScene scene;
    scene.ar->enabled = k.arOn;
    if (k.hasStation) {
      scene.stations->current = std::make_shared<Data::StationRecord>();
      scene.stations->current->useCloudAnchors = k.cloudAnchors;
    }
    auto* panel = scene.AddCanvasView<ModalPanelBehaviour>("ModalPanel", ViewAnimationMethod::Instant);
    // The node starts inactive, so finding it active afterwards proves that the call itself
    // activated it. A refused call must leave it inactive and must not run the callback.
    panel->GetNode().SetActive(false);
    int calls = 0;
    panel->ShowIfInAR(true, [&] { ++calls; });
    EXPECT_EQ(panel->isVisible, k.shows);
    EXPECT_EQ(calls, k.shows ? 1 : 0);
    EXPECT_EQ(panel->GetNode().ActiveSelf(), k.shows);
  }
}

TEST(ModalPanelBehaviour, HideAlwaysGoesThrough) {
  ARScene scene;
  scene.ar->enabled = true;
  scene.stations->current = std::make_shared<Data::StationRecord>();
  scene.stations->current->useCloudAnchors = true;
  auto* panel = scene.AddCanvasView<ModalPanelBehaviour>("ModalPanel");
  panel->ShowIfInAR(true, {});
  // No Instant method was passed here, so the show and the hide each have to settle before the
  // state is read.
  scene.Settle();
  ASSERT_TRUE(panel->isVisible);
  // With AR off a show would now be refused. The hide below must still work, otherwise the panel
  // would be stuck on screen.
  scene.ar->enabled = false;  // AR went off meanwhile
  int calls = 0;
  panel->ShowIfInAR(false, [&] { ++calls; });
  scene.Settle();
  EXPECT_FALSE(panel->isVisible);
  EXPECT_EQ(calls, 1);
  // Hiding a hidden panel runs the callback at once.
  panel->ShowIfInAR(false, [&] { ++calls; });
  // There is no Settle before this check, so a callback deferred to a later frame would fail it.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace Mirvel::Testing
