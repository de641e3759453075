/*
 * Covers a scavenger hunt from its text helpers to a whole game, and then a generator of
 * information panels. In the hunt tests the camera is placed on pieces, distance triggers report
 * them to the controller, and the controller updates the HUD, which opens a result page in a
 * recording web view. The HUD is reached by way of the world, so the hunt fixture registers it
 * before a game is added. One controller at a time is active in a world, and pieces, countdown and
 * routines belong to the game it runs. The panel tests fill title and clip lists and inspect the
 * nodes made from them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KitTestRig.h"
#include "content/ContentLocalization.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ScavengerHuntGameController.h"
#include "content/ScavengerHuntProgressbar.h"
#include "content/ScavengerHuntSpawnPoint.h"
#include "content/TextPOIManager.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Image.h"
#include "engine/PlayerPreferences.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/Toggle.h"
#include "engine/VideoClip.h"
#include "frame/Logger.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/webview/SimulatedWebView.h"

namespace Mirvel::Content {
namespace {

using Platform::WebView::SimulatedWebView;

// The login is cut at its @ before encoding, so "anna+hunt&co" becomes "anna%2Bhunt%26co"; without
// encoding, the & would begin a new parameter. Of two trailing slashes one stays, turning "r//"
// into "r/". The time is handed over as text and encoded too: "1,5" becomes "1%2C5". Empty values
// still keep their parameter names.
TEST(ScavengerHuntAddressTest, EveryValueIsPercentEncodedAndOneTrailingSlashIsCut) {
  struct Case {
    std::string base, login, station, time, expected;
  };
  const std::vector<Case> cases = {
      {"https://h.org/r/", "anna+hunt&co@example.org", "001", "21.5",
       "https://h.org/r?user=anna%2Bhunt%26co&station=001&time=21.5&special=2"},
      {"https://h.org/r//", "bob@x.org", "001", "3", "https://h.org/r/?user=bob&station=001&time=3&special=2"},
      {"https://h.org/r", "no-at-sign", "0 1", "1,5", "https://h.org/r?user=no-at-sign&station=0%201&time=1%2C5&special=2"},
      {"", "", "", "0", "?user=&station=&time=0&special=2"},
      {"https://h.org/r", "a=b#c?d@x", "001", "1", "https://h.org/r?user=a%3Db%23c%3Fd&station=001&time=1&special=2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScavengerHuntProgressbar::ResultAddress(c.base, c.login, c.station, c.time, 2), c.expected) << c.login;
}

// The sign is taken off first and put in front of the padded minutes: -605 seconds is 10 minutes
// and 5 seconds, shown as "-10:05". Fractions are dropped, so 59.99 stays at "00:59" and does not
// turn into a minute.
TEST(ScavengerHuntTimeTextTest, MinutesAndSecondsAreCutNotRounded) {
  const std::vector<std::pair<float, std::string>> cases = {
      {75.4f, "01:15"}, {-5.0f, "-00:05"}, {600.0f, "10:00"}, {-605.0f, "-10:05"}, {59.99f, "00:59"}, {0.0f, "00:00"}};
  for (const auto& [time, text] : cases) EXPECT_EQ(ScavengerHuntProgressbar::FormatTime(time), text) << time;
}

// The HUD with its named elements, terms for its pages and a recording web view.
class HudTest : public ::testing::Test {
 protected:
  Engine::World world;
  Engine::World::Scope scope{world};
  ScavengerHuntProgressbar* hud = nullptr;
  // Keeps each web view the HUD asked for, so a test can still inspect one after the HUD has
  // closed it. The last element is the newest.
  std::vector<std::shared_ptr<SimulatedWebView>> pages;
  // Read through a callback when an address is built, so a change made during a test would count.
  std::string login = "anna+hunt&co@example.org";

  void SetUp() override {
    auto& terms = Platform::Localization::LocalizationManager::Of(world);
    std::string error;
    // The page addresses are terms like any other text, looked up by the keys assigned to the HUD
    // below. The win address ends in a slash to show that it is cut on the way to the result page.
    ASSERT_TRUE(terms.AddSource("Terms").ImportCsv(
        "Key,Type,Desc,English [en]\r\n"
        "Hunt.WinURL,Text,,https://h.org/result/\r\n"
        "Hunt.TutorialURL,Text,,https://h.org/tutorial\r\n"
        "Hunt.Win,Text,,Your result\r\n"
        "Hunt.Settings,Text,,How to play\r\n",
        Platform::Localization::TermMergeMode::Replace, error))
        << error;
    terms.UpdateSources();
    Engine::Node* node = world.CreateNode("Hud");
    node->AddComponent<Engine::RectTransform>();
    // Makes a named node with a RectTransform. The names matter, since the HUD finds its elements
    // by them.
    auto child = [&](const std::string& name, Engine::Node* parent) {
      Engine::Node* n = world.CreateNode(name, parent);
      n->AddComponent<Engine::RectTransform>();
      return n;
    };
    child("ProgressBar", node);
    child("PuzzleAmountText", node)->AddComponent<Engine::Text>();
    child("TimeText", node)->AddComponent<Engine::Text>();
    Engine::Node* button = child("GameSettingsButton", node);
    button->AddComponent<Engine::Button>();
    child("Label", button)->AddComponent<Engine::Text>();
    Engine::Node* controls = child("WebViewControlls", node);
    child("ShowAgainToggle", controls)->AddComponent<Engine::Toggle>();
    child("WebCloseButton", controls)->AddComponent<Engine::Button>();
    // Added once its elements exist, and followed by a frame after the settings are assigned, so
    // its start finds everything.
    hud = node->AddComponent<ScavengerHuntProgressbar>();
    hud->winURLTerm = "Hunt.WinURL";
    hud->tutorialURLTerm = "Hunt.TutorialURL";
    hud->buttonWinTerm = "Hunt.Win";
    hud->gameSettingsButtonTextTerm = "Hunt.Settings";
    hud->currentLogin = [this] { return login; };
    hud->currentStationID = [] { return std::string("001"); };
    // Replaces the real page view by a simulated one, which records address, scripts and closing
    // without loading anything.
    hud->makeWebView = [this] {
      pages.push_back(std::make_shared<SimulatedWebView>());
      return pages.back();
    };
    world.Step(0.1);
  }
  // The world holds a single toggle, so the search needs no name.
  Engine::Toggle* ToggleOf() { return world.FindComponent<Engine::Toggle>(true); }
  // Empty while the HUD has no view open, even though earlier views remain in the list.
  std::string OpenAddress() const {
    return hud->WebView() && !pages.empty() ? pages.back()->address : std::string();
  }
};

TEST_F(HudTest, TheTutorialShowsUntilTheVisitorTicksDontShowAgainAndAgainOnceCleared) {
  hud->ResetAndShow(true);
  EXPECT_EQ(OpenAddress(), "https://h.org/tutorial");
  ToggleOf()->SetIsOn(true);
  // The default of -1 tells a choice that was not stored apart from a stored 0 or 1.
  EXPECT_EQ(world.Prefs().GetInt(ScavengerHuntProgressbar::kTutorialPreference, -1), 1);
  EXPECT_FALSE(world.Prefs().Dirty()) << "the choice is saved at once";
  hud->ResetAndShow(true);
  EXPECT_EQ(OpenAddress(), "") << "ticked: no tutorial at the next start";
  // Clearing the tick stores 0 and opens nothing by itself; the tutorial returns at the next
  // ResetAndShow.
  ToggleOf()->SetIsOn(false);
  EXPECT_EQ(world.Prefs().GetInt(ScavengerHuntProgressbar::kTutorialPreference, -1), 0);
  hud->ResetAndShow(true);
  EXPECT_EQ(OpenAddress(), "https://h.org/tutorial");
}

TEST_F(HudTest, AWinOpensTheEncodedResultPageWhichThePageButtonReopensUntilTheNextReset) {
  // Passing false starts without the tutorial, so the page that opens next is owed to the win.
  hud->ResetAndShow(false);
  EXPECT_EQ(OpenAddress(), "");
  // The played time and the number of special pieces end up as time=21.5 and special=1.
  hud->ShowCongratulationMessage(21.5f, 1);
  EXPECT_EQ(OpenAddress(), "https://h.org/result?user=anna%2Bhunt%26co&station=001&time=21.5&special=1");
  EXPECT_EQ(pages.back()->scripts.size(), 1u) << "the bridge script";
  hud->CloseWebView();
  EXPECT_TRUE(pages.back()->closed);
  // Relies on the search returning the settings button, which SetUp creates before the close
  // button.
  world.FindComponent<Engine::Button>(true)->OnClick().Raise();
  EXPECT_EQ(OpenAddress(), "https://h.org/result?user=anna%2Bhunt%26co&station=001&time=21.5&special=1");
  // After a win the button leads to the result page; the reset points it back at the tutorial.
  hud->ResetUI();
  EXPECT_EQ(hud->CurrentURL(), "https://h.org/tutorial");
}

TEST_F(HudTest, ProgressOutOfRangeClampsTheBarAndLeavesTheCount) {
  // A valid call first, so the texts checked below have an earlier value to keep.
  hud->UpdateProgress(1, 4, 25.0f);
  EXPECT_EQ(hud->PuzzleAmountText(), "1/4");
  hud->UpdateProgress(3, 0, 0.0f);
  EXPECT_FLOAT_EQ(hud->ProgressPercent(), 0.0f);
  EXPECT_EQ(hud->PuzzleAmountText(), "1/4") << "no total: the count stays";
  // 9 of 4 is no possible count, so "1/4" remains, while the 180 percent is cut to 100.
  hud->UpdateProgress(9, 4, 180.0f);
  EXPECT_FLOAT_EQ(hud->ProgressPercent(), 100.0f);
  EXPECT_EQ(hud->PuzzleAmountText(), "1/4");
}

TEST_F(HudTest, APulseLastsLongerTheLessDirectlyThePieceIsFacedAndNoneFacingAway) {
  struct Case {
    float dot;
    double seconds;  // both legs
  };
  // Each duration is one leg doubled, for growing and shrinking back: 0.576 seconds when faced
  // directly, 1.008 at a dot product of 0.5.
  for (const Case& c : {Case{1.0f, 2 * 0.288}, Case{0.5f, 2 * 0.504}}) {
    hud->AnimatePuzzleIcon(c.dot, true, true);
    EXPECT_TRUE(hud->IsPulsing()) << c.dot;
    // Stopping 0.05 seconds short and then running 0.1 further brackets the end: for 0.576 the
    // pulse is still there at 0.526 and gone by 0.626.
    world.RunFor(c.seconds - 0.05);
    EXPECT_TRUE(hud->IsPulsing()) << c.dot;
    world.RunFor(0.1);
    EXPECT_FALSE(hud->IsPulsing()) << c.dot;
  }
  // Zero, a piece exactly to the side, counts as facing away.
  for (float dot : {-0.5f, 0.0f}) {
    hud->AnimatePuzzleIcon(dot, true, true);
    EXPECT_FALSE(hud->IsPulsing()) << dot;
  }
  hud->AnimatePuzzleIcon(1.0f, false, false);
  EXPECT_FALSE(hud->IsPulsing()) << "neither helper on";
}

// A scene root with a hunt: the controller on a node of its own, pieces
// around it and a vista picture next to it; the AR camera at the origin.
class HuntTest : public KitTest {
 protected:
  Engine::Node* root = nullptr;
  ScavengerHuntGameController* game = nullptr;
  Engine::Node* vista = nullptr;
  ScavengerHuntProgressbar* hud = nullptr;

  void SetUp() override {
    KitTest::SetUp();
    General::Logger::SetBuildFlags({true, true});
    root = world.CreateNode("001");
    // Makes this root the current AR scene, the one the hunt belongs to.
    ARScene::ARSceneManager::Instance()->currentARSceneGO = root->Weak();
    Engine::Node* hudNode = world.CreateNode("Hud");
    // A reduced HUD with just the count, the bar and the time; it has to work without the page
    // controls.
    world.CreateNode("PuzzleAmountText", hudNode)->AddComponent<Engine::Text>();
    world.CreateNode("ProgressBar", hudNode)->AddComponent<Engine::RectTransform>();
    world.CreateNode("TimeText", hudNode)->AddComponent<Engine::Text>();
    hud = hudNode->AddComponent<ScavengerHuntProgressbar>();
    hud->makeWebView = [] { return std::make_shared<SimulatedWebView>(); };
    // Lets the game find this HUD through the world instead of a direct reference.
    ScavengerHuntProgressbar::Register(world, hud->Weak<ScavengerHuntProgressbar>());
  }

  // Adds a controller with a 60 second countdown. A test may add a second one under the same root
  // to see which becomes active.
  ScavengerHuntGameController* AddGame(const std::string& name = "Hunt") {
    Engine::Node* node = world.CreateNode(name, root);
    node->SetPosition(glm::vec3(0.0f, 0.0f, 4.0f));
    auto* g = node->AddComponent<ScavengerHuntGameController>();
    g->useCountdownTimer = true;
    g->countdown = 60.0f;
    return g;
  }
  // A piece is found within 1 unit. An interval of 0 leaves no wait between distance checks, so a
  // few frames suffice. Because the trigger fires just once, a new game has to arm it again.
  ScavengerHuntSpawnPoint* AddPiece(glm::vec3 at, bool special = false) {
    Engine::Node* node = world.CreateNode("Piece", root);
    node->SetPosition(at);
    Engine::Node* puzzle = world.CreateNode("Puzzle", node);
    auto* trigger = node->AddComponent<ContentTriggeredByDistance>();
    trigger->distance = 1.0f;
    trigger->distanceCheckInterval = 0.0f;
    trigger->triggerOnlyOnce = true;
    auto* point = node->AddComponent<ScavengerHuntSpawnPoint>();
    point->puzzleObject = puzzle->Weak();
    point->isSpecialObject = special;
    return point;
  }
  // Places pieces 3 units apart at x = -3, 0, 3 and so on, all at z = 6. With a trigger distance
  // of 1, standing on one does not find its neighbour. The vista is about 1.4 units from the
  // controller, near enough to be taken as its picture.
  void Build(int normal) {
    game = AddGame();
    for (int i = 0; i < normal; ++i) AddPiece(glm::vec3(3.0f * static_cast<float>(i) - 3.0f, 0.0f, 6.0f));
    vista = world.CreateNode("Vista", root);
    vista->SetPosition(glm::vec3(0.0f, 1.0f, 5.0f));
  }
  // Jumps straight to the place, so nothing in between is found, and then gives the distance check
  // and its followers three frames to react.
  void WalkTo(glm::vec3 at) {
    camera->SetPosition(at);
    world.StepFrames(3);
  }
  // Counts pieces whose own node is switched on; those left out of a game are switched off, and
  // destroyed ones are skipped.
  int ActivePieces() const {
    int n = 0;
    for (const auto& p : game->SpawnPoints()) n += p.Get() && p.Get()->GetNode().ActiveSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(HuntTest, TenPiecesAreHalvedAtRandomAtEachStartAndSevenAreKept) {
  Build(10);
  world.Step(0.1);
  game->StartGame();
  // Half of ten. The random choice affects which pieces stay, not how many, so the test can expect
  // exact counts.
  EXPECT_EQ(game->NormalInPlay(), 5);
  EXPECT_EQ(ActivePieces(), 5);
  EXPECT_EQ(hud->PuzzleAmountText(), "0/5");
  game->StopGame();
  game->StartGame();
  EXPECT_EQ(ActivePieces(), 5) << "a new start switches all back on before halving";
}

TEST_F(HuntTest, SevenPiecesAreNotHalved) {
  Build(7);
  world.Step(0.1);
  game->StartGame();
  EXPECT_EQ(game->NormalInPlay(), 7);
}

TEST_F(HuntTest, ASecondControllerStaysInertUntilTheFirstIsDisabledAndItIsEnabledAgain) {
  Build(2);
  ScavengerHuntGameController* second = AddGame("Second");
  // Beyond the vista distance, so the first hunt does not take it for its vista.
  second->GetNode().SetPosition(glm::vec3(0.0f, 0.0f, 40.0f));
  world.Step(0.1);
  // The controller created first holds the place, although both are enabled.
  EXPECT_EQ(ScavengerHuntGameController::ActiveInstance(world), game);
  game->StartGame();
  second->SetEnabled(false);
  second->SetEnabled(true);
  EXPECT_TRUE(game->IsGameRunning()) << "an inert controller's disabling leaves the hunt alone";
  for (const auto& point : game->SpawnPoints()) EXPECT_EQ(point.Get()->Controller(), game);
  EXPECT_EQ(ScavengerHuntGameController::ActiveInstance(world), game);
  // Gives the place up. Asking twice below shows that the query itself does not hand it to the
  // waiting controller.
  game->SetEnabled(false);
  EXPECT_EQ(ScavengerHuntGameController::ActiveInstance(world), nullptr);
  EXPECT_EQ(ScavengerHuntGameController::ActiveInstance(world), nullptr) << "the second is not promoted by itself";
  // It was enabled all along, so it must be switched off first for the enabling to take effect and
  // claim the free place.
  second->SetEnabled(false);
  second->SetEnabled(true);
  EXPECT_EQ(ScavengerHuntGameController::ActiveInstance(world), second);
}

TEST_F(HuntTest, ARestartWithinAWaitRunsOneSetOfRoutinesAndTheCountdownFollowsTheClock) {
  Build(2);
  world.Step(0.1);
  game->StartGame();
  // Half a second falls inside the timer's one-second wait, so the stop catches the old routines
  // while they are waiting.
  world.RunFor(0.5);
  game->StopGame();
  game->StartGame();
  // Routines of the first start that survived the stop would raise this number.
  EXPECT_EQ(game->RunningRoutineCount(), 4);
  // Five full seconds have been counted, 60 - 5 = 55; the extra 0.2 keeps the check clear of the
  // moment of a tick.
  world.RunFor(5.2);
  EXPECT_FLOAT_EQ(game->CurrentTime(), 55.0f) << "one timer: a doubled one would drop two a second";
  EXPECT_EQ(hud->TimeText(), "00:55");
}

TEST_F(HuntTest, WalkingToEachPieceFindsItAndABonusFoundLastOpensTheResultPageWithTheTimePlayed) {
  Build(2);
  // The bonus is 4 units behind the middle piece, out of reach while the normal pieces are
  // collected.
  ScavengerHuntSpawnPoint* bonus = AddPiece(glm::vec3(0.0f, 0.0f, 10.0f), true);
  std::vector<float> left;
  // Reports the normal pieces still to find. The bonus does not count, so two pieces give 1 and
  // then 0.
  Engine::EventToken token = game->onPuzzleStateChanged.Subscribe([&](float n) { left.push_back(n); });
  world.Step(0.1);
  game->StartGame();
  world.RunFor(2.0);
  WalkTo(glm::vec3(-3.0f, 0.0f, 6.0f));
  WalkTo(glm::vec3(0.0f, 0.0f, 6.0f));
  EXPECT_EQ(left, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_FALSE(game->IsGameRunning());
  EXPECT_TRUE(vista->ActiveSelf()) << "every normal piece found shows the vista";
  EXPECT_EQ(hud->CurrentURL().find("?user="), std::string::npos) << "the bonus is still to find";
  world.RunFor(1.0);
  // The round has already ended, yet the bonus can still be found, and finding it opens the result
  // page.
  WalkTo(glm::vec3(0.0f, 0.0f, 10.0f));
  EXPECT_TRUE(bonus->IsCollected());
  EXPECT_EQ(game->SpecialFound(), 1);
  const std::string url = hud->CurrentURL();
  ASSERT_NE(url.find("&time="), std::string::npos) << url;
  // Skips the six characters of "&time="; std::stof then stops at the next & by itself.
  const float played = std::stof(url.substr(url.find("&time=") + 6));
  // The two waits of 2 and 1 seconds plus the nine frames of the three walks.
  EXPECT_NEAR(played, 3.1f, 0.2f) << "seconds played, not the countdown's start value minus now";
}

// A piece found in one game is to be found again in the next, however the
// game restarts (its node stayed active, so enabling did not reset it).
TEST_F(HuntTest, ARestartedHuntCanBeWonAgain) {
  // Two ways to start over, each tried on a hunt of its own so that one cannot hide a fault of the
  // other.
  const std::vector<std::pair<const char*, std::function<void(ScavengerHuntGameController&)>>> restarts = {
      {"StartGame", [](ScavengerHuntGameController& g) { g.StartGame(); }},
      {"ResetGame then StartGame", [](ScavengerHuntGameController& g) {
         g.ResetGame(false);
         g.StartGame();
       }},
  };
  for (const auto& [how, restart] : restarts) {
    SCOPED_TRACE(how);
    Build(2);
    int won = 0;
    Engine::EventToken token = game->onGameEnd.Subscribe([&](float) { ++won; });
    world.Step(0.1);
    game->StartGame();
    // The second round needs every piece to be found again, although the triggers fire just once
    // per arming.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      world.RunFor(1.0);
      WalkTo(glm::vec3(-3.0f, 0.0f, 6.0f));
      WalkTo(glm::vec3(0.0f, 0.0f, 6.0f));
      EXPECT_EQ(game->NormalFound(), 2);
      EXPECT_EQ(won, round + 1);
      // Away from the pieces before the restart: the camera still stands on the last one, which
      // would be found again at once and upset the zero expected below.
      WalkTo(glm::vec3(0.0f, 0.0f, -10.0f));
      restart(*game);
      EXPECT_EQ(game->NormalFound(), 0);
      for (const auto& point : game->SpawnPoints()) {
        EXPECT_FALSE(point.Get()->IsCollected());
        EXPECT_TRUE(point.Get()->puzzleObject.Get()->ActiveSelf()) << "the piece shows again";
      }
    }
    // Ends the subscription while the game still exists, and before the counter it writes to goes
    // out of scope.
    token.Remove();
    // Removes pieces, vista and controller together, which frees the place of the active
    // controller for the next Build. A new root must then be made the current scene.
    world.DestroyImmediate(root);
    root = world.CreateNode("001");
    ARScene::ARSceneManager::Instance()->currentARSceneGO = root->Weak();
  }
}

TEST_F(HuntTest, TheNearestPieceIsMeasuredFromTheCurrentCameraAfterARRestarts) {
  Build(2);
  world.Step(0.1);
  game->StartGame();
  world.Step(0.1);
  // One unit in front of the left piece. The replacement camera below stands equally close to the
  // middle one, so the result shows which camera was measured from.
  camera->SetPosition(glm::vec3(-3.0f, 0.0f, 5.0f));
  ASSERT_NE(game->GetNearbyPuzzle(20.0f), nullptr);
  EXPECT_FLOAT_EQ(game->GetNearbyPuzzle(20.0f)->Position().x, -3.0f);
  // AR restarts with a new rig and camera elsewhere.
  Engine::Node* other = world.CreateNode("NewARCamera");
  auto* cam = other->AddComponent<Engine::Camera>();
  other->SetPosition(glm::vec3(0.0f, 0.0f, 5.0f));
  auto* rig = world.CreateNode("NewRig")->AddComponent<ARCalibration::ARSetupManager>();
  rig->arCamera = cam->Weak<Engine::Camera>();
  // The scene manager asks for the rig by calling this function. Holding it weakly makes the
  // answer null, not a dangling pointer, once the rig is gone.
  ARScene::ARSceneManager::Instance()->arSetupManager = [weak = rig->Weak<ARCalibration::ARSetupManager>()] {
    return weak.Get();
  };
  // The old camera goes after the new rig is in place, so a game still holding on to it would have
  // nothing to measure from. The fixture's pointer is cleared as it no longer refers to anything.
  world.DestroyImmediate(camera);
  camera = nullptr;
  ASSERT_NE(game->GetNearbyPuzzle(20.0f), nullptr);
  EXPECT_FLOAT_EQ(game->GetNearbyPuzzle(20.0f)->Position().x, 0.0f);
  // The nearest piece is 1 unit away, beyond the 0.5 allowed.
  EXPECT_EQ(game->GetNearbyPuzzle(0.5f), nullptr) << "strictly closer than the distance";
}

// ---- the POI content generator ----

class TextPOIManagerTest : public ::testing::Test {
 protected:
  Engine::World world;
  Engine::World::Scope scope{world};
  TextPOIManager* poi = nullptr;

  // The build function runs for each copy made, so panels do not share nodes. It sets up the given
  // number of language entries, named "l0", "l1" and so on, without clips for the generator to
  // fill in.
  static Engine::Template Panel(int languages) {
    return {"Panel", [languages](Engine::World& w, Engine::Node& root) {
              w.CreateNode("Title", &root)->AddComponent<Engine::Text>();
              w.CreateNode("Content", &root)->AddComponent<Engine::Image>();
              auto* localized = w.CreateNode("Video", &root)->AddComponent<ContentLocalization>();
              for (int i = 0; i < languages; ++i) localized->localizedContent.push_back({"l" + std::to_string(i), nullptr, {}});
            }};
  }
  static std::shared_ptr<const Engine::VideoClip> Clip(const std::string& name) {
    auto clip = std::make_shared<Engine::VideoClip>();
    clip->name = name;
    return clip;
  }
  void SetUp() override {
    General::Logger::SetBuildFlags({true, true});
    poi = world.CreateNode("Authoring")->AddComponent<TextPOIManager>();
    // One template serves all four kinds, so differences between the results come from the
    // generator methods.
    poi->textPrefab = poi->audioPrefab = poi->videoPrefab = poi->imagePrefab = Panel(3);
  }
};

TEST_F(TextPOIManagerTest, NamesFoldUmlautsBlanksQuotesAndParenthesesButKeepHyphens) {
  // The first title mixes an umlaut, blanks, parentheses, typographic quotes and a slash. The
  // umlaut becomes two letters and the rest is dropped, giving "AerzteimHausaltneu". In the
  // second, the hyphen and the sharp s stay.
  poi->titles4 = {"\xC3\x84rzte (im Haus) \xE2\x80\x9E" "alt\xE2\x80\x9C/neu", "Gr\xC3\xBC" "n-Wei\xC3\x9F"};
  const auto made = poi->CreateTextPrefabs();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->Name(), "K13_AerzteimHausaltneu");
  EXPECT_EQ(made[1]->Name(), "K13_Gruen-Wei\xC3\x9F");
  // The folding is for node names; the visible title keeps its spelling inside a size tag.
  EXPECT_EQ(made[0]->Find("Title")->GetComponent<Engine::Text>()->GetText(),
            "<size=30>\xC3\x84rzte (im Haus) \xE2\x80\x9E" "alt\xE2\x80\x9C/neu</size>");
  EXPECT_EQ(poi->CreateTextPrefabs().size(), 2u) << "a second run makes a second set";
}

TEST_F(TextPOIManagerTest, PairedListsOfDifferentLengthsUseTheShorterAndLogTheMismatch) {
  // Three titles with two clips give two panels and one log line. One film title with two clips
  // gives one panel and no line. Two picture titles without pictures give none and the second
  // line.
  poi->audioTitle = {"Eins", "Zwei", "Drei"};
  poi->videoForAudioTitles = {Clip("a"), Clip("b")};
  poi->videoTitle = {"A1 Film"};
  poi->videoClips = {Clip("v"), Clip("w")};
  poi->imageTitle = {"Bild", "Bild zwei"};
  const auto audio = poi->CreateAudioPrefabs();
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[1]->Name(), "W6_Zwei");
  for (const auto& entry : audio[1]->GetComponentInChildren<ContentLocalization>(true)->localizedContent)
    EXPECT_EQ(entry.videoClip->name, "b") << "every language gets the clip";
  const auto video = poi->CreateVideoPrefabs();
  ASSERT_EQ(video.size(), 1u) << "a longer clip list is fine";
  // Film names get no prefix, unlike the "W6_" of the audio panels; the blank is still dropped.
  EXPECT_EQ(video[0]->Name(), "A1Film");
  EXPECT_TRUE(poi->CreateImagePrefabs().empty()) << "no pictures at all";
  const auto lines = General::Logger::Lines(General::Logger::LogType::Logic);
  int mismatches = 0;
  for (const auto& line : lines) mismatches += line.find("titles but") != std::string::npos ? 1 : 0;
  // One from the audio list and one from the picture list.
  EXPECT_EQ(mismatches, 2);
}

}  // namespace
}  // namespace Mirvel::Content
