// Point-of-interest gaze selection on the AR camera's view ray: a table of
// camera poses and the POI in view, isolation, ties and the threshold, taps,
// and the hovering that a POI in view starts, timed on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARPOIManager.h"
#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/ARPOISelection.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/POIPresentation.h"
#include "data/SceneObjectRecord.h"
#include "engine/Camera.h"
#include "engine/Text.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"

namespace Mirvel::ARScene {
namespace {

// Reports AR as permanently on. Its event is there because the interface asks for one; these tests
// never raise it.
struct ARIsOn : Engine::Component, General::IARSwitch {
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return true; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
};

// What Add hands back for one point of interest. The pointers refer to nodes and components in the
// fixture's world; content is the child node that a tap shows or hides.
struct POI {
  std::string name;
  glm::vec3 at;
  ARPOISelection* selection = nullptr;
  SelectionManager* manager = nullptr;
  Engine::Node* content = nullptr;
};

class POIGazeTest : public ::testing::Test {
 protected:
  Engine::World world;
  // Declared after world, so it is constructed later and ends before the world is destroyed.
  Engine::World::Scope scope{world};
  Engine::Node* camera = nullptr;
  Engine::Node* root = nullptr;
  ARSceneManager* scenes = nullptr;
  // Selection events in the order they arrive, each written as the POI's name and what happened to
  // it.
  std::vector<std::string> journal;

  void SetUp() override {
    scenes = ARSceneManager::Instance();
    auto* ar = world.CreateNode("AR")->AddComponent<ARIsOn>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    camera = world.CreateNode("ARCamera");
    auto* cam = camera->AddComponent<Engine::Camera>();
    auto* rig = world.CreateNode("Rig")->AddComponent<ARCalibration::ARSetupManager>();
    rig->arCamera = cam->Weak<Engine::Camera>();
    scenes->arSetupManager = [weak = rig->Weak<ARCalibration::ARSetupManager>()] { return weak.Get(); };
    root = world.CreateNode("001");
    // The current scene and its visibility are set by hand, which spares the tests a scene load.
    // POIs are then created below this root.
    scenes->currentARSceneGO = root->Weak();
    scenes->isCurrentSceneVisible = true;
  }

  // Builds one POI: the selection on the node itself, the manager on a child, and a hidden content
  // node that the manager shows when the POI is selected. The content starts inactive, so an
  // active one proves that a tap selected the POI.
  POI Add(const std::string& name, glm::vec3 at, float threshold = 0.97f, float distance = 1.0f) {
    POI poi{name, at};
    world.Build([&] {
      Engine::Node* node = world.CreateNode(name, root);
      node->SetPosition(at);
      poi.selection = node->AddComponent<ARPOISelection>();
      poi.selection->_threshold = threshold;
      poi.selection->_distanceThreshold = distance;
      Engine::Node* below = world.CreateNode("Selection", node);
      poi.manager = below->AddComponent<SelectionManager>();
      poi.content = world.CreateNode("Content", node);
      poi.content->SetActive(false);
      poi.manager->_poiObject = poi.content->Weak();
    });
    // Calling log with a text returns the subscriber for one event. The name is captured by value
    // because the subscribers go on running after Add has returned.
    auto log = [this, name](const char* what) { return [this, name, what] { journal.push_back(name + " " + what); }; };
    (void)poi.manager->OnObjectSelected.Subscribe(log("in view"));
    (void)poi.manager->OnObjectUnSelected.Subscribe(log("out of view"));
    (void)poi.manager->OnDeselect.Subscribe(log("deselected"));
    return poi;
  }

  // The camera at `from`, looking at `at` (world up).
  void Look(glm::vec3 from, glm::vec3 at) {
    // Steps one frame after the turn, so the gaze target is picked for the new pose before this
    // returns. A selection manager acts on that target a frame later, which is why some tests step
    // further frames.
    camera->SetPosition(from);
    // Builds the rotation from three axes, the columns of the matrix: z towards the point, x as up
    // cross z, and y as z cross x. Looking straight along +z gives the identity. The view must not
    // be vertical and the two points must differ, or a vector of length zero would be normalised.
    const glm::vec3 z = glm::normalize(at - from);
    const glm::vec3 x = glm::normalize(glm::cross(glm::vec3(0, 1, 0), z));
    camera->SetRotation(glm::quat_cast(glm::mat3(x, glm::cross(z, x), z)));
    world.StepFrames(1);
  }

  std::string InView() const {
    Engine::Node* target = ARPOIManager::Instance()->GetObjectTransform();
    return target ? target->Name() : "none";
  }
};

TEST_F(POIGazeTest, TheViewRayPicksTheClosestDirectionAboveTheThreshold) {
  // Each of the four has a neighbour no more than 1 m away. This keeps them in the gaze, because
  // an isolated POI takes no part in it.
  Add("left", {-1.0f, 1.5f, 5.0f});
  Add("centre", {0.0f, 1.5f, 5.0f});
  Add("right", {1.0f, 1.5f, 5.0f});
  Add("high", {0.0f, 2.3f, 5.0f});
  world.StepFrames(1);
  struct Case {
    glm::vec3 from, at;
    const char* expected;
  };
  // The threshold of 0.97 is the cosine of about 14 degrees. Looking at (4, 1.5, 5) leaves the
  // nearest POI, "right", about 27 degrees off the ray, so nothing is picked. Looking at x = 0.45
  // puts "centre" about 5.1 and "right" about 6.2 degrees off, and the smaller angle wins.
  const Case cases[] = {
      {{0, 1.5f, 0}, {0, 1.5f, 5}, "centre"},
      {{0, 1.5f, 0}, {-1, 1.5f, 5}, "left"},
      {{0, 1.5f, 0}, {0.9f, 1.5f, 5}, "right"},
      {{0, 1.5f, 0}, {0.45f, 1.5f, 5}, "centre"},  // between: the closer direction wins
      {{0, 1.5f, 0}, {0, 2.4f, 5}, "high"},
      {{0, 1.5f, 0}, {0, 1.5f, -5}, "none"},       // looking away
      {{0, 1.5f, 0}, {4, 1.5f, 5}, "none"},        // nothing within the threshold's cone
      {{-1, 1.5f, 4}, {-1, 1.5f, 6}, "left"},      // close by, straight at it
  };
  for (const Case& c : cases) {
    Look(c.from, c.at);
    EXPECT_EQ(InView(), c.expected) << "looking from (" << c.from.x << ", " << c.from.z << ") at (" << c.at.x << ", "
                                    << c.at.y << ", " << c.at.z << ")";
  }
}

TEST_F(POIGazeTest, AnIsolatedPOIIsInViewForGoodAndTwoAtTheDistanceAreNot) {
  Add("a", {0.0f, 1.5f, 5.0f});
  Add("b", {1.0f, 1.5f, 5.0f});  // exactly 1 m from a: not isolated
  // Nine metres from its nearest neighbour, and so isolated. The pair above is exactly at the
  // limit, which still counts as near.
  Add("far", {10.0f, 1.5f, 5.0f});
  Look({0, 1.5f, 0}, {0, 1.5f, 5});
  EXPECT_EQ(ARPOIManager::Instance()->Candidates().size(), 2u);
  ASSERT_EQ(ARPOIManager::Instance()->IsolatedPOIs().size(), 1u);
  EXPECT_EQ(ARPOIManager::Instance()->IsolatedPOIs().front()->GetNode().Name(), "far");
  Look({0, 1.5f, 0}, {10, 1.5f, 5});
  EXPECT_EQ(InView(), "none") << "an isolated POI takes no part in the gaze";
  // Counted over both looks: the POI was reported once, although the gaze never picked it, and
  // looking straight at it does not report it again.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "far in view"), 1);
}

TEST_F(POIGazeTest, AGazeOnEmptySpaceKeepsThePOIInViewUntilAnotherIsLookedAt) {
  Add("a", {0.0f, 1.5f, 5.0f});
  Add("b", {0.8f, 1.5f, 5.0f});
  Look({0, 1.5f, 0}, {0, 1.5f, 5});
  // Lets the events of the first look arrive, one frame after the pick, so that clearing the
  // journal really removes them.
  world.StepFrames(1);
  journal.clear();
  Look({0, 1.5f, 0}, {-5, 1.5f, 5});
  world.StepFrames(3);
  EXPECT_TRUE(journal.empty()) << "nothing leaves view for empty space";
  Look({0, 1.5f, 0}, {0.8f, 1.5f, 5});
  world.StepFrames(2);
  // The new POI is reported before the old one leaves, and listeners have to cope with both being
  // in view for that moment.
  EXPECT_EQ(journal, (std::vector<std::string>{"b in view", "a out of view"}));
}

TEST_F(POIGazeTest, ALookValueEqualToTheThresholdIsNoTarget) {
  // cos(angle) of the POI seen at 60 degrees off the ray: exactly 0.5.
  Add("edge", {std::sin(glm::radians(60.0f)) * 4, 1.5f, std::cos(glm::radians(60.0f)) * 4}, 0.5f, 0.1f);
  Add("other", {-100.0f, 1.5f, 0.0f}, 0.5f, 1000.0f);
  Look({0, 1.5f, 0}, {0, 1.5f, 5});
  auto* manager = ARPOIManager::Instance();
  // Copying the calculated value makes the two exactly equal, whatever rounding the cosine
  // carries. A comparison that let equal values through would pick the POI.
  manager->triggerThreshold = manager->Candidates().front()->LookPercentage;
  // Called directly, with the camera unmoved, so the selection is made for the same pose as the
  // copied value.
  manager->GetSelection();
  EXPECT_EQ(InView(), "none");
}

TEST_F(POIGazeTest, TappingASecondPOIHidesTheFirstsContentAndSelectsOnlyTheSecond) {
  POI a = Add("a", {0.0f, 1.5f, 5.0f});
  POI b = Add("b", {0.8f, 1.5f, 5.0f});
  Look({0, 1.5f, 0}, {0, 1.5f, 5});
  std::vector<std::string> announced;
  auto* manager = ARPOIManager::Instance();
  Engine::EventToken s = manager->OnPOISelected.Subscribe([&] { announced.push_back("selected"); });
  Engine::EventToken u = manager->OnPOIUnselected.Subscribe([&] { announced.push_back("unselected"); });
  // Taps act on the POI itself. The second one is tapped below although the camera still looks at
  // the first.
  a.selection->OnClick();
  EXPECT_TRUE(a.content->ActiveSelf());
  b.selection->OnClick();
  EXPECT_FALSE(a.content->ActiveSelf());
  EXPECT_TRUE(b.content->ActiveSelf());
  // The first POI is given up before the second is announced, so a listener that keeps one current
  // POI ends with the right one.
  EXPECT_EQ(announced, (std::vector<std::string>{"selected", "unselected", "selected"}));
  EXPECT_EQ(manager->SelectedARPOI(), b.selection);
  EXPECT_FALSE(a.manager->IsSelected());
  // The subscribers write to a vector local to this test, while the manager can outlive the test
  // body, so both subscriptions are removed before the vector goes.
  s.Remove();
  u.Remove();
}

// The dwell: a POI in view starts hovering; with _duration 0.5 s the step
// grows by dt / 0.5 each frame, so 1 -> 1.2 takes a fixed number of frames.
TEST_F(POIGazeTest, APOIInViewHoversAndReportsArrivalOnTheVirtualClock) {
  POI a = Add("a", {0.0f, 1.5f, 5.0f});
  Add("b", {0.8f, 1.5f, 5.0f});
  ARPOIHoveringBehaviour* hover = a.selection->GetNode().AddComponent<ARPOIHoveringBehaviour>();
  hover->_duration = 0.5f;
  hover->_hoveringYScale = 1.2f;
  hover->_notHoveringYScale = 1.0f;
  (void)a.manager->OnObjectSelected.Subscribe([hover] { hover->HoveringIn(); });
  // Stays negative until the arrival is reported, which also ends the loop below.
  double arrivedAt = -1;
  (void)hover->OnHoveringIn.Subscribe([&] { arrivedAt = world.GetClock().Time(); });
  // Turns the camera away first, so the POI is not in view when the timing starts.
  Look({0, 1.5f, 0}, {-5, 1.5f, 5});
  // Read before the next Look, whose own frame is therefore the first of the five counted below.
  const double start = world.GetClock().Time();
  Look({0, 1.5f, 0}, {0, 1.5f, 5});
  // The limit of 60 frames lets the test fail instead of running for ever if no arrival is
  // reported.
  for (int i = 0; i < 60 && arrivedAt < 0; ++i) world.StepFrames(1);
  ASSERT_GE(arrivedAt, 0.0);
  // In view one frame after the look (a selection manager reads the target
  // picked in the frame before), three growing steps (1/30 + 2/30 + 3/30 =
  // 0.2) and the arrival seen in the frame after: 5 frames at 60 fps.
  EXPECT_NEAR(arrivedAt - start, 5.0 / 60.0, 1e-6);
  EXPECT_FLOAT_EQ(a.selection->GetNode().LocalScale().y, 1.2f);
}

// Plays both the scene editor and the popup window. The tests raise its events themselves, and the
// popup keeps the title and buttons it is given instead of showing them, so a test can press a
// button by calling its callback.
struct EditingOn : Engine::Component, ISceneEditor, General::IPopupWindow {
  Engine::Event<Engine::Node&> removing;
  Engine::Event<> showing;
  Engine::Event<> hiding;
  Engine::Event<> deselected;
  bool shown = true;
  std::string title;
  std::vector<General::PromptButton> buttons;
  bool IsObjectManipulationEnabled() const override { return true; }
  bool IsEditToolbarShown() const override { return shown; }
  void AddEditingColliders(Engine::Node&) override {}
  void SetPickupButtonFace(int) override {}
  Engine::Event<Engine::Node&>& OnBeforeRemoveObject() override { return removing; }
  Engine::Event<>& OnShowToolbar() override { return showing; }
  Engine::Event<>& OnHideToolbar() override { return hiding; }
  Engine::Event<>& ObjectDeselected() override { return deselected; }
  void Show(const std::string& t, const std::string&, std::vector<General::PromptButton> b, General::Icon,
            std::shared_ptr<Engine::Texture2D>) override {
    title = t;
    buttons = std::move(b);
  }
};

TEST_F(POIGazeTest, InEditModeATapOpensTheRetitlePopupAndSelectsNothing) {
  POI a = Add("a", {0.0f, 1.5f, 5.0f});
  auto* poi = a.selection->GetNode().AddComponent<ARPOISceneObjectBehaviour>();
  auto* text = world.CreateNode("Title", &a.selection->GetNode())->AddComponent<Engine::Text>();
  text->SetText("Fountain");
  poi->poiTitle = text->Weak<Engine::Text>();
  // The record is needed because the new title has to reach two places, the text in the scene and
  // the stored title; both are checked at the end.
  poi->ObjectRecord = std::make_shared<Data::SceneObjectRecord>();
  auto* edit = world.CreateNode("Edit")->AddComponent<EditingOn>();
  scenes->editor = edit->Weak<ISceneEditor>();
  scenes->popup = edit->Weak<General::IPopupWindow>();
  a.selection->OnClick();
  EXPECT_EQ(edit->title, "POI Title");
  EXPECT_FALSE(ARPOIManager::Instance()->UserHasSelectedAPOI());
  EXPECT_FALSE(a.content->ActiveSelf());
  ASSERT_EQ(edit->buttons.size(), 2u);
  // The input field opens with the present title, read from the text component.
  EXPECT_EQ(edit->buttons[0].existingText, "Fountain");
  // Stands for the user entering a new title and confirming it.
  edit->buttons[0].inputFieldCallback("Old fountain");
  EXPECT_EQ(text->GetText(), "Old fountain");
  EXPECT_EQ(poi->ObjectRecord->arTitle.Text(), "Old fountain");
}

// A POI placed in edit mode joins the gaze once edit mode ends or the
// placed object is let go, not only at the scene's first visible frame.
TEST_F(POIGazeTest, ThePOIsAreFoundAgainWhenEditModeEndsOrAnObjectIsLetGo) {
  auto* edit = world.CreateNode("Edit")->AddComponent<EditingOn>();
  scenes->editor = edit->Weak<ISceneEditor>();
  // Half a metre apart, so none is isolated.
  Add("a", {0.0f, 1.5f, 5.0f});
  // The distance also matters for the counts below, since an isolated POI is not among the
  // candidates. The two added later keep to it: "c" is half a metre from "a", and "d" half a metre
  // from "b".
  Add("b", {0.5f, 1.5f, 5.0f});
  Look({0, 1.5f, 0}, {0, 1.5f, 5});
  ASSERT_EQ(ARPOIManager::Instance()->Candidates().size(), 2u);
  Add("c", {-0.5f, 1.5f, 5.0f});
  world.StepFrames(1);
  EXPECT_EQ(ARPOIManager::Instance()->Candidates().size(), 2u) << "found once, at the first visible frame";
  edit->hiding.Raise();
  // No frame is stepped after the event, so the search has to happen inside the event's own call.
  // The same holds for the object let go below.
  EXPECT_EQ(ARPOIManager::Instance()->Candidates().size(), 3u) << "edit mode ended";
  Add("d", {1.0f, 1.5f, 5.0f});
  edit->deselected.Raise();
  EXPECT_EQ(ARPOIManager::Instance()->Candidates().size(), 4u) << "an object let go";
  scenes->editor = {};
}

// The presentation helpers that only content drives.
TEST_F(POIGazeTest, APersistentSizeKeepsItsScaleUpToTheThresholdAndGrowsWithTheDistanceBeyond) {
  // With the camera at the origin, the node's z is also its distance.
  Look({0, 0, 0}, {0, 0, 5});
  Engine::Node* node = world.CreateNode("Label", root);
  node->SetLocalScale(glm::vec3(0.5f));
  auto* size = node->AddComponent<PersistentCameraViewSize>();
  size->_distanceThreshold = 2.0f;
  // The order of the rows matters. Exactly 2 m still keeps the size of 0.5, 3 m gives a scale of
  // 3, and the return to 1 m shows that the first size was remembered and not overwritten by the
  // growth.
  for (const auto& [z, scale] : {std::pair{2.0f, 0.5f}, std::pair{3.0f, 3.0f}, std::pair{1.0f, 0.5f}}) {
    node->SetPosition({0, 0, z});
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(node->LocalScale().x, scale) << z;
    EXPECT_FLOAT_EQ(node->LocalScale().z, scale) << z;
  }
}

TEST_F(POIGazeTest, ARescaleIsAFactorOfTheSizeAtEnablingNeverCompounded) {
  Engine::Node* node = world.CreateNode("Marker", root);
  node->SetLocalScale({2, 1, 2});
  // Added after the scale is set, because the component takes the size it finds on enabling, here
  // (2, 1, 2), as its base.
  auto* rescale = node->AddComponent<POIRescale>();
  rescale->ChangeScaleWithFactor(1.5f);
  // The repeated call must change nothing: 2 * 1.5 stays 3, where a compounded factor would give
  // 4.5.
  rescale->ChangeScaleWithFactor(1.5f);
  EXPECT_EQ(node->LocalScale(), glm::vec3(3, 1.5f, 3));
  rescale->ChangeScaleWithFactor(0.0f);
  EXPECT_EQ(node->LocalScale(), glm::vec3(0.0f));
}

TEST_F(POIGazeTest, TheEditSphereFollowsTheToolbarShownAndHiddenHalfASecondLater) {
  auto* edit = world.CreateNode("Edit")->AddComponent<EditingOn>();
  scenes->editor = edit->Weak<ISceneEditor>();
  Engine::Node* node = world.CreateNode("POI", root);
  auto* sphere = world.CreateNode("Sphere", node)->AddComponent<Engine::MeshRenderer>();
  // Switched off before the interactable is added, so the next check can tell that enabling it
  // left the renderer alone.
  sphere->SetEnabled(false);
  auto* interactable = node->AddComponent<SimplePOIInteractable>();
  interactable->sphereRenderer = sphere->Weak<Engine::Renderer>();
  EXPECT_FALSE(sphere->Enabled()) << "enabling sets nothing";
  edit->showing.Raise();
  // Just short of the half second. The 0.2 s that follow bring the total to 0.6 s, just past it.
  world.RunFor(0.4);
  EXPECT_FALSE(sphere->Enabled());
  world.RunFor(0.2);
  EXPECT_TRUE(sphere->Enabled());
  // Changed before the event is raised, so the editor's own answer and the event agree when the
  // sphere is updated.
  edit->shown = false;
  edit->hiding.Raise();
  world.RunFor(0.6);
  EXPECT_FALSE(sphere->Enabled()) << "hidden with the toolbar";
  scenes->editor = {};
}

TEST(POITermKey, FromTheNameAfterTheCatalogueId) {
  EXPECT_EQ(ARPOISceneObjectBehaviour::TermKeyOf("abc"), "c");
  // The three escaped bytes are an en dash in UTF-8, which becomes a space in the key. The literal
  // is split after them because the "f" of "fountain" is a hex digit and would otherwise be read
  // as part of the last escape.
  EXPECT_EQ(ARPOISceneObjectBehaviour::TermKeyOf("Qk3mYWJjZGVmZ2hpamtsbQ==_poi\xE2\x80\x93" "fountain"), "poi fountain");
}

}  // namespace
}  // namespace Mirvel::ARScene
