// The interactive kit with the real edit toolbar behind the scene editor:
// what edit mode holds back comes back when the toolbar hides.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "content/ContentAppStateSwitch.h"
#include "content/ContentMoveBehaviour.h"
#include "content/ContentTriggeredByLookingAt.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/InteractivePrefab.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ScavengerHuntGameController.h"
#include "content/ScavengerHuntSpawnPoint.h"
#include "content/KitTestRig.h"
#include "editor/EditToolbar.h"
#include "editor/ObjectManipulation.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"

namespace Mirvel::Editor {
namespace {

// These tests take interactive content into edit mode and out again, and check what it does once
// the toolbar hides. The fixture adds a real toolbar and ObjectManipulation to the kit's world and
// registers the latter as the scene manager's editor, which ties the content to the toolbar. Tests
// switch edit mode with toolbar->Show and count events in local variables. The subscriptions go
// into tokens, which TearDown removes before it takes the editor link away.
class KitFollowsEditToolbarTest : public Content::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Engine::Node* bar = world.CreateNode("EditToolbar");
    // Inactive from the start, so every test begins outside edit mode.
    bar->SetActive(false);
    toolbar = bar->AddComponent<EditToolbar>();
    manipulation = world.CreateNode("ObjectManipulation")->AddComponent<ObjectManipulation>();
    manipulation->editToolbar = toolbar->Weak<EditToolbar>();
    ARScene::ARSceneManager::Instance()->editor = manipulation->Weak<ARScene::ISceneEditor>();
  }
  void TearDown() override {
    // Handlers hold the test's own variables: none may run once it is over.
    for (Engine::EventToken& t : tokens) t.Remove();
    // The manager is reached through a static Instance(), so the link to this test's editor is
    // taken back.
    ARScene::ARSceneManager::Instance()->editor = {};
  }

  // Gives the screen position of a world point for the camera's present pose; the conversion to
  // two components drops the depth.
  glm::vec2 ScreenOf(glm::vec3 p) { return glm::vec2(camera->GetComponent<Engine::Camera>()->WorldToScreenPoint(p)); }

  EditToolbar* toolbar = nullptr;
  ObjectManipulation* manipulation = nullptr;
  std::vector<Engine::EventToken> tokens;
};

TEST_F(KitFollowsEditToolbarTest, ALookAtTriggerRestartsWhenTheToolbarHides) {
  Engine::Node* node = nullptr;
  int lookedAt = 0, lookedAway = 0;
  world.Build([&] {
    node = world.CreateNode("Sign");
    node->SetPosition({0, 0, 5});  // straight ahead (+z)
    auto* look = node->AddComponent<Content::ContentTriggeredByLookingAt>();
    tokens.push_back(look->onLookAtPrefab.Subscribe([&](Engine::Node*) { ++lookedAt; }));
    tokens.push_back(look->onLookAway.Subscribe([&](Engine::Node*) { ++lookedAway; }));
  });
  world.RunFor(2.0);
  // An assertion, because without a first look there is nothing to look away from.
  ASSERT_EQ(lookedAt, 1);
  toolbar->Show(true);
  world.RunFor(2.0);
  // Goes from five units ahead to five units behind while paused. The look away is due from here
  // on, but the next two seconds must not report it.
  node->SetPosition({0, 0, -5});
  world.RunFor(2.0);
  EXPECT_EQ(lookedAway, 0) << "paused in edit mode";
  toolbar->Show(false);
  world.RunFor(2.0);
  EXPECT_EQ(lookedAway, 1) << "running again once the toolbar hides";
}

TEST_F(KitFollowsEditToolbarTest, ATapTriggerHearsTapsAgainAfterAnEditSession) {
  Engine::Node* node = world.CreateNode("Bell");
  node->SetPosition({0, 0, 3});
  // The tap is a ray into the scene, so the bell needs a collider to be hit; this one is half a
  // unit wide on each axis.
  node->AddComponent<Engine::BoxCollider>()->size = glm::vec3(0.5f);
  auto* tap = node->AddComponent<Content::ContentTriggeredByRaycast>();
  tap->ignoreInputOnEditMode = true;
  tap->StartPrefab();
  toolbar->Show(true);
  tap->Tap(ScreenOf({0, 0, 3}));
  EXPECT_FALSE(tap->IsSelected()) << "taps are ignored while the toolbar shows";
  toolbar->Show(false);
  // The same tap at the same point as before, so the toolbar is the one thing that differs.
  tap->Tap(ScreenOf({0, 0, 3}));
  EXPECT_TRUE(tap->IsSelected()) << "and heard again once it hides";
}

TEST_F(KitFollowsEditToolbarTest, TheAppStateSwitchReportsLeavingEditMode) {
  auto* state = world.CreateNode("State")->AddComponent<Content::ContentAppStateSwitch>();
  std::vector<bool> reported;
  // Both events write to one list, so the final comparison checks order, values and number
  // together: true on entering, then false on leaving.
  tokens.push_back(state->onEnterEditMode.Subscribe([&](bool on) { reported.push_back(on); }));
  tokens.push_back(state->onExitEditMode.Subscribe([&](bool on) { reported.push_back(on); }));
  toolbar->Show(true);
  toolbar->Show(false);
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

TEST_F(KitFollowsEditToolbarTest, AMoverPlayingOnActivationMovesAgainFromWhereTheEditorLeftIt) {
  Engine::Node* target = world.CreateNode("Target");
  target->SetPosition({0, 0, 10});
  Engine::Node* node = world.CreateNode("Cart");
  auto* mover = node->AddComponent<Content::ContentMoveBehaviour>();
  mover->target = target->Weak();
  mover->moveDuration = 2.0f;
  mover->playOnActivation = true;
  int starts = 0;
  tokens.push_back(mover->onStartMoving.Subscribe([&](Engine::Node*) { ++starts; }));
  mover->OnSceneActivated();
  // One second into a two-second move, so the cart is still under way when edit mode begins.
  world.RunFor(1.0);
  ASSERT_EQ(starts, 1);
  toolbar->Show(true);
  EXPECT_EQ(node->Position(), glm::vec3(0.0f)) << "back at its start in edit mode";
  node->SetPosition({1, 0, 0});  // the editor moves it
  toolbar->Show(false);
  EXPECT_EQ(starts, 2) << "moving again once the toolbar hides";
  // A reset returns the cart to its start. That was the origin before the edit and has to be (1,
  // 0, 0) after it.
  mover->ResetPrefab();
  EXPECT_EQ(node->Position(), glm::vec3(1, 0, 0)) << "where the editor left it is the new start";
}

// A hunt played, then restarted through edit mode, is won again: every piece
// found in the first game is to be found again.
TEST_F(KitFollowsEditToolbarTest, AHuntRestartedThroughEditModeCanBeWonAgain) {
  Engine::Node* root = world.CreateNode("001");
  // The hunt and its pieces are created under this root, so it is made the current scene first.
  ARScene::ARSceneManager::Instance()->currentARSceneGO = root->Weak();
  Content::ScavengerHuntGameController* game = nullptr;
  world.Build([&] {
    Engine::Node* hunt = world.CreateNode("Hunt", root);
    hunt->SetPosition({0, 0, 4});
    game = hunt->AddComponent<Content::ScavengerHuntGameController>();
    // The pieces stand three units apart and trigger within one, so standing on one does not find
    // the other.
    for (float x : {-3.0f, 0.0f}) {
      Engine::Node* piece = world.CreateNode("Piece", root);
      piece->SetPosition({x, 0, 6});
      auto* trigger = piece->AddComponent<Content::ContentTriggeredByDistance>();
      trigger->distance = 1.0f;
      // No wait between distance checks, so the three frames that walk runs are enough to find a
      // piece.
      trigger->distanceCheckInterval = 0.0f;
      // A piece fires once and then stays quiet, so the second round can be won only if the
      // restart rearms it.
      trigger->triggerOnlyOnce = true;
      auto* point = piece->AddComponent<Content::ScavengerHuntSpawnPoint>();
      point->puzzleObject = world.CreateNode("Puzzle", piece)->Weak();
    }
  });
  int won = 0;
  tokens.push_back(game->onGameEnd.Subscribe([&](float) { ++won; }));
  // The camera stands in for the player: it jumps to the point and the world gets a few frames to
  // notice.
  auto walk = [&](glm::vec3 at) {
    camera->SetPosition(at);
    world.StepFrames(3);
  };
  world.RunFor(2.0);  // the hunt starts itself a second after it is enabled
  ASSERT_TRUE(game->IsGameRunning());
  // Both rounds take the same steps, and won counts across them: 1 after the first, 2 after the
  // second.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    walk({-3, 0, 6});
    walk({0, 0, 6});
    EXPECT_EQ(won, round);
    // Sixteen units from the nearest piece, so the restarted game finds nothing by itself and its
    // count can be checked at zero.
    walk({0, 0, -10});
    toolbar->Show(true);
    world.RunFor(1.0);
    toolbar->Show(false);
    world.RunFor(1.0);
    EXPECT_TRUE(game->IsGameRunning()) << "leaving edit mode starts a new game";
    EXPECT_EQ(game->NormalFound(), 0);
  }
}

}  // namespace
}  // namespace Mirvel::Editor
