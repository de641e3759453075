// The guide's status display and start-station button, the hidden
// calibration-reset gesture, the guide's top menu and the live-stream and
// paparazzo modes, on a guided-tour device with recording fakes.
#include <gtest/gtest.h>

#include "GuidedTourRig.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/InputState.h"
#include "engine/Screen.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "multiuser/GuideIndicatorController.h"
#include "multiuser/LivestreamModeController.h"
#include "multiuser/PaparazzoUIController.h"
#include "multiuser/ScreenSwipeGesture.h"
#include "multiuser/StartStationButtonLogic.h"
#include "multiuser/ToggleTopMenu.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;

// The guide's status display with its slider, texts and image, on a tour device. The tests set the
// counts by hand instead of connecting peers, and announced keeps the statuses raised, in order.
struct DisplayRig {
  TourDevice d{std::make_shared<Data::Guide>()};
  GuideIndicatorController* display = nullptr;
  Engine::Slider* slider = nullptr;
  std::vector<ConnectionStatus> announced;
  Engine::EventToken token;

  DisplayRig() {
    World::Scope scope(d.world);
    // The references are filled in while the world is still being built, so the display finds them
    // when it starts.
    d.world.Build([&] {
      Engine::Node* root = d.world.CreateNode("display");
      display = root->AddComponent<GuideIndicatorController>();
      slider = d.world.CreateNode("slider", root)->AddComponent<Engine::Slider>();
      slider->SetMaxValue(10);
      slider->SetWholeNumbers(true);
      display->guestSlider = slider->Weak<Engine::Slider>();
      display->headerText = d.world.CreateNode("header", root)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
      display->buttonText = d.world.CreateNode("button", root)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
      display->indicatorButton = d.world.CreateNode("image", root)->AddComponent<Engine::Image>()->Weak<Engine::Image>();
      display->multipeerManager = d.channel->Weak<MultipeerManager>();
    });
    token = display->guestStatusEvent.Subscribe([this](ConnectionStatus s) { announced.push_back(s); });
  }
  // Sets the slider and the counts, then runs one update by hand. The number of expected guests
  // goes in only through the slider, and the update copies it to expectedGuestsCount.
  void Counts(int expected, int connected, int calibrated, bool content) {
    slider->SetValue(static_cast<float>(expected));
    display->connectedPeerCount = connected;
    display->calibratedPeerCount = calibrated;
    display->allPeersHaveDownloadedContent = content;
    // Cleared right before the update, so a status raised by moving the slider is not taken for
    // one raised by the update.
    announced.clear();
    display->UpdateGuestCounter();
  }
};

TEST(GuideIndicatorController, ColoursWritesAndAnnouncesTheGroupsState) {
  DisplayRig r;
  World::Scope scope(r.d.world);
  // One frame runs first, so the display has started before the counts are set by hand.
  r.d.world.Step(kFrame);
  struct Case {
    const char* name;
    // Expected, connected and calibrated guests, in the order in which Counts takes them.
    int e, c, k;
    bool content;
    std::vector<ConnectionStatus> announced;
    const char* colour;
    const char* button;
    const char* headline;
  };
  using S = ConnectionStatus;
  // The button shows connected less expected while guests are missing: 1 - 3 gives "-2" with the
  // plural headline, 1 - 2 gives "-1" with the singular. With nobody expected two statuses are
  // raised, ready first, so a listener that keeps only the last one ends at noGuestsSet.
  const Case cases[] = {
      {"nobody expected", 0, 0, 0, true, {S::allGuestsReady, S::noGuestsSet}, "#0B0B09", "", "GuideUI.TimeGuestsCounterToZero"},
      {"two missing", 3, 1, 1, true, {S::missingGuests}, "#FF0000", "-2", "GuideUI.NotConnectedGuestsPlural"},
      {"one missing", 2, 1, 1, true, {S::missingGuests}, "#FF0000", "-1", "GuideUI.NotConnectedGuestSingular"},
      {"one not scanned", 2, 2, 1, true, {S::guestsNotScanned}, "#00B0FF", "", "GuideUI.MissingGuestsNotScanned"},
      {"too many", 2, 3, 2, true, {S::incorrectGuestNumber}, "#FF8811", "", "GuideUI.Warning.SetCorrectNbrGuests"},
      {"content missing", 2, 2, 2, false, {S::notAllContentDownloaded}, "#FF8811", "", "GuideUI.NotAllContentDownloaded"},
      {"ready", 2, 2, 2, true, {S::allGuestsReady}, "#1BC739", "", "GuideUI.AllGuestsReady"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.Counts(c.e, c.c, c.k, c.content);
    EXPECT_EQ(r.announced, c.announced);
    EXPECT_EQ(r.display->indicatorButton.Get()->Color(), GuideIndicatorController::ParseColor(c.colour));
    EXPECT_EQ(r.display->buttonText.Get()->GetText(), c.button);
    EXPECT_EQ(r.display->headerText.Get()->GetText(), c.headline);
    EXPECT_EQ(r.display->expectedGuestsCount, c.e);
  }
  // More connected than expected, all calibrated: nothing at all.
  r.Counts(1, 2, 2, true);
  // In the "too many" row one of the three connected guests is not calibrated; here both are. No
  // status is raised, so a listener stays at the last one it got.
  EXPECT_TRUE(r.announced.empty());
}

// The slider alone drives the connection: no guests, no service. A change takes effect at the
// display's next refresh, not at once, so each step waits 0.6 s before looking.
TEST(GuideIndicatorController, StartsThePeerConnectionWhileGuestsAreExpected) {
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  DisplayRig r;
  World::Scope scope(r.d.world);
  // The world must be on a network before the slider goes up, as the service started then needs
  // one to run on.
  network->Attach(r.d.world, "guide");
  r.d.world.RunFor(1.0, kFrame);
  EXPECT_FALSE(r.d.channel->isRunning && r.d.channel->isInitializing) << "nobody expected";
  r.slider->SetValue(2);
  r.d.world.RunFor(0.6, kFrame);
  EXPECT_TRUE(r.d.channel->isRunning);
  r.slider->SetValue(0);
  r.d.world.RunFor(0.6, kFrame);
  EXPECT_FALSE(r.d.channel->isRunning) << "stopped at the next refresh";
}

// Follows the button through its statuses: missing guests or a wrong number turn it off, missing
// content only changes the label. Then disabling must cut it off from the display.
TEST(StartStationButtonLogic, ListensOncePerEnablingAndStopsListeningWhenDisabled) {
  DisplayRig r;
  World::Scope scope(r.d.world);
  r.d.world.Step(kFrame);
  r.Counts(2, 0, 0, false);
  StartStationButtonLogic* logic = nullptr;
  Engine::Node *active = nullptr, *inactive = nullptr;
  Engine::Text* label = nullptr;
  // Both button nodes and the label are children of the button's own node, so switching between
  // the active and inactive look leaves the logic itself running.
  r.d.world.Build([&] {
    Engine::Node* button = r.d.world.CreateNode("start");
    active = r.d.world.CreateNode("active", button);
    inactive = r.d.world.CreateNode("inactive", button);
    label = r.d.world.CreateNode("label", button)->AddComponent<Engine::Text>();
    logic = button->AddComponent<StartStationButtonLogic>();
    logic->guideIndicatorController = r.display->Weak<GuideIndicatorController>();
    logic->activeButton = active->Weak();
    logic->inactiveButton = inactive->Weak();
    logic->statusLabel = label->Weak<Engine::Text>();
  });
  // Enabling again and again must leave the button listening, and the single disable further down
  // must then be enough to stop it. A subscription left over from an earlier round would still
  // write the label there.
  for (int i = 0; i < 3; ++i) {
    logic->SetEnabled(false);
    logic->SetEnabled(true);
  }
  EXPECT_TRUE(logic->IsListening());
  std::size_t listeners = 0;
  auto count = r.display->guestStatusEvent.Subscribe([&](ConnectionStatus) { ++listeners; });
  r.Counts(2, 1, 1, true);
  EXPECT_EQ(label->GetText(), "StartButton.NotAllGuestsConnected");
  EXPECT_FALSE(active->ActiveSelf());
  r.Counts(2, 2, 2, false);
  EXPECT_EQ(label->GetText(), "StartButton.NotAllContentDownloaded");
  EXPECT_TRUE(active->ActiveSelf()) << "usable with content missing";
  r.Counts(2, 3, 2, true);
  EXPECT_FALSE(active->ActiveSelf()) << "wrong guest number";
  logic->SetEnabled(false);
  EXPECT_FALSE(logic->IsListening());
  // A text that no status produces. With the button disabled, the missing guest announced next
  // would overwrite it if a subscription were still in place.
  label->SetText("kept");
  r.Counts(2, 1, 1, true);
  EXPECT_EQ(label->GetText(), "kept");
}

// With no guests there is nobody to wait for, so enabling the button starts the tour without a
// press, and the button then fades and hides itself.
TEST(StartStationButtonLogic, WithNoGuestsExpectedAndAROnItStartsTheTourAtOnce) {
  DisplayRig r;
  World::Scope scope(r.d.world);
  r.d.world.Step(kFrame);
  r.Counts(0, 0, 0, true);
  StartStationButtonLogic* logic = nullptr;
  r.d.world.Build([&] {
    Engine::Node* button = r.d.world.CreateNode("start");
    button->AddComponent<Engine::CanvasGroup>();
    // Kept inactive while the references are set and the logs are marked, so that enabling it
    // below is the one thing that can start the tour.
    button->SetActive(false);
    logic = button->AddComponent<StartStationButtonLogic>();
    logic->guideIndicatorController = r.display->Weak<GuideIndicatorController>();
    logic->guideModeController = r.d.controller->Weak<GuideModeController>();
    logic->arCalibration = r.d.ar->Weak<IGuideAR>();
    logic->startTourButton = r.d.button->Weak<IStartTourButton>();
  });
  r.d.log.clear();
  // Marks where the channel's log stands now. The search below begins at this mark, so a startTour
  // line from the set-up cannot satisfy it.
  r.d.MarkLog();
  logic->GetNode().SetActive(true);
  // Stepped frame by frame, long enough for the fade to end, because the hide comes only after it.
  r.d.world.RunFor(1.0, kFrame);
  const auto sent = r.d.LogicLines();
  EXPECT_NE(std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(r.d.logicMark), sent.end(),
                         [](const std::string& l) { return l.find("startTour") != std::string::npos; }),
            sent.end())
      << "the tour started";
  EXPECT_NE(std::find(r.d.log.begin(), r.d.log.end(), "button hide"), r.d.log.end()) << "hidden after its fade";
}

// A gesture listener on a screen 1000 wide, fed with made-up touches. Taps at 100 and 900 fall on
// the two sides, 500 falls in the middle.
struct GestureRig {
  TourDevice d{std::make_shared<Data::Guide>()};
  ScreenSwipeGesture* gesture = nullptr;
  explicit GestureRig(const std::string& project) {
    World::Scope scope(d.world);
    // The project name is set before the gesture is created, since it decides whether the gesture
    // listens at all.
    d.settings->projectName = project;
    Engine::Screen::Of(d.world).SetSize(1000, 2000, 400);
    d.world.Build([&] {
      gesture = d.world.CreateNode("gesture")->AddComponent<ScreenSwipeGesture>();
      gesture->arCalibration = d.ar->Weak<IGuideAR>();
    });
  }
  // Runs one frame with the given touches. They are set after the input has begun its new frame
  // and before the world steps, so the components see them in that step.
  void Frame(std::vector<Engine::Touch> touches) {
    auto& input = d.world.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches(std::move(touches));
    d.world.Step(kFrame);
  }
  // A tap (down, up) at x.
  void Tap(float x) {
    // One finger goes down in one frame and up in the next, and a frame without touches follows.
    // The empty frame lets the finger be gone before the next tap uses the same id.
    Frame({{1, {x, 1000.0f}, Engine::TouchPhase::Began}});
    Frame({{1, {x, 1000.0f}, Engine::TouchPhase::Ended}});
    Frame({});
  }
};

TEST(ScreenSwipeGesture, TenAlternatingTapsWithin3SecondsResetTheCalibration) {
  GestureRig r("Tours");
  World::Scope scope(r.d.world);
  r.Frame({});
  ASSERT_TRUE(r.gesture->IsListening());
  r.d.log.clear();
  // Starts at 900 and changes side with each tap, so all ten count. They take only a few frames
  // each and fit well into the 3 seconds.
  for (int i = 0; i < 10; ++i) r.Tap(i % 2 ? 100.0f : 900.0f);
  EXPECT_EQ(r.gesture->TriggerCount(), 1);
  EXPECT_EQ(r.d.log, (Log{"reset calibration 101"}));
  // The same side twice does not count; the middle never counts.
  for (int i = 0; i < 10; ++i) r.Tap(i % 3 == 0 ? 500.0f : 900.0f);
  // That round was two taps at 900 with one at 500 between the pairs, so the side never changed.
  // The count stays at the one trigger from before.
  EXPECT_EQ(r.gesture->TriggerCount(), 1);
  // Too slow: the window restarts.
  GestureRig slow("Tours");
  // Makes the second world the current one while the first is still in scope.
  World::Scope slowScope(slow.d.world);
  slow.Frame({});
  // The waits alone put 9 x 0.4 = 3.6 s between the first and the tenth tap, more than the 3 s
  // window, although the sides alternate as they should.
  for (int i = 0; i < 10; ++i) {
    slow.Tap(i % 2 ? 100.0f : 900.0f);
    slow.d.world.RunFor(0.4, kFrame);
  }
  EXPECT_EQ(slow.gesture->TriggerCount(), 0);
}

TEST(ScreenSwipeGesture, NeverListensInAnotherProjectOrWhileAnObjectIsSelected) {
  GestureRig other("CityTour");
  {
    // An inner block, so that this world's scope ends before the next rig's begins.
    World::Scope scope(other.d.world);
    other.Frame({});
    EXPECT_FALSE(other.gesture->IsListening());
  }
  GestureRig r("Tours");
  World::Scope scope(r.d.world);
  r.Frame({});
  // The gesture is listening in this project, so the ten alternating taps would reset the
  // calibration. The selected object alone holds them back.
  r.gesture->SetObjectSelected(true);
  for (int i = 0; i < 10; ++i) r.Tap(i % 2 ? 100.0f : 900.0f);
  EXPECT_EQ(r.gesture->TriggerCount(), 0);
  r.gesture->SetEnabled(false);
  EXPECT_FALSE(r.gesture->IsListening());
}

// Visibility needs a persona that may edit, AR switched on and a project other than "QTV". The
// last row differs from the first only in the project, which shows that it overrides the other
// two.
TEST(ToggleTopMenu, VisibleToEditorsWhileAROnAndNeverInQTV) {
  struct Case {
    const char* name;
    std::shared_ptr<Data::Persona> persona;
    const char* project;
    bool arOn, visible;
  };
  const Case cases[] = {
      {"a guide in AR", std::make_shared<Data::Guide>(), "CityTour", true, true},
      {"a guide on the map", std::make_shared<Data::Guide>(), "CityTour", false, false},
      {"a guest in AR", std::make_shared<Data::Guest>(), "CityTour", true, false},
      {"a traveller in AR", std::make_shared<Data::Traveller>(), "CityTour", true, false},
      {"a guide in QTV", std::make_shared<Data::Guide>(), "QTV", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TourDevice d(c.persona);
    World::Scope scope(d.world);
    d.settings->projectName = c.project;
    // Starts from the opposite of the wanted state, so that the Switch below is a real change and
    // not a repeat of the current value.
    d.ar->on = !c.arOn;
    ToggleTopMenu* menu = nullptr;
    d.world.Build([&] {
      Engine::Node* node = d.world.CreateNode("menu");
      node->AddComponent<Engine::CanvasGroup>();
      menu = node->AddComponent<ToggleTopMenu>();
      menu->arCalibration = d.ar->Weak<IGuideAR>();
    });
    // The menu gets a frame to start before AR switches, so that it is there to notice the change.
    d.world.Step(kFrame);
    d.ar->Switch(c.arOn);
    EXPECT_EQ(menu->IsVisible(), c.visible);
  }
}

// Switching the mode on twice must not record the canvases twice. A second recording would find
// them already off, and leaving the mode would then restore them as off.
TEST(LivestreamModeController, HidesCanvasesOnceAndRestoresTheirOwnState) {
  TourDevice d(std::make_shared<Data::Guest>());
  World::Scope scope(d.world);
  LivestreamModeController* live = nullptr;
  Engine::Canvas *own = nullptr, *child = nullptr, *offBefore = nullptr, *grandchild = nullptr;
  Engine::Node* watermark = nullptr;
  d.world.Build([&] {
    Engine::Node* hideable = d.world.CreateNode("hud");
    own = hideable->AddComponent<Engine::Canvas>();
    child = d.world.CreateNode("child", hideable)->AddComponent<Engine::Canvas>();
    offBefore = d.world.CreateNode("off", hideable)->AddComponent<Engine::Canvas>();
    // Off before the mode begins. It is recorded like the others, so that leaving the mode puts
    // back its own state instead of switching everything on.
    offBefore->SetEnabled(false);
    grandchild = d.world.CreateNode("grandchild", &child->GetNode())->AddComponent<Engine::Canvas>();
    watermark = d.world.CreateNode("watermark");
    watermark->SetActive(false);
    live = d.world.CreateNode("live")->AddComponent<LivestreamModeController>();
    live->liveStreamUIHideables = {hideable->Weak()};
    live->liveStreamWatermark = watermark->Weak();
  });
  live->SetLiveStreamMode(true);
  live->SetLiveStreamMode(true);
  // The three are the node's own canvas, the child and the one that was off; the grandchild is not
  // among them.
  EXPECT_EQ(live->liveStreamUIList.size(), 3u) << "recorded once";
  EXPECT_FALSE(own->Enabled());
  EXPECT_FALSE(child->Enabled());
  EXPECT_TRUE(grandchild->Enabled()) << "grandchildren are not visited";
  EXPECT_TRUE(watermark->ActiveSelf());
  live->SetLiveStreamMode(false);
  // Leaving a second time must change nothing: the canvases keep their restored states and the
  // watermark stays hidden.
  live->SetLiveStreamMode(false);
  EXPECT_TRUE(own->Enabled());
  EXPECT_TRUE(child->Enabled());
  EXPECT_FALSE(offBefore->Enabled()) << "off before, off after";
  EXPECT_FALSE(watermark->ActiveSelf());
}

// Only the value 1 shows the layer. The 2 is tried as well, so a check for anything other than 0
// would fail.
TEST(PaparazzoUIController, ShowsItsLayerOnlyWithThePreferenceSet) {
  for (int value : {0, 1, 2}) {
    TourDevice d(std::make_shared<Data::Guest>());
    World::Scope scope(d.world);
    // Written before the controller exists, so the value is in place whenever the controller reads
    // it as it starts.
    d.world.Prefs().SetInt(PaparazzoUIController::kPreferenceKey, value);
    Engine::Node* layer = nullptr;
    d.world.Build([&] {
      layer = d.world.CreateNode("layer");
      d.world.CreateNode("paparazzo")->AddComponent<PaparazzoUIController>()->paparazzoUI = layer->Weak();
    });
    // The layer is created active, so for 0 and 2 this frame has to switch it off.
    d.world.Step(kFrame);
    EXPECT_EQ(layer->ActiveSelf(), value == 1) << value;
  }
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
