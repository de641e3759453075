// Tracked indicators, their labels, distance-switched point-of-interest
// panels and the display-options import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/GuidingSplineManager.h"
#include "ar/scene/IndicatorController.h"
#include "ar/scene/POICanvasDistanceSwitcher.h"
#include "ar/scene/POIPresentation.h"
#include "ar/scene/TargetIndicator.h"
#include "ar/scene/WorldUIUpdater.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"

namespace Mirvel::ARScene {
namespace {

using General::AppStatus;
// Portrait screen in pixels, used by both rigs. The expected positions below come from it: the
// middle is (500, 1000) and the top edge is y = 2000.
constexpr int kWidth = 1000;
constexpr int kHeight = 2000;

// Places the camera at its default pose and a target 5 units ahead on z, with one tracked
// indicator under a canvas. The listeners added in the constructor record what the indicator
// reports, so a test turns the camera, steps a frame and reads the results here.
struct TrackedRig {
  Engine::World world;
  // Declared after world because members are built in declaration order and destroyed in reverse:
  // the scope needs a living world at both ends.
  Engine::World::Scope scope{world};
  Engine::Camera* camera = nullptr;
  Engine::Node* target = nullptr;
  TargetIndicator* tracked = nullptr;
  // One entry for each time onTargetInPov is raised. Tests clear it before stepping, so its size
  // tells how many reports those frames made.
  std::vector<bool> inPov;
  int changes = 0;

  TrackedRig() {
    Engine::Screen::Of(world).SetSize(kWidth, kHeight);
    camera = world.CreateNode("ARCamera")->AddComponent<Engine::Camera>();
    camera->pixelWidth = kWidth;
    camera->pixelHeight = kHeight;
    target = world.CreateNode("Target");
    target->SetPosition({0.0f, 0.0f, 5.0f});
    Engine::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    Engine::Node* node = world.CreateNode("Tracked", canvas);
    node->AddComponent<Engine::RectTransform>();
    tracked = node->AddComponent<TargetIndicator>();
    // A name and a builder that fills the indicator's root. The CanvasGroup on the child is what
    // the visibility test reads to see the fade.
    tracked->indicatorNode = {"Indicator", [](Engine::World& w, Engine::Node& root) {
                                Engine::Node* child = w.CreateNode("Label", &root);
                                child->AddComponent<Engine::CanvasGroup>();
                              }};
    tracked->mainCamera = camera->Weak<Engine::Camera>();
    tracked->isAROn = [] { return true; };
    tracked->indicatorSize = [] { return 1.5f; };
    // Both listeners capture this, so a rig must stay where it was constructed and must not be
    // copied or moved.
    tracked->Listen(tracked->onTargetInPov, [this](bool in) { inPov.push_back(in); });
    tracked->Listen(tracked->onTargetObjectChanged, [this] { ++changes; });
    // AppStatus is reached through a shared instance, so the state outlives a rig. Setting it here
    // puts each new rig back into directing, even after a test that switched to sceneVisible.
    AppStatus::Instance()->SetArState(AppStatus::ARState::directingToScene);
    // The tests rely on this first frame: right after construction they expect ParentNode and
    // NodeIndicator to exist.
    world.StepFrames(1);
  }
  // Takes yaw first, while the Euler vector holds pitch in x and yaw in y. Positive yaw turns the
  // camera to the right and positive pitch tips it down, as the poses below show.
  void Look(float yaw, float pitch) { camera->GetNode().SetEulerAngles({pitch, yaw, 0.0f}); }
  // Reads the node that ParentNode returns, since that is the one moved over the screen. The
  // result is in screen pixels, with y growing upwards.
  glm::vec3 At() const { return tracked->ParentNode()->Position(); }
};

// Checks the indicator's set-up first, then steps one frame for each camera pose. Offsets narrow
// the vertical range: a top offset of 400 gives a limit of 2000 - 400 = 1600, below the ordinary
// edge at 1900, while a bottom offset of 300 lifts the lower edge from 100 to 300. With offsets
// 1950 and 100 the range is empty, and the top limit 2000 - 100 = 1900 is used.
TEST(TrackedIndicatorTest, SitsOnTheTargetInViewAndSlidesAlongTheEdgeOutOfView) {
  TrackedRig rig;
  ASSERT_NE(rig.tracked->ParentNode(), nullptr);
  EXPECT_EQ(rig.tracked->ParentNode()->Name(), "Tracked-WP" + std::to_string(rig.tracked->InstanceId()));
  EXPECT_EQ(rig.tracked->ParentNode()->Layer(), TargetIndicator::kIgnoreRaycastLayer);
  ASSERT_NE(rig.tracked->NodeIndicator(), nullptr);
  EXPECT_EQ(rig.tracked->NodeIndicator()->Parent(), rig.tracked->ParentNode());
  rig.tracked->SetTargetObject(rig.target);
  struct Pose {
    const char* name;
    float yaw, pitch;
    float bottomOffset, topOffset;
    bool inView;
    glm::vec2 at;
  };
  // Parent rectangle 100 x 100: the edge lies 100 px in from each side.
  const std::vector<Pose> poses = {
      {"looking at it", 0, 0, 0, 0, true, {500, 1000}},
      {"turned left: it is to the right", -80, 0, 0, 0, false, {900, 1000}},
      {"turned right: it is to the left", 80, 0, 0, 0, false, {100, 1000}},
      {"looking up: it is below", 0, -75, 0, 0, false, {500, 100}},
      {"looking down: it is above", 0, 75, 0, 0, false, {500, 1900}},
      {"behind, turned round to the right: mirrored to the left", 170, 0, 0, 0, false, {100, 1000}},
      {"below the bottom offset: raised to it", 0, -75, 300, 0, false, {500, 300}},
      {"above the top limit: lowered to it", 0, 75, 0, 400, false, {500, 1600}},
      {"bottom offset above the top limit: the top limit wins", 0, -75, 1950, 100, false, {500, 1900}},
  };
  // The same rig serves all poses, so both offsets are written on each pass. Otherwise the 300
  // from one row would still apply to the next.
  for (const Pose& p : poses) {
    rig.tracked->bottomOffset = p.bottomOffset;
    rig.tracked->topOffset = p.topOffset;
    rig.Look(p.yaw, p.pitch);
    rig.inPov.clear();
    rig.world.StepFrames(1);
    // Exactly one report is expected for each frame, also between two poses that are both out of
    // view. The event is therefore a per-frame report and not a change notice.
    ASSERT_EQ(rig.inPov.size(), 1u) << p.name;
    EXPECT_EQ(rig.inPov.back(), p.inView) << p.name;
    EXPECT_NEAR(rig.At().x, p.at.x, 1.0f) << p.name;
    EXPECT_NEAR(rig.At().y, p.at.y, 1.0f) << p.name;
  }
}

// With the target below, the indicator would rest on the ordinary edge at y = 100. The toolbar at
// y = 250 must lift it to 250.
TEST(TrackedIndicatorTest, TheBottomOffsetTargetIsReadInScreenPixels) {
  TrackedRig rig;
  rig.tracked->SetTargetObject(rig.target);
  // A toolbar 250 px up the screen canvas: its position is in pixels, not a
  // place in the world for the AR camera to project.
  Engine::Node* toolbar = rig.world.CreateNode("Toolbar");
  toolbar->SetPosition({500.0f, 250.0f, 0.0f});
  rig.tracked->bottomOffsetTarget = toolbar->Weak();
  rig.Look(0, -75);  // the target is below
  rig.world.StepFrames(1);
  // The rig never sets bottomOffset here; the indicator writes it during the frame from the y
  // position of bottomOffsetTarget.
  EXPECT_FLOAT_EQ(rig.tracked->bottomOffset, 250.0f);
  EXPECT_NEAR(rig.At().y, 250.0f, 1.0f) << "raised to the toolbar";
}

// The parameter grows round the screen from below: right is 0.25, above is 0.5 and left is 0.75.
// Straight down is where the range closes, so both ends mean the same direction.
TEST(TrackedIndicatorTest, AngleParameterCoversTheCircleOnce) {
  TrackedRig rig;
  rig.tracked->SetTargetObject(rig.target);
  const struct {
    float yaw, pitch, angle;
  } cases[] = {{-80, 0, 0.25f}, {0, 75, 0.5f}, {80, 0, 0.75f}};
  for (const auto& c : cases) {
    rig.Look(c.yaw, c.pitch);
    rig.world.StepFrames(1);
    EXPECT_NEAR(rig.tracked->AngleParameter(), c.angle, 0.01f) << c.yaw << "/" << c.pitch;
  }
  rig.Look(0, -75);  // below: the half turn either way
  rig.world.StepFrames(1);
  const float below = rig.tracked->AngleParameter();
  // A tiny rounding difference decides which end of the range comes out, so a value near 0 and a
  // value near 1 are both accepted.
  EXPECT_TRUE(below < 0.01f || below > 0.99f) << below;
}

// With indicatorNodeHide set, tracking and visibility both depend on the directing state. The test
// shows the indicator while directing, then leaves that state and expects no reports and no way to
// show it again.
TEST(TrackedIndicatorTest, TracksOnlyWhileDirectingWhenSoAuthored) {
  TrackedRig rig;
  rig.tracked->indicatorNodeHide = true;
  rig.tracked->SetTargetObject(rig.target);
  rig.tracked->ChangeIndicatorVisibility(true);
  Engine::Node* instance = rig.tracked->NodeIndicator();
  EXPECT_TRUE(instance->ActiveSelf());
  // The scale is the value returned by the rig's indicatorSize callback, 1.5.
  EXPECT_FLOAT_EQ(instance->LocalScale().x, 1.5f);
  // The alpha is read after 0.6 s because showing the indicator fades it in; by then the fade must
  // be complete.
  rig.world.RunFor(0.6);
  EXPECT_FLOAT_EQ(instance->Children().front()->GetComponent<Engine::CanvasGroup>()->Alpha(), 1.0f);

  AppStatus::Instance()->SetArState(AppStatus::ARState::sceneVisible);
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::AR);
  // Drops the reports made while directing, so that an empty list after two more frames proves
  // that tracking stopped.
  rig.inPov.clear();
  rig.world.StepFrames(2);
  EXPECT_TRUE(rig.inPov.empty()) << "not tracked outside directing";
  rig.tracked->ChangeIndicatorVisibility(true);
  EXPECT_FALSE(instance->ActiveSelf()) << "hiding is forced outside directing";
}

// Counts onTargetObjectChanged to tell a real change of target from a move along the guiding line.
// Going from the line's target to its distance node counts as staying on the same thing, so no
// change is raised and the indicator stays visible.
TEST(TrackedIndicatorTest, SwitchingBetweenGuidingLineNodesKeepsTheIndicator) {
  TrackedRig rig;
  GuidingSplineManager* line = GuidingSplineManager::CreateDefault(rig.world);
  // The line's nodes are fetched only after this frame, and the assertions stop the test if either
  // one is null.
  rig.world.StepFrames(1);
  ASSERT_NE(line->Target(), nullptr);
  ASSERT_NE(line->GetDistanceIndicatorTransform(), nullptr);
  rig.tracked->SetTargetObject(line->Target());
  EXPECT_EQ(rig.changes, 1);
  rig.tracked->ChangeIndicatorVisibility(true);
  rig.tracked->SetTargetObject(line->GetDistanceIndicatorTransform());
  EXPECT_EQ(rig.changes, 1);
  EXPECT_TRUE(rig.tracked->NodeIndicator()->ActiveSelf());
  rig.tracked->SetTargetObject(line->GetDistanceIndicatorTransform());
  EXPECT_EQ(rig.changes, 1) << "the same target changes nothing";
  // Leaving the line for an unrelated node is a real change: the count goes from 1 to 2 and the
  // indicator shown earlier is hidden.
  rig.tracked->SetTargetObject(rig.target);
  EXPECT_EQ(rig.changes, 2);
  EXPECT_FALSE(rig.tracked->NodeIndicator()->ActiveSelf());
}

// Changing the direction sets the text at once, but text and box are placed in the following
// frame. Each direction is therefore followed by one step before positions are read.
TEST(TrackedIndicatorTest, LabelPutsTheTextBesideTheArrowOnTheNextFrame) {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* label = world.CreateNode("Label");
  auto* controller = label->AddComponent<IndicatorController>();
  auto* arrow = world.CreateNode("Arrow", label)->AddComponent<Engine::RectTransform>();
  arrow->SetSizeDelta({60.0f, 60.0f});
  auto* box = world.CreateNode("Box", label)->AddComponent<Engine::RectTransform>();
  box->SetSizeDelta({10.0f, 30.0f});
  Engine::Node* textNode = world.CreateNode("Text", label);
  auto* textRect = textNode->AddComponent<Engine::RectTransform>();
  auto* text = textNode->AddComponent<Engine::Text>();
  auto* distance = world.CreateNode("Distance", label)->AddComponent<Engine::Text>();
  controller->indicatorRectTransform = arrow->Weak<Engine::RectTransform>();
  controller->textBoxBackgroundSprite = box->Weak<Engine::RectTransform>();
  controller->indicatorTextRect = textRect->Weak<Engine::RectTransform>();
  controller->indicatorText = text->Weak<Engine::Text>();
  controller->distanceText = distance->Weak<Engine::Text>();
  // Translates just the one term and hands back others unchanged, so the exact text is checked for
  // the right direction only.
  controller->translate = [](const std::string& term) { return term == "DirectionIndicatorRight" ? "Look right" : term; };
  controller->navigationTargetDistance = [] { return 12.0f; };
  world.StepFrames(1);
  EXPECT_FALSE(distance->GetText().empty());

  controller->IndicatorTextLookRight();
  EXPECT_EQ(text->GetText(), "Look right");
  // The width must be read after the new text is set, since it depends on it. The expected offsets
  // are built from this value and not from a fixed number, which would tie the test to a font.
  const float p = text->PreferredWidth();
  world.StepFrames(1);
  // Half of text width, arrow width 60 and two margins of 40, to the left of the arrow. For a text
  // 100 wide this gives -(100 + 60 + 80) / 2 = -120, and the box becomes 100 + 40 = 140 wide.
  EXPECT_FLOAT_EQ(textNode->LocalPosition().x, (-p - 60.0f - 40.0f - 40.0f) * 0.5f);
  EXPECT_FLOAT_EQ(box->SizeDelta().x, p + 40.0f);
  // Only the box width follows the text; its height stays at the 30 set above.
  EXPECT_FLOAT_EQ(box->SizeDelta().y, 30.0f);
  EXPECT_EQ(box->GetNode().LocalPosition(), textNode->LocalPosition());
  controller->IndicatorTextLookLeft();
  world.StepFrames(1);
  // The same distance as for the right direction but with the opposite sign, so the text is now on
  // the other side of the arrow.
  EXPECT_FLOAT_EQ(textNode->LocalPosition().x, (text->PreferredWidth() + 60.0f + 80.0f) * 0.5f);
  controller->IndicatorTextLookUp();
  world.StepFrames(1);
  // Looking up uses no side offset at all, which also shows that the offset of the previous
  // direction is cleared.
  EXPECT_EQ(textNode->LocalPosition(), glm::vec3(0.0f));
}

// Sets up a point of interest at z = 2 with a world-space panel and a distance threshold of 2. The
// camera moves along z only, so its distance is simply the difference of the two z values.
struct PanelRig {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Camera* camera = nullptr;
  Engine::Node* poiNode = nullptr;
  POICanvasDistanceSwitcher* switcher = nullptr;
  Engine::CanvasGroup* group = nullptr;

  PanelRig() {
    camera = world.CreateNode("ARCamera")->AddComponent<Engine::Camera>();
    camera->pixelWidth = kWidth;
    camera->pixelHeight = kHeight;
    poiNode = world.CreateNode("POI");
    // Kept inactive while components and references are added and activated at the end, so that
    // the switcher starts with its poi and callbacks already in place.
    poiNode->SetActive(false);
    poiNode->SetPosition({0.0f, 0.0f, 2.0f});
    auto* poi = poiNode->AddComponent<ARPOISceneObjectBehaviour>();
    poi->_distanceThreshold = 2.0f;
    Engine::Node* panel = world.CreateNode("Panel", poiNode);
    panel->AddComponent<Engine::RectTransform>();
    panel->AddComponent<Engine::Canvas>()->renderMode = Engine::CanvasRenderMode::WorldSpace;
    group = panel->AddComponent<Engine::CanvasGroup>();
    world.CreateNode("Content", panel)->AddComponent<Engine::RectTransform>();
    switcher = poiNode->AddComponent<POICanvasDistanceSwitcher>();
    switcher->poi = poi->Weak<ARPOISceneObjectBehaviour>();
    // Holds the camera weakly, so the callback yields null instead of a dangling pointer if the
    // camera is destroyed first.
    switcher->arCamera = [weak = camera->Weak<Engine::Camera>()] { return weak.Get(); };
    switcher->isActive = [] { return true; };
    poiNode->SetActive(true);
    world.StepFrames(1);
  }
};

// Camera z values of 1, 0, -3 and 1.5 give distances of 1, 2, 5 and 0.5. The threshold itself
// still counts as near, and exactly one of the two canvases is enabled in each case.
TEST(POIPanelSwitchTest, WorldPanelNearScreenCopyFar) {
  PanelRig rig;
  ASSERT_NE(rig.switcher->ScreenCanvas(), nullptr);
  EXPECT_EQ(rig.switcher->ScreenCanvas()->renderMode, Engine::CanvasRenderMode::ScreenSpaceOverlay);
  EXPECT_EQ(rig.world.FindComponents<POICanvasDistanceSwitcher>(true).size(), 1u) << "the copy has no switcher";
  const struct {
    const char* name;
    float cameraZ;
    bool world;
  } cases[] = {{"near", 1.0f, true}, {"exactly at the threshold", 0.0f, true}, {"far", -3.0f, false},
               {"near again", 1.5f, true}};
  for (const auto& c : cases) {
    rig.camera->GetNode().SetPosition({0.0f, 0.0f, c.cameraZ});
    rig.world.StepFrames(1);
    EXPECT_EQ(rig.switcher->WorldCanvas()->Enabled(), c.world) << c.name;
    EXPECT_EQ(rig.switcher->ScreenCanvas()->Enabled(), !c.world) << c.name;
    // The screen container is placed for the far case, so its position is checked only there.
    if (c.world) continue;
    const glm::vec3 at = rig.switcher->ScreenContainer()->GetNode().Position();
    // The container sits 300 px left of the middle: 1000 / 2 - 300 = 200, at half the height,
    // 1000.
    EXPECT_NEAR(at.x, kWidth / 2.0f - 300.0f, 1.0f) << c.name;
    EXPECT_NEAR(at.y, kHeight / 2.0f, 1.0f) << c.name;
  }
}

// At a distance of 12 the panel is far beyond the threshold of 2, so only the interactable flag
// can keep the screen copy off.
TEST(POIPanelSwitchTest, NonInteractablePanelNeverShowsItsScreenCopy) {
  PanelRig rig;
  rig.group->SetInteractable(false);
  rig.camera->GetNode().SetPosition({0.0f, 0.0f, -10.0f});
  rig.world.StepFrames(2);
  EXPECT_FALSE(rig.switcher->ScreenCanvas()->Enabled());
}

// A row is a name and five flags, separated by semicolons, and a flag is set only by a lower-case
// x. Without dropping the carriage return, the last field of the first row would be "x\r" and its
// flag would be lost. "A;x;x;x;x" has five fields where six are needed.
TEST(WorldUIUpdaterTest, ReadsTheOptionsTable) {
  using S = WorldUIUpdater::Settings;
  using R = WorldUIUpdater::ImportResult;
  const struct {
    const char* name;
    std::string table;
    R result;
    std::map<std::string, S> entries;
  } cases[] = {
      {"flags and a dropped carriage return", "A;x;;x;;x\r\nB;;x;;x;\n", R::Ok,
       {{"A", {true, false, true, false, true}}, {"B", {false, true, false, true, false}}}},
      {"a capital X is not set", "A;X;X;X;X;X", R::Ok, {{"A", {}}}},
      {"an empty name is skipped", ";x;x;x;x;x\nA;x;;;;\n\n", R::Ok, {{"A", {true, false, false, false, false}}}},
      {"too few fields", "A;x;x;x;x", R::TooFewFields, {}},
      {"a repeated name", "A;x;;;;\nA;;;;;", R::RepeatedName, {}},
  };
  for (const auto& c : cases) {
    std::map<std::string, S> entries;
    EXPECT_EQ(WorldUIUpdater::ParseTable(c.table, entries), c.result) << c.name;
    // After a refused table the contents of entries are left unchecked, so callers have no promise
    // about them.
    if (c.result == R::Ok) EXPECT_EQ(entries, c.entries) << c.name;
  }
}

// Row A sets only the third flag and row B only the first two, so the two templates must end up
// different in each property checked. Template C has no row and shows that it is left alone.
TEST(WorldUIUpdaterTest, AppliesTheOptionsToNamedTemplates) {
  Engine::World world;
  Engine::World::Scope scope{world};
  // Builds the node shapes the import looks for: a LookAtUser on the root, a line under Hover and
  // a glow on another child. The line starts at y scale 1, so a change to 0 is visible.
  auto makeTemplate = [&](const std::string& name) {
    Engine::Node* root = world.CreateNode(name);
    root->AddComponent<LookAtUser>();
    Engine::Node* hover = world.CreateNode("Hover", root);
    hover->AddComponent<ARPOIHoveringBehaviour>();
    Engine::Node* line = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, hover);
    line->SetLocalScale({0.1f, 1.0f, 0.1f});
    Engine::Node* sphere = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, root);
    sphere->AddComponent<POIGlow>();
    return root;
  };
  Engine::Node* a = makeTemplate("A");
  Engine::Node* b = makeTemplate("B");
  Engine::Node* missing = makeTemplate("C");
  world.StepFrames(1);
  auto* updater = world.CreateNode("Updater")->AddComponent<WorldUIUpdater>();
  updater->templates = {a->Weak(), b->Weak(), missing->Weak()};
  updater->csvExport = "A;;;x;;\nB;x;x;;;\n";
  EXPECT_EQ(updater->DoIt(), WorldUIUpdater::ImportResult::Ok);
  EXPECT_FALSE(a->GetComponent<LookAtUser>()->Enabled());
  EXPECT_TRUE(b->GetComponent<LookAtUser>()->Enabled());
  EXPECT_FLOAT_EQ(a->Find("Hover")->Children().front()->LocalScale().y, 0.0f);
  EXPECT_FLOAT_EQ(b->Find("Hover")->Children().front()->LocalScale().y, 1.0f);
  // Only the y scale is collapsed to hide the line; its thickness must survive so that it can be
  // restored.
  EXPECT_FLOAT_EQ(a->Find("Hover")->Children().front()->LocalScale().x, 0.1f);
  EXPECT_FLOAT_EQ(a->GetComponentInChildren<POIGlow>()->GetNode().LocalScale().x, 0.5f);
  EXPECT_FLOAT_EQ(b->GetComponentInChildren<POIGlow>()->GetNode().LocalScale().x, 0.001f);
  EXPECT_NE(a->GetComponentInChildren<POIGlow>()->_objectRenderer.Get(), nullptr);
  EXPECT_TRUE(missing->GetComponent<LookAtUser>()->Enabled()) << "not in the table: untouched";

  // The first import left A's glow at 0.5. The repeated name must be found before templates are
  // touched, or this value could change.
  updater->csvExport = "A;;;;;\nA;;;;;";
  EXPECT_EQ(updater->DoIt(), WorldUIUpdater::ImportResult::RepeatedName);
  EXPECT_FLOAT_EQ(a->GetComponentInChildren<POIGlow>()->GetNode().LocalScale().x, 0.5f) << "nothing updated";
}

}  // namespace
}  // namespace Mirvel::ARScene
