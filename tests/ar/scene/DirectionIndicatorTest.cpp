// The direction indicator against a real camera: a table of camera poses
// around one target (in view, beside, above, behind), the edge rule on its
// own, the behaviour's single watch, and the camera-facing labels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/CharacterBillboard.h"
#include "ar/scene/DirectionIndicator.h"
#include "ar/scene/DirectionIndicatorBehaviour.h"
#include "ar/scene/FlipToFaceCamera.h"
#include "ar/scene/ScreenCanvasPositioner.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelCollaborators.h"

namespace Mirvel::ARScene {
namespace {

// Checks how the user is pointed to an object outside the camera's view, and how labels turn to
// the camera. IndicatorRig builds a world with a camera at the origin, a target 5 m ahead and a
// wired, registered indicator; tests then turn the camera or swap the target and step frames. The
// edge rule is also called directly with screen points, which separates its arithmetic from the
// projection. The behaviour tests add the periodic watch that reports an object in view and hides
// the indicator. The last test borrows the rig mainly for its camera.
constexpr int kWidth = 1000;
// Differs from the width, so that a mix-up of the two axes would change the expected positions.
constexpr int kHeight = 2000;

// Shared set-up for the tests that need a live indicator. The scope follows the world it is built
// from and so ends first. The raw pointers belong to nodes of that world and are valid only while
// the rig lives and the nodes are not destroyed.
struct IndicatorRig {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Camera* camera = nullptr;
  Engine::Node* target = nullptr;
  DirectionIndicator* indicator = nullptr;
  Engine::Text* text = nullptr;

  IndicatorRig() {
    Engine::Node* cameraNode = world.CreateNode("ARCamera");
    camera = cameraNode->AddComponent<Engine::Camera>();
    camera->pixelWidth = kWidth;
    camera->pixelHeight = kHeight;
    target = world.CreateNode("Target");
    target->SetPosition({0.0f, 0.0f, 5.0f});
    Engine::Node* canvas = world.CreateNode("IndicatorCanvas");
    canvas->AddComponent<Engine::Canvas>();
    Engine::Node* node = world.CreateNode("DirectionIndicator", canvas);
    node->AddComponent<Engine::RectTransform>();
    auto* group = node->AddComponent<Engine::CanvasGroup>();
    indicator = node->AddComponent<DirectionIndicator>();
    Engine::Node* arrow = world.CreateNode("Arrow", node);
    auto* arrowRect = arrow->AddComponent<Engine::RectTransform>();
    arrowRect->SetSizeDelta({40.0f, 40.0f});
    Engine::Node* textNode = world.CreateNode("Text", node);
    auto* textRect = textNode->AddComponent<Engine::RectTransform>();
    textNode->AddComponent<Engine::CanvasGroup>();
    text = textNode->AddComponent<Engine::Text>();
    indicator->_indicatorRect = arrowRect->Weak<Engine::RectTransform>();
    indicator->_canvasGroup = group->Weak<Engine::CanvasGroup>();
    indicator->_directionTextRect = textRect->Weak<Engine::RectTransform>();
    indicator->_directionText = text->Weak<Engine::Text>();
    // Looks the camera up on each call through a weak pointer, so the indicator sees null, not a
    // stale address, once the camera is gone.
    indicator->arCamera = [weak = camera->Weak<Engine::Camera>()] { return weak.Get(); };
    // The static show and hide calls receive only the world, so the indicator must be registered
    // there before a test uses them.
    DirectionIndicator::Register(world, indicator->Weak<DirectionIndicator>());
    world.StepFrames(1);
  }
  // The camera at the origin, turned by yaw (about y) and pitch (about x), degrees.
  void Look(float yaw, float pitch) { camera->GetNode().SetEulerAngles({pitch, yaw, 0.0f}); }
};

TEST(DirectionIndicatorTest, PointsAtAnOffScreenTargetFromTheRightEdgeAndHidesWhileItIsInView) {
  IndicatorRig rig;
  ASSERT_TRUE(DirectionIndicator::ShowDirectionIndicator(rig.world, rig.target));
  struct Pose {
    const char* name;
    float yaw, pitch;
    bool pointed;       // the arrow shows (alpha 1)
    const char* side;   // where the arrow sits: "right", "left", "top", "bottom"
  };
  // The target stands 5 m ahead (+z); the camera turns away from it.
  const std::vector<Pose> poses = {
      {"looking at it", 0, 0, false, ""},
      {"turned a little, still in view", 10, 0, false, ""},
      {"turned left, it is to the right", -80, 0, true, "right"},
      {"turned right, it is to the left", 80, 0, true, "left"},
      {"looking up, it is below", 0, -75, true, "bottom"},
      {"looking down, it is above", 0, 75, true, "top"},
      {"turned round to the right: behind, nearer on the left", 170, 0, true, "left"},
      {"turned round to the left: behind, nearer on the right", -170, 0, true, "right"},
  };
  for (const Pose& p : poses) {
    rig.Look(p.yaw, p.pitch);
    // Gives the indicator frames in which to follow the new pose before it is read.
    rig.world.StepFrames(2);
    // In view, the arrow is only made transparent. Alpha and IsShowing are separate states, and
    // the watch on the target goes on with alpha 0.
    EXPECT_EQ(rig.indicator->Alpha(), p.pointed ? 1.0f : 0.0f) << p.name;
    EXPECT_TRUE(rig.indicator->IsShowing()) << p.name << ": transparent, not hidden";
    // Poses in view have no expected side, and the arrow's position means nothing while it is
    // transparent.
    if (!p.pointed) continue;
    // The position is read as screen pixels with y growing upwards, so it can be compared with the
    // camera's pixel size.
    const glm::vec3 at = rig.indicator->GetNode().Position();
    // An edge means the outer tenth of the screen: x above 900 or below 100, y above 1800 or below
    // 200. x is tested first, so an arrow in a corner counts as right or left.
    const std::string side = at.x > kWidth * 0.9f    ? "right"
                             : at.x < kWidth * 0.1f  ? "left"
                             : at.y > kHeight * 0.9f ? "top"
                             : at.y < kHeight * 0.1f ? "bottom"
                                                     : "inside";
    EXPECT_EQ(side, p.side) << p.name << " at (" << at.x << ", " << at.y << ")";
  }
  DirectionIndicator::HideDirectionIndicator(rig.world);
  EXPECT_FALSE(rig.indicator->IsShowing());
}

TEST(DirectionIndicatorTest, TheEdgeRuleCountsTheEdgeItselfAsOffScreenAndMirrorsWhatIsBehind) {
  struct Case {
    const char* name;
    glm::vec3 screen;
    bool onScreen;
    glm::vec2 at;
    // Degrees counted anticlockwise from the right: 0 is right, 90 up and 180 left.
    float angle;
  };
  // The expected edge positions come from the padding alone: with pad = 1 the arrow sits at x = 1
  // or 999, or at y = 1999. The arrow's size of 40 does not enter into them.
  const float w = 1000, h = 2000, pad = 1, arrow = 40;
  const std::vector<Case> cases = {
      {"inside", {500, 1000, 3}, true, {500, 1000}, 0},
      {"on the left edge", {0, 1000, 3}, false, {pad, 1000}, 180},
      {"on the right edge", {1000, 1000, 3}, false, {w - pad, 1000}, 0},
      {"far right, level", {3000, 1000, 3}, false, {w - pad, 1000}, 0},
      {"far above", {500, 9000, 3}, false, {500, h - pad}, 90},
      {"behind, seen right: mirrored left", {800, 1000, -3}, false, {pad, 1000}, 180},
  };
  for (const Case& c : cases) {
    // A negative z means behind the camera, where the projected point comes out mirrored. In the
    // last case x = 800 lies 300 right of the centre at 500, but the arrow has to go to the left
    // edge at 180 degrees.
    const auto p = DirectionIndicator::EdgePlacement(c.screen, w, h, pad, arrow);
    EXPECT_EQ(p.onScreen, c.onScreen) << c.name;
    EXPECT_NEAR(p.position.x, c.at.x, 0.01f) << c.name;
    EXPECT_NEAR(p.position.y, c.at.y, 0.01f) << c.name;
    // Adding 360 before the remainder brings a negative angle into the positive range, so -180 and
    // 180 compare as the same direction.
    if (!c.onScreen) EXPECT_NEAR(std::fmod(p.angleDegrees + 360.0f, 360.0f), c.angle, 0.01f) << c.name;
  }
  // x = 990 at mid-height is beside the right edge, and y = 10 at mid-width is close to the bottom
  // because y grows upwards.
  EXPECT_EQ(DirectionIndicator::LookFor({990, 1000}, w, h), DirectionIndicator::Look::Right);
  EXPECT_EQ(DirectionIndicator::LookFor({500, 10}, w, h), DirectionIndicator::Look::Down);
}

TEST(DirectionIndicatorTest, AFreePlacementStationNeverShowsIt) {
  IndicatorRig rig;
  // This overrides a valid target that would otherwise be shown, as the first test demonstrates
  // with the same rig.
  rig.indicator->isFreePlacementStation = [] { return true; };
  DirectionIndicator::ShowDirectionIndicator(rig.world, rig.target);
  EXPECT_FALSE(rig.indicator->IsShowing());
  // A null target is refused and reported by the return value.
  EXPECT_FALSE(DirectionIndicator::ShowDirectionIndicator(rig.world, nullptr));
}

TEST(DirectionIndicatorBehaviourTest, OneWatchPerTargetHowEverOftenItIsStarted) {
  IndicatorRig rig;
  bool arOn = true;
  auto scene = std::make_shared<Data::SceneRecord>();
  scene->sceneID = "001";
  Engine::Node* node = rig.world.CreateNode("Behaviour");
  auto* behaviour = node->AddComponent<DirectionIndicatorBehaviour>();
  behaviour->arCamera = [weak = rig.camera->Weak<Engine::Camera>()] { return weak.Get(); };
  behaviour->isAROn = [&arOn] { return arOn; };
  // Captures the variable by reference, so assigning another record later in the test changes the
  // scene the behaviour sees.
  behaviour->currentScene = [&scene] { return scene; };
  auto* collider = rig.target->AddComponent<Engine::BoxCollider>();
  int seen = 0;
  auto token1 = behaviour->OnObjectBecomeVisible.Subscribe([&] { ++seen; });
  rig.world.StepFrames(1);
  // Five requests for the same collider have to join the one running watch.
  for (int i = 0; i < 5; ++i) behaviour->CheckIfObjectInView(*collider);
  EXPECT_EQ(behaviour->RunningWatches(), 1);
  // Sightings come at about 0, 1, 2 and 3 s, which makes 4. Five separate watches would have
  // counted 20.
  rig.world.RunFor(3.5);
  EXPECT_EQ(seen, 4) << "one watch: at once and every second, not five times as often";
  // A watch belongs to the scene it was started in. It notices the change at its next check, at
  // most a second later, so 1.5 s is enough for it to end.
  scene = std::make_shared<Data::SceneRecord>();
  scene->sceneID = "002";
  rig.world.RunFor(1.5);
  EXPECT_EQ(behaviour->RunningWatches(), 0) << "the scene changed";
}

// The thumbnail service of the first object: answers at once.
struct InstantImages : Engine::Component, Location::IPreviewImages {
  // Calls back before returning, so the requester's continuation runs inside its own call and no
  // frames are needed for the picture to arrive.
  void GetImageForObject(const Data::SceneObjectRecord&, bool, TextureDone done) override {
    done(std::make_shared<Engine::Texture2D>(4, 4));
  }
  void GetFirstThumbnailForScene(const Data::SceneRecord&, TextureDone done) override { done(nullptr); }
  void GetBlurredImageForObject(const Data::SceneObjectRecord&, TextureDone done) override { done(nullptr); }
};

TEST(DirectionIndicatorBehaviourTest, HidesTheIndicatorOnceSoTheEditorsSelectionIndicatorStays) {
  IndicatorRig rig;
  General::AppStatus* status = General::AppStatus::Instance();
  auto scene = std::make_shared<Data::SceneRecord>();
  // The same text names the root node created further down, which is also made the manager's
  // current root by hand.
  scene->sceneID = "10";
  scene->useDirectionIndicator = true;
  scene->objects.Add(std::make_shared<Data::SceneObjectRecord>());
  auto* content = rig.world.CreateNode("ContentManager")->AddComponent<Location::ContentManager>();
  content->currentScene = scene;
  auto* manager = rig.world.CreateNode("ARSceneManager")->AddComponent<ARSceneManager>();
  manager->contentManager = content->Weak<Location::ContentManager>();
  // The scene's root with its first object, in front of the camera.
  Engine::Node* root = rig.world.CreateNode("10");
  Engine::Node* first = rig.world.CreateNode("Statue", root);
  first->SetPosition({0.0f, 0.0f, 5.0f});
  first->AddComponent<Engine::BoxCollider>();
  manager->currentARSceneGO = root->Weak();
  auto* images = rig.world.CreateNode("Images")->AddComponent<InstantImages>();
  auto* behaviour = rig.world.CreateNode("Behaviour")->AddComponent<DirectionIndicatorBehaviour>();
  behaviour->arCamera = [weak = rig.camera->Weak<Engine::Camera>()] { return weak.Get(); };
  behaviour->isAROn = [] { return true; };
  behaviour->currentScene = [scene] { return scene; };
  behaviour->sceneManager = manager->Weak<ARSceneManager>();
  behaviour->images = images->Weak<Location::IPreviewImages>();
  // Lets the new components run before the state changes, so that the change meets a behaviour
  // that is already set up.
  rig.world.StepFrames(2);

  status->SetArState(General::AppStatus::ARState::sceneVisible);
  // Long enough for the indicator to be shown for the first object but too short for the hiding
  // that follows once it has been seen for 2 s.
  rig.world.RunFor(1.5);
  EXPECT_EQ(rig.indicator->target.Get(), first) << "shown for the first object";
  rig.world.RunFor(3.0);
  EXPECT_FALSE(rig.indicator->IsShowing()) << "seen for 2 s: hidden";

  // The creator selects another object: the editor shows the indicator for
  // it while the scene's first object stays in view and the watch runs on.
  ASSERT_TRUE(DirectionIndicator::ShowDirectionIndicator(rig.world, rig.target));
  // Several one-second checks pass with the first object in view. If the watch hid the indicator
  // at each sighting and not just once, the editor's target would lose it here.
  rig.world.RunFor(6.0);
  // Without this the next check could pass merely because the watch had ended.
  EXPECT_EQ(behaviour->RunningWatches(), 1);
  // rig.target is also in view, so the arrow may be transparent; what counts is that the indicator
  // was not hidden.
  EXPECT_TRUE(rig.indicator->IsShowing()) << "the editor's indicator was hidden by the scene's watch";
  EXPECT_EQ(rig.indicator->target.Get(), rig.target);
}

TEST(WorldSpaceLabelsTest, ABillboardTurnsToTheCameraKeepingPitchAndRollAndFlipsMirrorFromTheFront) {
  IndicatorRig rig;
  // Seen from a label at the origin the camera lies towards +x, which is a yaw of 90 degrees, or
  // 270 when inverse. Its height of 1.6 must not tilt the label, whose pitch stays at 10.
  rig.camera->GetNode().SetPosition({3.0f, 1.6f, 0.0f});
  for (const bool inverse : {false, true}) {
    Engine::Node* label = rig.world.CreateNode(inverse ? "Back" : "Front");
    label->SetEulerAngles({10.0f, 0.0f, 5.0f});
    // The component is added to an inactive node so that inverse and the camera are set before it
    // is first enabled.
    label->SetActive(false);
    auto* billboard = label->AddComponent<CharacterBillboard>();
    billboard->inverse = inverse;
    billboard->arCamera = [weak = rig.camera->Weak<Engine::Camera>()] { return weak.Get(); };
    label->SetActive(true);
    rig.world.RunFor(0.1);
    const glm::vec3 e = label->EulerAngles();
    EXPECT_NEAR(e.y, inverse ? 270.0f : 90.0f, 0.1f) << "the camera stands at +x";
    EXPECT_NEAR(e.x, 10.0f, 0.1f);
    EXPECT_NEAR(e.z, 5.0f, 0.1f);
  }

  struct Case {
    const char* name;
    glm::vec3 camera;
    float scaleX;
  };
  // A label's text reads from behind its forward axis (+z here), so a
  // camera at -z keeps the scale and one in front of it mirrors it.
  for (const Case c : {Case{"camera behind the forward axis", {0, 0, -4}, 2.0f},
                       Case{"camera in front of the forward axis", {0, 0, 4}, -2.0f},
                       Case{"exactly sideways", {4, 0, 0}, -2.0f}}) {
    Engine::Node* sign = rig.world.CreateNode("Sign");
    // A width of 2 rather than 1 shows that flipping changes only the sign and keeps the size. A
    // camera exactly sideways, at right angles to the forward axis, falls on the mirrored side.
    sign->SetLocalScale({2.0f, 1.0f, 1.0f});
    sign->SetActive(false);
    auto* flip = sign->AddComponent<FlipToFaceCamera>();
    flip->arCamera = [weak = rig.camera->Weak<Engine::Camera>()] { return weak.Get(); };
    sign->SetActive(true);
    rig.camera->GetNode().SetPosition(c.camera);
    rig.world.StepFrames(1);
    EXPECT_FLOAT_EQ(sign->LocalScale().x, c.scaleX) << c.name;
    rig.world.Destroy(sign);
  }
  // The loop left the camera at x = 4, so it is put back at the origin looking along +z, with the
  // target straight ahead.
  rig.camera->GetNode().SetPosition({0, 0, 0});
  rig.camera->GetNode().SetEulerAngles({0, 0, 0});
  const glm::vec3 onScreen = ScreenCanvasPositioner::CalculateOnScreenPosition(*rig.camera, *rig.target);
  // The target projects to the screen's centre, (500, 1000). The result is shifted 300 pixels to
  // the left, giving x = 200, while y stays at 1000.
  EXPECT_NEAR(onScreen.x, kWidth / 2.0f - 300.0f, 0.5f);
  EXPECT_NEAR(onScreen.y, kHeight / 2.0f, 0.5f);
}

}  // namespace
}  // namespace Mirvel::ARScene
