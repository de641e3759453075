// The guide mode controller: the tour-started event, persona modes with the
// start button's 1-s check, the senders' persona and sync rules, the
// calibration success by persona, the corner gestures with the promotion
// mode, and the saved-state restore's 5-minute window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuidedTourRig.h"
#include "ar/scene/SceneNames.h"
#include "engine/Screen.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;
using P = std::shared_ptr<Data::Persona>;

// These helpers make a new persona at each call, so no two cases share one.
P Guest() { return std::make_shared<Data::Guest>(); }
P Guide() { return std::make_shared<Data::Guide>(); }
P Creator() { return std::make_shared<Data::Creator>(); }
P Traveller() { return std::make_shared<Data::Traveller>(); }

TEST(GuideModeController, EveryWriteOfTheTourStateRaisesTheEvent) {
  TourDevice d(Guest());
  int raised = 0;
  auto token = d.controller->OnTourStateChanged.Subscribe([&] { ++raised; });
  // Writes true twice and then false. Three events show that a write raises the event even when
  // the value stays the same, so listeners must not take it as a sign of change.
  for (bool value : {true, true, false}) d.controller->SetIsTourStarted(value);
  EXPECT_EQ(raised, 3);
  EXPECT_FALSE(d.controller->isTourStarted());
  // The handler writes to a local counter that is gone before the device is, so it is removed
  // while both still exist.
  token.Remove();
}

// Each case starts as a guest and then changes persona, so the log holds just what the change
// itself does. Only a guide turns guide mode on, but a creator and a traveller also get the panel
// and the colliders.
TEST(GuideModeController, PersonaModesSwitchGuideAndCreatorMode) {
  struct Case {
    const char* name;
    P persona;
    bool guideMode;
    Log calls;
  } cases[] = {
      {"guide", Guide(), true,
       {"panel all", "colliders objectA", "colliders target", "close button", "button show"}},
      {"guest: nothing changes", Guest(), false, {}},
      {"creator", Creator(), false, {"panel all", "colliders objectA", "colliders target"}},
      {"traveller", Traveller(), false, {"panel all", "colliders objectA", "colliders target"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TourDevice d(Guest());
    World::Scope scope(d.world);
    Engine::Node* root = d.world.CreateNode("10", d.origin);
    d.world.CreateNode("objectA", root)->SetTag(ARScene::SceneNames::kObjectPrefabTag);
    Engine::Node* hidden = d.world.CreateNode("objectB", root);
    hidden->SetTag(ARScene::SceneNames::kObjectPrefabTag);
    // The inactive object is missing from the expected calls while the target, inactive as well,
    // is in them. So objects count only while active, but navigation targets are reached in either
    // state.
    hidden->SetActive(false);
    Engine::Node* target = d.world.CreateNode("target", root);
    target->SetTag(ARScene::SceneNames::kNavigationTargetTag);
    target->SetActive(false);

    Data::UserManager::SetCurrentPersona(c.persona);
    EXPECT_EQ(d.controller->isGuideModeEnabled, c.guideMode);
    EXPECT_EQ(d.log, c.calls);
    // Read after the persona change, so a check made at once by the change is not counted. In the
    // next 2.05 s the timer fires at 1 s and 2 s, which gives 2; the extra 0.05 s keeps the second
    // one clear of the edge.
    const int checks = d.button->checks;
    d.world.RunFor(2.05);
    EXPECT_EQ(d.button->checks - checks, c.guideMode ? 2 : 0) << "the 1-s check runs only in guide mode";
  }
}

// Changing to a guest touches nothing, so guide mode and its check both stay on from before.
// Changing to a creator ends both. The one column checking stands for the check and for
// isGuideModeEnabled, as they go together here.
TEST(GuideModeController, LeavingGuideModeForAGuestKeepsTheCheckForACreatorStopsIt) {
  struct Case {
    P next;
    bool checking;
  } cases[] = {{Guest(), true}, {Creator(), false}};
  for (const Case& c : cases) {
    TourDevice d(Guide());
    World::Scope scope(d.world);
    Data::UserManager::SetCurrentPersona(c.next);
    // The count so far is the baseline, so checks made while still a guide do not hide a timer
    // that has stopped.
    const int checks = d.button->checks;
    d.world.RunFor(3.05);
    EXPECT_EQ(d.button->checks > checks, c.checking) << c.next->Name();
    EXPECT_EQ(d.controller->isGuideModeEnabled, c.checking) << c.next->Name();
  }
}

// Follows the button over three runs of the 1-s check, at about 1, 2 and 3 s. The first wait of
// 1.05 s puts the later ones just past each check as well.
TEST(GuideModeController, TheStartButtonIsInteractableOnceEveryPeerIsCalibrated) {
  TourDevice d(Guide());
  World::Scope scope(d.world);
  d.channel->connectionPeerId = "guide";
  d.channel->RunCommand({TourCommandType::hello, {}, {}, "guide"});  // the own entry
  // The guest is put straight into the peer table without a calibration message, so it counts as
  // connected but not as calibrated.
  d.channel->connectedPeers.emplace("guestA", PeerInfo(d.channel->NowUnixSeconds()));
  d.world.RunFor(1.05);
  EXPECT_TRUE(d.button->interactable) << "counted before the connected count removes the own entry";
  d.world.RunFor(1.0);
  EXPECT_FALSE(d.button->interactable);
  // With the guest calibrated the counts match again, one of one, but the button changes only at
  // the next check and not when the command runs.
  d.channel->RunCommand({TourCommandType::isCalibrated, {}, {}, "guestA"});
  d.world.RunFor(1.0);
  EXPECT_TRUE(d.button->interactable);
}

// Starting a tour and stopping a station go out only from a guide, while next scene and rewind go
// out from a guest too. The sync flag matters for the guide's stop and idle screen: without it
// nothing is sent, and the stop does not bring the button back either.
TEST(GuideModeController, SendersFollowPersonaAndGuideSync) {
  struct Case {
    const char* name;
    P persona;
    bool sync;
    std::function<void(GuideModeController&)> act;
    std::vector<std::string> sent;
    Log calls;
  } cases[] = {
      {"guest start tour", Guest(), true, [](GuideModeController& g) { g.SyncedStartTour(); }, {}, {}},
      {"guest stop station", Guest(), true, [](GuideModeController& g) { g.SyncedStopStation(); }, {}, {}},
      {"guide start tour", Guide(), true, [](GuideModeController& g) { g.SyncedStartTour(); },
       {"startTour to all peers"}, {}},
      {"guide stop station brings the button back", Guide(), true,
       [](GuideModeController& g) { g.SyncedStopStation(); }, {"stopStation to all peers"}, {"button show"}},
      {"guide stop station without sync", Guide(), false, [](GuideModeController& g) { g.SyncedStopStation(); }, {},
       {}},
      {"idle screen without sync", Guide(), false, [](GuideModeController& g) { g.SyncedShowIdleScreen(true); }, {},
       {}},
      {"idle screen with sync", Guide(), true, [](GuideModeController& g) { g.SyncedShowIdleScreen(true); },
       {"showIdleScreen to all peers"}, {}},
      {"empty station id", Guide(), true, [](GuideModeController& g) { g.SyncedSetCurrentStation(""); }, {}, {}},
      {"next scene", Guest(), true, [](GuideModeController& g) { g.SyncedNextScene(); }, {"nextScene to all peers"},
       {}},
      {"rewind", Guest(), true, [](GuideModeController& g) { g.SyncedRewindAudio(10); },
       {"skipAudioSeconds to all peers"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TourDevice d(c.persona, c.sync);
    World::Scope scope(d.world);
    c.act(*d.controller);
    EXPECT_EQ(d.Sent(), c.sent);
    EXPECT_EQ(d.log, c.calls);
    // The saved-state time stays empty in each case, so none of these calls stores a state for a
    // later restore.
    EXPECT_EQ(d.Pref(GuideModeController::kLastSetKey), "");
  }
}

// startsTour is the state after the call, not a change. In the last row it is true because the
// tour was running before; a guide never starts it by calibrating, but gets the start button, and
// only with AR on and no tour running.
TEST(GuideModeController, CalibrationSuccessStartsTheTourOnlyWithoutAGuide) {
  struct Case {
    P persona;
    bool tourStarted;
    bool arOn;
    bool startsTour;
    Log calls;
  } cases[] = {
      {Traveller(), false, true, true, {"vibrate"}},
      {Creator(), false, true, true, {"vibrate"}},
      {Guest(), false, true, false, {"vibrate"}},
      {Guide(), false, true, false, {"vibrate", "button show"}},
      {Guide(), false, false, false, {"vibrate"}},
      {Guide(), true, true, true, {"vibrate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.persona->Name()) + (c.arOn ? "" : ", AR off"));
    TourDevice d(c.persona);
    World::Scope scope(d.world);
    d.controller->SetIsTourStarted(c.tourStarted);
    d.ar->on = c.arOn;
    // Drops what the set-up wrote, so the log holds only the calls made by the calibration
    // success.
    d.log.clear();
    d.controller->OnCalibrationSucceeded();
    EXPECT_EQ(d.controller->isTourStarted(), c.startsTour);
    EXPECT_EQ(d.log, c.calls);
  }
}

// A guide's device with a 1080 x 1920 screen and three canvases, one of them on the list of those
// to keep. Taps go straight to OnFingerDown, and the world's clock moves between them, so the
// tests set the pace exactly.
class CornerGestureTest : public ::testing::Test {
 protected:
  TourDevice d{Guide()};
  World::Scope scope{d.world};
  std::vector<Engine::WeakPtr<Engine::Canvas>> canvases;
  Engine::Canvas* map = nullptr;
  Engine::Canvas* kept = nullptr;
  Engine::Canvas* popup = nullptr;

  void SetUp() override {
    Engine::Screen::Of(d.world).SetSize(1080, 1920);
    map = d.world.CreateNode("MapCanvas")->AddComponent<Engine::Canvas>();
    kept = d.world.CreateNode("CaptureCanvas")->AddComponent<Engine::Canvas>();
    popup = d.world.CreateNode("PopupCanvas")->AddComponent<Engine::Canvas>();
    for (Engine::Canvas* c : {map, kept, popup}) canvases.push_back(c->Weak<Engine::Canvas>());
    // Hands out a pointer to the fixture's own vector and not a copy, so when the controller drops
    // a canvas from the list, the test sees it.
    d.controller->allSceneCanvases = [this] { return &canvases; };
    d.controller->dontHideInPromotionMode = {kept->Weak<Engine::Canvas>()};
    d.log.clear();
  }
  // Taps `count` times, 100 ms apart, after waiting `pause` seconds.
  void Taps(glm::vec2 at, int count, double pause = 0.1) {
    // Only the first tap waits for the given pause; the rest follow at 0.1 s. With the default
    // pause a second call carries on the count of the one before, with a longer one it starts
    // afresh.
    for (int i = 0; i < count; ++i) {
      d.world.RunFor(i == 0 ? pause : 0.1);
      d.controller->OnFingerDown(at);
    }
  }
  // Read from the map canvas, which is not on the keep list and is therefore off just while
  // promotion mode is on.
  bool PromotionOn() const { return !map->Enabled(); }
};

TEST_F(CornerGestureTest, TheFifthQuickTapInTheBottomRightTogglesPromotionMode) {
  const glm::vec2 corner{1000, 100};
  // 80 from the right edge and 100 up from the bottom. The results fit a count that a slow tap
  // sets to 0 and each quick tap raises by one, toggling at 4: that is the fifth tap, and then, as
  // the toggle resets it, the ninth.
  Taps(corner, 4, 1.0);
  EXPECT_FALSE(PromotionOn());
  Taps(corner, 1);
  EXPECT_TRUE(PromotionOn());
  EXPECT_TRUE(kept->Enabled()) << "listed canvases stay";
  EXPECT_FALSE(popup->Enabled());
  EXPECT_EQ(d.log, (Log{"clouds hide", "planes hide", "landscape"}));

  Taps(corner, 3);  // six to eight count 1 to 3
  EXPECT_TRUE(PromotionOn());
  Taps(corner, 1);
  EXPECT_FALSE(PromotionOn()) << "the ninth tap toggles back";
  EXPECT_TRUE(popup->Enabled());
  EXPECT_EQ(d.log.back(), "orientations");
}

TEST_F(CornerGestureTest, ASlowTapOrAnotherPlaceDoesNotCount) {
  const glm::vec2 corner{1000, 100};
  Taps(corner, 4, 1.0);
  // A pause of 0.5 s is already too slow, so these four reach only 3 on the count. The single
  // quick tap after them makes it 4 and toggles.
  Taps(corner, 4, 0.5);  // the slow tap starts the count again
  EXPECT_FALSE(PromotionOn());
  Taps(corner, 1);
  EXPECT_TRUE(PromotionOn());

  // Each place gets six taps, one more than a toggle needs. The first is too high at 150, the
  // second too far in at 150 from the right edge, and the third lies on the edge itself, which is
  // outside the corner too.
  for (glm::vec2 elsewhere : {glm::vec2{1000, 150}, glm::vec2{930, 100}, glm::vec2{1080, 100}}) {
    Taps(elsewhere, 6, 1.0);
    EXPECT_TRUE(PromotionOn()) << elsewhere.x << "," << elsewhere.y;
  }
}

// The same five taps do nothing until the capture view is visible. The 1 s pause before the second
// round keeps the first five from counting towards it.
TEST_F(CornerGestureTest, BottomLeftTogglesPromotionOnlyOverTheCaptureView) {
  const glm::vec2 corner{100, 100};
  Taps(corner, 5, 1.0);
  EXPECT_FALSE(PromotionOn());
  d.screen->captureVisible = true;
  Taps(corner, 5, 1.0);
  EXPECT_TRUE(PromotionOn());
}

// A canvas may be destroyed while the list still holds its weak pointer. Toggling has to skip it
// and remove it, which takes the list from three to two, and still switch the others.
TEST_F(CornerGestureTest, GoneCanvasesAreDroppedAndTwoTogglesRestoreTheRest) {
  d.world.DestroyImmediate(&popup->GetNode());
  d.controller->TogglePromotionMode();
  EXPECT_EQ(canvases.size(), 2u);
  EXPECT_TRUE(PromotionOn());
  d.controller->TogglePromotionMode();
  EXPECT_TRUE(map->Enabled());
  EXPECT_TRUE(kept->Enabled());
}

// The window is open at its end: 299,999 ms is restored, 300,000 ms is not. The defaults are
// station "001" and scene "10", which is also where unknown ids end up, although such a state
// still counts as restored and is still answered.
TEST(GuideModeController, RestoresASavedStateYoungerThanFiveMinutes) {
  struct Case {
    const char* name;
    std::int64_t age;
    std::string station;
    std::string scene;
    // Set to 1 in the expired case on purpose, to show that a state too old to restore does not
    // start the tour either.
    int started;
    bool restored;
    std::string stationAfter;
    std::string sceneAfter;
  } cases[] = {
      {"299,999 ms old", 299'999, "002", "20", 0, true, "002", "20"},
      {"300,000 ms old", 300'000, "002", "20", 1, false, "001", "10"},
      {"started", 1000, "001", "11", 1, true, "001", "11"},
      {"ids the database no longer holds", 1000, "404", "404", 0, true, "001", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TourDevice d(Guide());
    World::Scope scope(d.world);
    auto& prefs = d.world.Prefs();
    prefs.SetString(GuideModeController::kCurrentStationKey, c.station);
    prefs.SetString(GuideModeController::kCurrentSceneKey, c.scene);
    // The time is taken back from the world's own clock, which does not move before the restore,
    // so the ages at the edge are exact to the millisecond.
    prefs.SetString(GuideModeController::kLastSetKey, std::to_string(d.world.GetClock().UnixMillisNow() - c.age));
    prefs.SetInt(GuideModeController::kStationStartedKey, c.started);

    d.controller->RestoreSavedGuideState();
    EXPECT_EQ(d.CurrentStationId(), c.stationAfter);
    EXPECT_EQ(d.CurrentSceneId(), c.sceneAfter);
    EXPECT_EQ(d.Logged("restoring guide scene state from PlayPrefs"), c.restored);
    EXPECT_EQ(!d.Sent().empty(), c.restored) << "the scene-state reply goes to the group";
    // The start comes about 1 s after the restore. At 0.95 s it must not have happened yet; 0.1 s
    // later it must have.
    d.world.RunFor(0.95);
    EXPECT_FALSE(d.controller->isTourStarted());
    d.world.RunFor(0.1);
    const bool starts = c.restored && c.started == 1;
    EXPECT_EQ(d.controller->isTourStarted(), starts);
    // Counts the entries, so a start that ran twice would fail here although the tour state would
    // look right.
    EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "start AR"), starts ? 1 : 0);
  }
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
