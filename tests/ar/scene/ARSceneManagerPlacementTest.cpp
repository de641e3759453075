// Placement by kind: the node each object becomes (name, tag, layer, pose),
// how content templates choose and start their components, the failures,
// the transparent-image list and the two markers of a scene root.
#include <typeinfo>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/ObjectPrefabBehaviour.h"
#include "ar/scene/SceneTestRig.h"
#include "engine/MeshRenderer.h"

namespace Mirvel::ARScene::Testing {
namespace {

using Mode = FakeContent::Mode;
using Answer = ScriptedObject::Answer;

// What a placement reported.
struct Placed {
  // Counted because the callback must run exactly once, on success as well as on failure.
  int calls = 0;
  // Held weakly, so a node destroyed after the report reads as null instead of dangling.
  Engine::WeakPtr<Engine::Node> node;
  // Starts as Success, so a test that expects Success also has to check calls; otherwise a
  // callback that never ran would pass.
  DownloadStatus status = DownloadStatus::Success;
};

// The fixture makes a scene root by hand, so single placement methods can be tested without a
// whole build. Its members are public because the lambdas of FailureCase use them from outside the
// class.
class ARSceneManagerPlacementTest : public SceneRig {
 public:
  // The base set-up runs first, as the root is created in its world and under its origin.
  void SetUp() override {
    SceneRig::SetUp();
    root = world.CreateNode("10", origin);
  }

  // The callback keeps a reference to placed, so placed must outlive any held request that may
  // still answer. A null node is stored as an empty weak pointer.
  static ARSceneManager::ObjectDone Into(Placed& placed) {
    return [&placed](Engine::Node* node, DownloadStatus status) {
      ++placed.calls;
      placed.node = node ? node->Weak() : Engine::WeakPtr<Engine::Node>();
      placed.status = status;
    };
  }
  // The object is always called "thing", the name by which the failure test searches the world for
  // leftovers.
  void PlacePrefab(const std::string& path, Placed& placed) {
    auto record = Object("thing");
    record->prefabPath = path;
    manager->AddPrefabToScene(record, root, Into(placed), {});
  }

  // A test that destroys the root must set this to null as well, because later checks read it.
  Engine::Node* root = nullptr;
};

struct KindCase {
  const char* name;
  // Runs after the shared pose has been set and fills in only the fields that decide the kind.
  std::function<void(Data::SceneObjectRecord&)> set;
  const char* templateChild;  // shows which template was used
  bool layeredTree;           // content templates and models take the scene layer and tag
  // The record's own isLooping after placement, which can differ from the value it was given.
  bool loopingAfter;
};

class ARSceneManagerKindTest : public ARSceneManagerPlacementTest, public ::testing::WithParamInterface<KindCase> {};

// The object goes through PlaceScene and not through one of the Add methods, so the choice of kind
// from the record's fields is tested along with the resulting node.
TEST_P(ARSceneManagerKindTest, ObjectBecomesANamedTaggedPosedNode) {
  const KindCase& c = GetParam();
  ServeTemplate("Prefabs/Chair", ContentTemplate("Chair", [this](Engine::Node& n) { world.CreateNode("Seat", &n); }));
  ServeModel("Models/Boat");
  auto record = Object("obj-1");
  record->SetPosition(1.0f, 2.0f, 3.0f);
  record->orientationY = 90.0f;
  record->scale = 2.0f;
  c.set(*record);
  Scene()->objects.Add(record);
  std::vector<DownloadStatus> statuses;
  Engine::Node* sceneRoot = manager->PlaceScene(Scene(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0),
                                                [&](DownloadStatus s) { statuses.push_back(s); }, {});
  ASSERT_EQ(statuses, std::vector<DownloadStatus>{DownloadStatus::Success});
  Engine::Node* node = sceneRoot->Find("obj-1");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Tag(), ARSceneManager::kObjectPrefabTag);
  EXPECT_EQ(node->LocalPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_NEAR(node->LocalEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(node->LocalScale(), glm::vec3(2.0f));
  Engine::Node* child = node->Find(c.templateChild);
  ASSERT_NE(child, nullptr);
  // The left side is true only if node and child are both on the scene layer. For the video kinds
  // it therefore shows that at least one of them is not, without saying which.
  EXPECT_EQ(node->Layer() == kLayer && child->Layer() == kLayer, c.layeredTree);
  // The object's own node has this tag for every kind, as checked above; only the child's tag
  // depends on the kind.
  EXPECT_EQ(child->Tag() == ARSceneManager::kObjectPrefabTag, c.layeredTree);
  EXPECT_EQ(record->isLooping, c.loopingAfter);
}

// In LoopingByFolder the flag is never set by the case. The path under Content_VideosLooping alone
// selects the looping template, and placement then turns isLooping on in the record.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ARSceneManagerKindTest,
    ::testing::Values(
        KindCase{"Video", [](auto& r) { r.videoPath = "Videos/Walk"; }, "Video", false, false},
        KindCase{"LoopingByFlag",
                 [](auto& r) {
                   r.videoPath = "Videos/Walk";
                   r.isLooping = true;
                 },
                 "Loop", false, true},
        KindCase{"LoopingByFolder", [](auto& r) { r.videoPath = "Content_VideosLooping/Waves"; }, "Loop", false, true},
        KindCase{"ContentTemplate", [](auto& r) { r.prefabPath = "Prefabs/Chair"; }, "Seat", true, false},
        KindCase{"GltfModel", [](auto& r) { r.gltfPath = "Models/Boat"; }, "mesh", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two images are placed but the list holds one entry: an image with cutoutTransparency stays out
// of it.
TEST_F(ARSceneManagerPlacementTest, ImageUsesTheVistaTemplateAndEntersTheTransparentListOnce) {
  auto smooth = Object("smooth");
  auto cutout = Object("cutout");
  cutout->cutoutTransparency = true;
  Placed a, b, c;
  manager->AddVistaToScene(smooth, root, Into(a), {});
  manager->AddVistaToScene(cutout, root, Into(b), {});
  ASSERT_EQ(a.calls, 1);
  ASSERT_NE(a.node.Get(), nullptr);
  EXPECT_EQ(a.node->Name(), "smooth");
  EXPECT_NE(a.node->Find("Front"), nullptr);
  ASSERT_EQ(manager->TransparentObjects().size(), 1u);
  // The list holds components rather than nodes, so the entry is matched through the node it sits
  // on.
  EXPECT_EQ(&manager->TransparentObjects()[0]->GetNode(), a.node.Get());

  // The editor removing the object takes it off the list.
  editor->removing.Raise(*a.node.Get());
  EXPECT_TRUE(manager->TransparentObjects().empty());
}

// A scene root is placed before it shows: what is not active yet still
// belongs to the content (taps and world triggers look for its layer).
TEST_F(ARSceneManagerPlacementTest, UnderAHiddenRootEveryNodeOfTheTemplateTakesTheSceneLayer) {
  // One child is active by itself and one is not. Under the hidden root neither is active in the
  // hierarchy, so a pass that skipped inactive nodes would miss both.
  ServeTemplate("Prefabs/Shy", ContentTemplate("Shy", [this](Engine::Node& n) {
                  world.CreateNode("Shown", &n);
                  world.CreateNode("Hidden", &n)->SetActive(false);
                }));
  // The root has to be hidden before the placement, since the layer and tag are given while the
  // object is being placed.
  root->SetActive(false);
  Placed placed;
  PlacePrefab("Prefabs/Shy", placed);
  ASSERT_NE(placed.node.Get(), nullptr);
  for (const char* name : {"Shown", "Hidden"}) {
    Engine::Node* child = placed.node->Find(name);
    ASSERT_NE(child, nullptr) << name;
    EXPECT_EQ(child->Layer(), kLayer) << name;
    EXPECT_EQ(child->Tag(), ARSceneManager::kObjectPrefabTag) << name;
  }
}

// The template brings its own ObjectPrefabBehaviour on a child. The manager must find that one and
// not add another to the root, as it does for templates that have none.
TEST_F(ARSceneManagerPlacementTest, PrimaryIsTheFirstExactObjectPrefabBehaviourAndStartsFirst) {
  ServeTemplate("Prefabs/Mixed", ContentTemplate("Mixed", [this](Engine::Node& n) {
                  AddScripted(n, "root", Answer::Success);
                  world.CreateNode("Child", &n)->AddComponent<ObjectPrefabBehaviour>();
                }));
  Placed placed;
  PlacePrefab("Prefabs/Mixed", placed);
  ASSERT_EQ(placed.calls, 1);
  EXPECT_EQ(placed.status, DownloadStatus::Success);
  Engine::Node* node = placed.node.Get();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetComponent<ObjectPrefabBehaviour>(), nullptr) << "a second primary was added";
  EXPECT_EQ(*journal, std::vector<std::string>{"root:download"});
}

struct TemplateCase {
  const char* name;
  // Each entry becomes one component, labelled c0, c1 and so on in this order.
  std::vector<Answer> answers;  // scripted components on the template's root
  DownloadStatus expected;
};

class ARSceneManagerTemplateTest : public ARSceneManagerPlacementTest,
                                   public ::testing::WithParamInterface<TemplateCase> {};

// Placement does not wait for components. One that never answers leaves the status at Success,
// while one that fails at once turns it into Failure, and in both cases the node is kept.
TEST_P(ARSceneManagerTemplateTest, TemplateStatusCountsOnlyAnswersGivenAtOnce) {
  ServeTemplate("Prefabs/T", ContentTemplate("T", [this](Engine::Node& n) {
                  int i = 0;
                  for (Answer a : GetParam().answers) AddScripted(n, "c" + std::to_string(i++), a);
                }));
  Placed placed;
  PlacePrefab("Prefabs/T", placed);
  ASSERT_EQ(placed.calls, 1);
  EXPECT_EQ(placed.status, GetParam().expected);
  ASSERT_NE(placed.node.Get(), nullptr) << "the node stays whatever its components answered";
  // None of these templates contains an ObjectPrefabBehaviour, so the one found here was added
  // during placement.
  EXPECT_NE(placed.node->GetComponent<ObjectPrefabBehaviour>(), nullptr);
  // There are as many journal entries as scripted components, also in the case where one of them
  // fails.
  EXPECT_EQ(journal->size(), GetParam().answers.size());
}

// One success and one failure give Failure here and not PartialSuccess: a single object has no
// partial result, unlike a whole scene.
INSTANTIATE_TEST_SUITE_P(Cases, ARSceneManagerTemplateTest,
                         ::testing::Values(TemplateCase{"NoComponents", {}, DownloadStatus::Success},
                                           TemplateCase{"AllSucceed", {Answer::Success, Answer::Success},
                                                        DownloadStatus::Success},
                                           TemplateCase{"OneFailsAtOnce", {Answer::Success, Answer::Failure},
                                                        DownloadStatus::Failure},
                                           TemplateCase{"LateAnswerDoesNotCount", {Answer::Never},
                                                        DownloadStatus::Success}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  // Plays the whole scenario, including any Release, so the outcome can be checked as soon as it
  // returns.
  std::function<void(ARSceneManagerPlacementTest&, Placed&)> run;
};

class ARSceneManagerFailureTest : public ARSceneManagerPlacementTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

// The contract shared by the failures: one report, with Failure and a null node, and nothing left
// in the world.
TEST_P(ARSceneManagerFailureTest, FailureReportsNoNodeOnceAndLeavesNoneBehind) {
  Placed placed;
  GetParam().run(*this, placed);
  EXPECT_EQ(placed.calls, 1);
  EXPECT_EQ(placed.status, DownloadStatus::Failure);
  EXPECT_EQ(placed.node.Get(), nullptr);
  // A frame passes before the search, so a node whose removal waits for the end of the frame does
  // not count as left behind.
  Frames(1);
  // Two of the cases delete the root and set it to null. The child count is skipped for them, and
  // the search by name in the whole world takes over.
  if (Engine::Node* r = root) EXPECT_EQ(r->ChildCount(), 0u);
  for (const char* name : {"thing", "m", "model"}) EXPECT_EQ(world.FindNode(name), nullptr) << name;
}

// The cases fail at different stages: no template, a result without a node, a model that does not
// load, and answers that come after their root is gone. In the last group the manager has to
// notice the missing parent when the reply arrives.
INSTANTIATE_TEST_SUITE_P(
    Cases, ARSceneManagerFailureTest,
    ::testing::Values(
        FailureCase{"TemplateNotFound", [](auto& t, auto& p) { t.PlacePrefab("Prefabs/Missing", p); }},
        FailureCase{"TemplateResultWithoutNode",
                    [](auto& t, auto& p) {
                      t.Serve("Prefabs/Empty");
                      t.PlacePrefab("Prefabs/Empty", p);
                    }},
        FailureCase{"TemplateArrivesAfterTheRootWasDeleted",
                    [](auto& t, auto& p) {
                      t.ServeTemplate("Prefabs/Late", t.ContentTemplate("Late", [](Engine::Node&) {}), Mode::Hold);
                      t.PlacePrefab("Prefabs/Late", p);
                      // The order matters: the request is already open when its root is destroyed,
                      // and the reply is released only afterwards.
                      t.world.DestroyImmediate(t.root);
                      t.root = nullptr;
                      t.content->Release("Prefabs/Late");
                    }},
        FailureCase{"ModelArrivesAfterTheRootWasDeleted",
                    [](auto& t, auto& p) {
                      t.ServeModel("Models/Late", Mode::Hold);
                      auto record = SceneRig::Object("m");
                      record->gltfPath = "Models/Late";
                      t.manager->AddGltfModelToScene(record, t.root, ARSceneManagerPlacementTest::Into(p), {});
                      t.world.DestroyImmediate(t.root);
                      t.root = nullptr;
                      t.content->Release("Models/Late");
                    }},
        FailureCase{"ModelFailsToLoad",
                    [](auto& t, auto& p) {
                      t.Serve("Models/Broken", Mode::Fail);
                      auto record = SceneRig::Object("m");
                      record->gltfPath = "Models/Broken";
                      t.manager->AddGltfModelToScene(record, t.root, ARSceneManagerPlacementTest::Into(p), {});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ARSceneManagerPlacementTest, VideoTemplateWithoutComponentFailsWithoutNode) {
  // The builder adds nothing to the node, so placement finds no video component to start.
  manager->videoPrefab = {"Bare", [](Engine::World&, Engine::Node&) {}};
  auto record = Object("v");
  record->videoPath = "Videos/Walk";
  Placed placed;
  std::vector<float> progress;
  manager->AddVideoToScene(record, root, false, Into(placed), [&](float p) { progress.push_back(p); });
  EXPECT_EQ(placed.calls, 1);
  EXPECT_EQ(placed.status, DownloadStatus::Failure);
  EXPECT_EQ(placed.node.Get(), nullptr);
  // Even a failed video reports progress 1, and only once, so its share of the progress does not
  // stay open.
  EXPECT_EQ(progress, std::vector<float>{1.0f});
}

// The box is looked up by name under the root. A second call therefore shows the existing box
// again, and the child count stays at one.
TEST_F(ARSceneManagerPlacementTest, SceneOriginBoxIsMadeOnceAndShownAgain) {
  manager->AddSceneOriginBoxToScene(root);
  Engine::Node* box = root->Find(ARSceneManager::kSceneOriginName);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->LocalScale(), glm::vec3(0.25f));
  EXPECT_EQ(box->Tag(), ARSceneManager::kObjectPrefabTag);
  EXPECT_EQ(box->Layer(), kLayer);
  auto* renderer = box->GetComponent<Engine::Renderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->OwnMaterial()->GetColor("_Color"), glm::vec4(0.0f, 1.0f, 0.0f, 0.5f));

  // Hiding only deactivates the box, which is why the same pointer is still valid and can be
  // checked after the next call.
  manager->HideSceneOriginBoxInScene(root);
  EXPECT_FALSE(box->ActiveSelf());
  manager->AddSceneOriginBoxToScene(root);
  EXPECT_TRUE(box->ActiveSelf());
  EXPECT_EQ(root->ChildCount(), 1u);
}

// The first call creates the marker at (1, 0, 4), hidden. The second passes (9, 9, 9) and true,
// but only the visibility is taken over.
TEST_F(ARSceneManagerPlacementTest, NavigationTargetKeepsItsFirstPositionAndFollowsVisibility) {
  manager->AddNavigationTargetObjectToScene(root, 1.0f, 0.0f, 4.0f, false);
  Engine::Node* marker = root->Find(ARSceneManager::kNavigationTargetName);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->Tag(), ARSceneManager::kNavigationTargetTag);
  EXPECT_EQ(marker->Layer(), kLayer);
  EXPECT_FALSE(marker->ActiveSelf());

  manager->AddNavigationTargetObjectToScene(root, 9.0f, 9.0f, 9.0f, true);
  EXPECT_TRUE(marker->ActiveSelf());
  EXPECT_EQ(marker->LocalPosition(), glm::vec3(1.0f, 0.0f, 4.0f));
  EXPECT_EQ(root->ChildCount(), 1u);
  // The lookup goes by the manager's current scene root. This root was made by the fixture and
  // never became the current one, so its marker is not found.
  EXPECT_EQ(manager->GetNavigationTarget(false), nullptr) << "not the current root";
}

TEST_F(ARSceneManagerPlacementTest, EditModeGivesPlacedNodesEditingColliders) {
  // Has to be set before the placement, because the editing colliders are requested while the
  // object is being placed.
  editor->toolbar = true;
  ServeModel("Models/Boat");
  auto record = Object("boat");
  record->gltfPath = "Models/Boat";
  Placed placed;
  manager->AddGltfModelToScene(record, root, Into(placed), {});
  ASSERT_EQ(placed.calls, 1);
  EXPECT_EQ(editor->collidersFor.size(), 1u);
}

}  // namespace
}  // namespace Mirvel::ARScene::Testing
