// How home mode fits a scene into its half-metre box and sizes the floor
// circle, and that an empty scene root gives a place, not NaN.
#include <cmath>

#include <gtest/gtest.h>

#include "ar/calibration/HomeModeController.h"
#include "engine/BoxCollider.h"
#include "engine/CanvasGroup.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::ARCalibration {
namespace {

// Members are initialised from top to bottom, so the world must stay first, followed by its scope
// and then the nodes created in it. Destruction runs the other way round.
struct Scene {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* origin = world.CreateNode("ObjectsOrigin");
  Engine::Node* root = world.CreateNode("SceneRoot", origin);
  FloorCircleBehaviour* circle = world.CreateNode("FloorCircle")->AddComponent<FloorCircleBehaviour>();

  // An object `size` metres wide (x), at `x` along the root.
  Engine::Node* Object(float x, glm::vec3 size) {
    Engine::Node* node = world.CreateNode("Object", root);
    node->SetTag(FloorCircleBehaviour::kObjectTag);
    node->SetLocalPosition({x, 0.5f, 0.0f});
    node->AddComponent<Engine::BoxCollider>()->size = size;
    return node;
  }
};

// The origin scale is 0.5 divided by the width, but at most 1: 2 m gives 0.25, and 0.4 m stays at
// 1 instead of being enlarged. The circle keeps 0.01 up to 2 m and then grows, to 0.03 at 4 m and
// 0.05 at 6 m.
TEST(FloorCircleBehaviourTest, ScenesFitHalfAMetreAndTheCircleGrowsWithLargeScenes) {
  struct Case {
    const char* what;
    float width;
    float originScale;
    float circleScale;
  };
  for (const Case& c : {Case{"fits into half a metre", 0.4f, 1.0f, 0.01f},
                        Case{"2 m across", 2.0f, 0.25f, 0.01f},
                        Case{"4 m across", 4.0f, 0.125f, 0.03f},
                        Case{"6 m across", 6.0f, 0.5f / 6.0f, 0.05f}}) {
    // SetOrigin changes the origin's scale, so each case needs a new scene.
    Scene s;
    s.Object(0.0f, {c.width, 0.3f, 0.3f});
    s.circle->SetOrigin(*s.root, s.origin, nullptr);
    EXPECT_NEAR(s.origin->LocalScale().x, c.originScale, 1e-4f) << c.what;
    EXPECT_NEAR(s.circle->BaseScale(), c.circleScale, 1e-5f) << c.what;
  }
}

TEST(FloorCircleBehaviourTest, AScenesObjectsAreCentredOnTheRootKeepingTheirHeight) {
  Scene s;
  // The objects at x = 1 and 3 have their middle at 2, so centring moves them to -1 and 1. With
  // 0.1 m of box beyond each centre they span 0.9 to 3.1, which is 2.2 m.
  Engine::Node* left = s.Object(1.0f, {0.2f, 0.2f, 0.2f});
  Engine::Node* right = s.Object(3.0f, {0.2f, 0.2f, 0.2f});
  s.circle->SetOrigin(*s.root, s.origin, nullptr);
  // In the root's own frame: the origin above is shrunk to fit the 2.2 m scene.
  EXPECT_NEAR(left->LocalPosition().x, -1.0f, 1e-5f);
  EXPECT_NEAR(right->LocalPosition().x, 1.0f, 1e-5f);
  EXPECT_NEAR(left->LocalPosition().y, 0.5f, 1e-5f);
  EXPECT_NEAR(s.origin->LocalScale().x, 0.5f / 2.2f, 1e-4f);
}

TEST(FloorCircleBehaviourTest, AnEmptySceneRootIsCentredOnItselfWithoutNaN) {
  Scene s;
  // The root stands away from zero, so keeping its place can be told from falling back to the
  // world origin.
  s.root->SetPosition({2.0f, 0.0f, -1.0f});
  s.circle->SetOrigin(*s.root, s.origin, nullptr);
  const glm::vec3 p = s.root->Position();
  EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
  EXPECT_NEAR(p.x, 2.0f, 1e-6f);
  EXPECT_FLOAT_EQ(s.circle->BaseScale(), 0.01f);
  EXPECT_FLOAT_EQ(s.origin->LocalScale().x, 1.0f) << "nothing to fit";
  EXPECT_FALSE(std::isnan(s.circle->ChildBounds().center.x));
}

// A fresh touch brings the faded circle back within a quarter second; a
// lifted finger fades it out again 3 s later, over 1 s.
TEST(FloorCircleBehaviourTest, ATouchBringsTheFadedCircleBackAndALiftFadesItAgain) {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* node = world.CreateNode("FloorCircle");
  auto* group = node->AddComponent<Engine::CanvasGroup>();
  auto* circle = node->AddComponent<FloorCircleBehaviour>();
  auto& input = world.Service<Engine::InputState>();
  // Id and position stay the same, so successive calls describe one finger going through its
  // phases.
  auto touch = [&](Engine::TouchPhase phase) {
    input.BeginFrame();
    input.SetTouches({{1, {200, 300}, phase}});
  };
  // One frame must run with the Ended phase before the touch list is emptied, or the circle would
  // never see the finger lift.
  auto lift = [&] {
    touch(Engine::TouchPhase::Ended);
    world.StepFrames(1);
    input.BeginFrame();
    input.SetTouches({});
  };
  group->SetAlpha(0.0f);

  circle->allowFadeIn = false;
  touch(Engine::TouchPhase::Began);
  world.RunFor(1.5);
  EXPECT_FLOAT_EQ(group->Alpha(), 0.0f) << "the capture view holds it back";
  circle->allowFadeIn = true;
  // The finger has been down for 1.5 s when fading in is allowed again, which is past the
  // one-second limit, so holding it longer has no effect.
  touch(Engine::TouchPhase::Stationary);
  world.RunFor(1.0);
  EXPECT_FLOAT_EQ(group->Alpha(), 0.0f) << "only a finger of at most a second calls it back";
  lift();
  world.StepFrames(1);

  touch(Engine::TouchPhase::Began);
  world.RunFor(0.4);
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);

  circle->SetAllowFadeOut(false);
  lift();
  // Five seconds exceed the 3 s wait plus the 1 s fade, so a fade that was wrongly started would
  // be finished by now.
  world.RunFor(5.0);
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f) << "no fading out before placement is final";
  circle->SetAllowFadeOut(true);
  touch(Engine::TouchPhase::Began);
  world.RunFor(0.2);
  lift();
  world.RunFor(2.5);
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f) << "3 s pass before it fades";
  // Now 4.5 s have passed since the lift, more than the 4 s that wait and fade take together.
  world.RunFor(2.0);
  EXPECT_FLOAT_EQ(group->Alpha(), 0.0f);
}

}  // namespace
}  // namespace Mirvel::ARCalibration
