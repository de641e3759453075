// Showing, hiding and fading scene roots, showing the current scene once it
// is built, deleting roots, finding objects, and the render order of
// transparent images.
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/IVisibilityCheckSource.h"
#include "ar/scene/SceneTestRig.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"

namespace Mirvel::ARScene::Testing {
namespace {

// Drives the scene manager through showing, fading and deleting scene roots and checks what it
// leaves behind: node activity, material alpha, the named fade entries, the scripted objects'
// journal and the calls counted by the guide. Roots are mostly built by hand and handed straight
// to the manager, so only the test of a waiting show goes through a real build. Time moves only
// when a test calls Run or Frames, which is why a fade can be inspected halfway. The later tests
// leave visibility and cover object lookup and the queue numbers given to transparent images.
class ARSceneManagerVisibilityTest : public SceneRig {
 public:
  // An inactive root named "10" with one scripted object and a mesh whose
  // "_Color" alpha the fade drives.
  Engine::Node* FadingRoot(bool withMesh = true) {
    Engine::Node* root = nullptr;
    world.Build([&] {
      root = world.CreateNode("10", origin);
      root->SetTag(ARSceneManager::kScenePrefabTag);
      Engine::Node* object = world.CreateNode("obj", root);
      AddScripted(*object, "obj", ScriptedObject::Answer::Success);
      if (withMesh) {
        auto material = std::make_shared<Engine::Material>("m");
        material->SetColor("_Color", glm::vec4(1.0f));
        object->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
      }
      // The root has to start inactive, because a show request for a root that is already shown
      // does nothing and no fade would start.
      root->SetActive(false);
    });
    return root;
  }
  // Reads the renderer's own material, not the shared one given in FadingRoot. It needs the mesh,
  // so it cannot be used on a root made with FadingRoot(false).
  float Alpha(Engine::Node* root) {
    return root->Find("obj")->GetComponent<Engine::Renderer>()->OwnMaterial()->GetColor("_Color").a;
  }
};

// Stands in for the looping video: a scene object that names its screen.
class ScreenOwner : public Engine::Component, public IVisibilityCheckSource {
 public:
  // Held weakly and set by the test, so it can be filled or emptied between two lookups. While it
  // is empty the owner answers null.
  Engine::WeakPtr<Engine::Renderer> screen;
  Engine::Renderer* VisibilityCheckRenderer() const override { return screen.Get(); }
};

TEST_F(ARSceneManagerVisibilityTest, TheLoopingVideosScreenIsTheVisibilityTargetAndIsRemembered) {
  Engine::Node* root = nullptr;
  ScreenOwner* silent = nullptr;
  ScreenOwner* looping = nullptr;
  Engine::Renderer* screen = nullptr;
  world.Build([&] {
    root = world.CreateNode("10", origin);
    silent = world.CreateNode("no screen", root)->AddComponent<ScreenOwner>();
    Engine::Node* video = world.CreateNode("loop", root);
    looping = video->AddComponent<ScreenOwner>();
    screen = world.CreateNode("Visibility Check Target", video)->AddComponent<Engine::MeshRenderer>();
  });
  // At this point neither owner names a screen. The null answer below is not remembered, since the
  // same lookup succeeds a few lines later.
  manager->currentARSceneGO = root->Weak();
  EXPECT_EQ(manager->GetCurrentSceneVisibilityTargetRenderer(), nullptr)
      << "the first active one has no screen, and no vista stands behind it";
  // With the first owner's node switched off, the lookup moves on to the next active one, which
  // now has a screen to offer.
  silent->GetNode().SetActive(false);
  looping->screen = screen->Weak<Engine::Renderer>();
  EXPECT_EQ(manager->GetCurrentSceneVisibilityTargetRenderer(), screen);
  // Emptying the source shows that the second answer comes from varevedodoRenderer and not from
  // asking the owner again.
  looping->screen = {};
  EXPECT_EQ(manager->GetCurrentSceneVisibilityTargetRenderer(), screen) << "remembered while it exists";
  EXPECT_EQ(manager->varevedodoRenderer.Get(), screen);
}

TEST_F(ARSceneManagerVisibilityTest, ShowActivatesTellsObjectsAndFadesInOver1_5Seconds) {
  Engine::Node* root = FadingRoot();
  manager->ShowARScene(root, true);
  EXPECT_TRUE(root->ActiveSelf());
  EXPECT_TRUE(manager->isCurrentSceneVisible);
  EXPECT_EQ(*journal, std::vector<std::string>{"obj:activated"});
  // A fade is filed under the root's name plus its direction, here "10" and "_in"; the fade-out
  // uses "_out".
  EXPECT_TRUE(manager->sceneFadingTweens.count("10_in"));
  // Half of the 1.5 s. The bounds are wide so that the test demands a partial alpha without fixing
  // the shape of the curve.
  Run(0.75);
  EXPECT_GT(Alpha(root), 0.1f);
  EXPECT_LT(Alpha(root), 0.99f);
  // 0.75 s + 0.8 s = 1.55 s, just past the end, when alpha must be exactly 1 and the finished fade
  // must have removed its own entry.
  Run(0.8);
  EXPECT_FLOAT_EQ(Alpha(root), 1.0f);
  EXPECT_TRUE(manager->sceneFadingTweens.empty());

  manager->ShowARScene(root, true);  // already shown: nothing
  EXPECT_EQ(journal->size(), 1u);
}

// One persona and the number of media state requests expected after two shows. The factory runs
// inside the test body, not when the suite is registered. The name becomes part of the test's
// name, so it must be unique and alphanumeric.
struct GuestCase {
  const char* name;
  std::function<std::shared_ptr<Data::Persona>()> make;
  int requests;
};

class ARSceneManagerGuestTest : public ARSceneManagerVisibilityTest, public ::testing::WithParamInterface<GuestCase> {};

TEST_P(ARSceneManagerGuestTest, OnlyAGuestAsksTheGuideForItsMediaStateOncePerShow) {
  // The persona has to be in place before the first show, because that show is the one that may
  // ask the guide.
  Data::UserManager::SetCurrentPersona(GetParam().make());
  Engine::Node* root = FadingRoot();
  manager->ShowARScene(root, true);
  // The second show finds the root already visible, so a guest's count stays at 1.
  manager->ShowARScene(root, true);
  EXPECT_EQ(guidance->mediaStateRequests, GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(Personas, ARSceneManagerGuestTest,
                         ::testing::Values(GuestCase{"Guest", [] { return std::make_shared<Data::Guest>(); }, 1},
                                           GuestCase{"Traveller", [] { return std::make_shared<Data::Traveller>(); }, 0},
                                           GuestCase{"Guide", [] { return std::make_shared<Data::Guide>(); }, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ARSceneManagerVisibilityTest, SecondHideDuringAFadeOutOnlyTellsTheObjectsAgain) {
  Engine::Node* root = FadingRoot();
  manager->ShowARScene(root, true);
  // Lets the fade-in end first, so that the hide below starts an ordinary fade-out.
  Run(2.0);
  manager->ShowARScene(root, false);
  EXPECT_FALSE(manager->HasFinishedFadingScene());
  Run(0.5);
  manager->ShowARScene(root, false);
  // The second hide reports the fading as finished although the first fade-out is still running
  // and the root is still active. Code that waits on this flag must not take it to mean that the
  // root is hidden.
  EXPECT_TRUE(manager->HasFinishedFadingScene());
  EXPECT_EQ(std::count(journal->begin(), journal->end(), "obj:deactivated"), 2);
  EXPECT_TRUE(root->ActiveSelf());
  // This is 1.6 s after the first hide but only 1.1 s after the second, so the root going inactive
  // here shows that the first fade ran on and was not restarted.
  Run(1.1);
  EXPECT_FALSE(root->ActiveSelf());
  EXPECT_TRUE(manager->sceneFadingTweens.empty());
}

TEST_F(ARSceneManagerVisibilityTest, HideDuringFadeInStopsItAndFadesOutFromFull) {
  Engine::Node* root = FadingRoot();
  manager->ShowARScene(root, true);
  Run(0.5);
  manager->ShowARScene(root, false);
  EXPECT_FALSE(manager->sceneFadingTweens.count("10_in"));
  EXPECT_TRUE(manager->sceneFadingTweens.count("10_out"));
  // One frame into the fade-out alpha is above 0.95, although the fade-in had run for only 0.5 of
  // its 1.5 s. The fade-out therefore starts from 1 and not from the alpha reached so far.
  Frames(1);
  EXPECT_GT(Alpha(root), 0.95f);
  // The root must stay active while it fades: still on after 1.0 s, off once 1.6 s have passed.
  Run(1.0);
  EXPECT_TRUE(root->ActiveSelf());
  Run(0.6);
  EXPECT_FALSE(root->ActiveSelf());
}

TEST_F(ARSceneManagerVisibilityTest, RootWithNothingToFadeSwitchesAtOnceAndCompletesNextFrame) {
  Engine::Node* root = FadingRoot(false);
  manager->ShowARScene(root, true);
  EXPECT_TRUE(root->ActiveSelf());
  manager->ShowARScene(root, false);
  EXPECT_FALSE(root->ActiveSelf());
  // The root is already inactive, yet completion is reported one frame later, so a caller has to
  // wait for the flag even when there is nothing to fade.
  EXPECT_FALSE(manager->HasFinishedFadingScene());
  Frames(1);
  EXPECT_TRUE(manager->HasFinishedFadingScene());
}

TEST_F(ARSceneManagerVisibilityTest, ShowCurrentSceneWaitsForTheBuildAndDoesNothingWhileAROff) {
  ar->on = false;
  manager->ShowCurrentScene(true);
  ar->on = true;
  // Hold keeps the chair's template back until Release, which leaves the build unfinished for as
  // long as the test needs.
  ServeTemplate("Prefabs/Chair", ContentTemplate("Chair", [](Engine::Node&) {}), FakeContent::Mode::Hold);
  auto chair = Object("chair");
  chair->prefabPath = "Prefabs/Chair";
  Scene()->objects.Add(chair);
  // Asked for before the build has even begun; the request has to survive until the last object
  // has arrived.
  manager->ShowCurrentScene(true);
  Build();
  // By now the root exists but its chair is outstanding, so it must still be inactive.
  Run(0.5);
  Engine::Node* root = Root("10");
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->ActiveSelf());
  content->Release("Prefabs/Chair");
  Frames(2);
  EXPECT_TRUE(root->ActiveSelf());
  EXPECT_TRUE(manager->CurrentVarevedodoIsVisible());
}

TEST_F(ARSceneManagerVisibilityTest, DeleteAllScenesRemovesRootsAndForgetsTheirFades) {
  Engine::Node* root = FadingRoot();
  // Shares the parent but lacks the scene tag, so deletion has to leave it in place.
  Engine::Node* other = world.CreateNode("Untagged", origin);
  manager->ShowARScene(root, true);
  Run(2.0);
  manager->ShowARScene(root, false);  // fade-out running
  // The current root and the initialised flag are set by hand, to give the deletion something to
  // clear.
  manager->currentARSceneGO = root->Weak();
  manager->areARscenesInitialized = true;
  int started = 0;
  (void)manager->OnDeleteSceneStarted.Subscribe([&] { ++started; });

  // While scenes are being initialised a deletion is refused entirely: no event is raised and the
  // root stays.
  manager->areARscenesInitializing = true;
  manager->DeleteAllScenes();
  EXPECT_EQ(started, 0);
  EXPECT_EQ(Root("10"), root);

  manager->areARscenesInitializing = false;
  manager->DeleteAllScenes();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(Root("10"), nullptr);
  EXPECT_EQ(other->Parent(), origin);
  EXPECT_EQ(manager->currentARSceneGO.Get(), nullptr);
  EXPECT_FALSE(manager->areARscenesInitialized);
  EXPECT_FALSE(manager->isCurrentSceneVisible);
  EXPECT_TRUE(manager->sceneFadingTweens.empty());
  EXPECT_TRUE(manager->HasFinishedFadingScene()) << "a later ShowCurrentScene would wait for ever";
  // A count of 1 after two calls also shows that the refused deletion did not reach the guide.
  EXPECT_EQ(guidance->targetsCleared, 1);
  EXPECT_EQ(guidance->indicatorHidden, 1);
}

TEST_F(ARSceneManagerVisibilityTest, FindingObjectsSkipsTheMarkers) {
  Engine::Node* root = world.CreateNode("10", origin);
  manager->currentARSceneGO = root->Weak();
  manager->AddNavigationTargetObjectToScene(root, 0.0f, 0.0f, 0.0f, false);
  manager->AddSceneOriginBoxToScene(root);
  int calls = 0;
  // Starts as a non-null node, so a null afterwards can only have been written by the callback.
  Engine::Node* found = root;
  manager->FindFirstObjectInSceneAsync([&](Engine::Node* n) {
    ++calls;
    found = n;
  });
  Frames(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(found, nullptr);
  // The marker was added with false as its last argument; asking with true does not return it,
  // asking with false does.
  EXPECT_EQ(manager->GetNavigationTarget(true), nullptr);
  EXPECT_NE(manager->GetNavigationTarget(false), nullptr);

  // Created in the order 5, 1, 3, so the nearest is neither the first nor the last and an answer
  // by creation order would fail.
  for (float x : {5.0f, 1.0f, 3.0f}) {
    Engine::Node* n = world.CreateNode("at" + std::to_string(int(x)), root);
    n->SetTag(ARSceneManager::kObjectPrefabTag);
    n->SetLocalPosition(glm::vec3(x, 0.0f, 0.0f));
  }
  Engine::Node* visitor = world.CreateNode("visitor");
  visitor->SetPosition(glm::vec3(0.5f, 0.0f, 0.0f));
  ASSERT_NE(manager->FindClosestSceneObject(*visitor), nullptr);
  EXPECT_EQ(manager->FindClosestSceneObject(*visitor)->Name(), "at1") << "the origin box is no candidate";
}

TEST_F(ARSceneManagerVisibilityTest, TransparentImagesAreQueuedFarthestFirstAndGoneOnesDropped) {
  Engine::Node* rig = world.CreateNode("Rig");
  auto* setup = rig->AddComponent<ARCalibration::ARSetupManager>();
  setup->arCamera = world.CreateNode("Camera", rig)->AddComponent<Engine::Camera>()->Weak<Engine::Camera>();
  manager->arSetupManager = [setup] { return setup; };
  Engine::Node* root = world.CreateNode("10", origin);
  std::vector<Engine::WeakPtr<Engine::Node>> nodes;
  for (int i = 0; i < 4; ++i) {
    auto record = Object("v" + std::to_string(i));
    record->SetPosition(0.0f, 0.0f, static_cast<float>(i + 1));  // v3 is farthest
    manager->AddVistaToScene(record, root, [&](Engine::Node* n, DownloadStatus) { nodes.push_back(n->Weak()); }, {});
  }
  // No frame has run since the loop, so the vistas must have reported back before AddVistaToScene
  // returned.
  ASSERT_EQ(nodes.size(), 4u);
  // The nearest loses its renderer: it takes no queue and no number.
  nodes[0]->GetComponent<VistaPrefabBehaviour>()->frontRenderer.Reset();
  // Valid only for a vista that still exists and still has its front renderer, which rules out
  // index 0 here and index 3 once it is destroyed.
  auto queue = [&](int i) {
    return nodes[i]->GetComponent<VistaPrefabBehaviour>()->frontRenderer->OwnMaterial()->GetRenderQueue();
  };
  manager->SortTransparentObjectsByDistanceToCamera();
  // Distances are 4, 3 and 2, so v3 gets 3001, v2 gets 3002 and v1 gets 3003: the farther the
  // image, the lower its number.
  EXPECT_EQ(queue(3), 3001);
  EXPECT_EQ(queue(2), 3002);
  EXPECT_EQ(queue(1), 3003);

  world.DestroyImmediate(nodes[3].Get());
  // A value that no ordering hands out, so that any write by the next call would show.
  nodes[1]->GetComponent<VistaPrefabBehaviour>()->frontRenderer->OwnMaterial()->SetRenderQueue(-1);
  manager->SortTransparentObjectsByDistanceToCamera();
  // Only the destroyed v3 is dropped. v0 has no renderer but its entry still counts, which leaves
  // three.
  EXPECT_EQ(manager->TransparentObjects().size(), 3u);
  EXPECT_NE(queue(1), 3002) << "an ordering that found a gone entry changes nothing";
  // The list holds no gone entries now, so this call numbers afresh: v2 gets 3001 and v1 gets
  // 3002.
  manager->SortTransparentObjectsByDistanceToCamera();
  EXPECT_EQ(queue(2), 3001);
  EXPECT_EQ(queue(1), 3002);
}

}  // namespace
}  // namespace Mirvel::ARScene::Testing
