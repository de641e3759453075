/*
 * Runs tweens on real nodes through World::Step, which moves the clock and the world's tween
 * manager together. The tests cover which pose a tween starts from, in which space it moves, and
 * what becomes of it when its node is destroyed or its target is killed. Most steps are simple
 * fractions of a one-second linear tween, so the expected poses can be worked out by hand.
 */
#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Compares axis by axis, so a failure shows which component is off.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(TweenNode, PoseTweensStartFromThePoseAtCreation) {
  World world;
  Node* n = world.CreateNode("n");
  n->SetLocalPosition({1, 2, 3});
  n->SetLocalScale({2, 2, 2});
  TweenManager& tweens = world.Tweens();
  // Linear replaces the default ease, so half the time gives the midpoint: (1,2,3) to (5,2,-1)
  // passes (3,2,1).
  tweens.MoveLocal(*n, {5, 2, -1}, 1.0).SetEase(Ease::Linear);
  tweens.ScaleLocal(*n, {4, 0, 2}, 1.0).SetEase(Ease::Linear);
  // Changes after creation do not move the starting point.
  n->SetLocalPosition({100, 100, 100});
  n->SetLocalScale({9, 9, 9});

  world.Step(0.5);
  ExpectNear(n->LocalPosition(), {3, 2, 1});
  ExpectNear(n->LocalScale(), {3, 1, 2});
  world.Step(0.5);
  // Exact comparison: the last step has to land on the end value itself, not on a rounded
  // interpolation.
  EXPECT_EQ(n->LocalPosition(), glm::vec3(5, 2, -1));
  EXPECT_EQ(n->LocalScale(), glm::vec3(4, 0, 2));
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST(TweenNode, MoveWorksInWorldSpaceUnderAParent) {
  World world;
  Node* parent = world.CreateNode("parent");
  parent->SetLocalPosition({10, 0, 0});
  // The quarter turn about y carries the child's local z onto world x, so it starts at about
  // (11,0,0) and is at (15.5,2,0) halfway. A tween that mixed up local and world space would miss
  // that point.
  parent->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  Node* child = world.CreateNode("child", parent);
  child->SetLocalPosition({0, 0, 1});
  const glm::vec3 start = child->Position();
  const glm::vec3 goal{20, 4, 0};

  world.Tweens().Move(*child, goal, 1.0).SetEase(Ease::Linear);
  world.Step(0.5);
  ExpectNear(child->Position(), (start + goal) * 0.5f);
  world.Step(0.5);
  ExpectNear(child->Position(), goal);
  ExpectNear(child->LocalPosition(), parent->InverseTransformPoint(goal));
}

TEST(TweenNode, RotateLocalSlerpsToTheTarget) {
  World world;
  Node* n = world.CreateNode("n");
  const glm::vec3 axis{1, 0, 0};
  n->SetLocalRotation(glm::angleAxis(glm::radians(10.0f), axis));
  const glm::quat to = glm::angleAxis(glm::radians(150.0f), axis);
  world.Tweens().RotateLocal(*n, to, 1.0).SetEase(Ease::Linear);
  world.Step(0.25);
  // A quarter of the way from 10 to 150 degrees: 10 + 140 * 0.25 = 45.
  EXPECT_NEAR(glm::degrees(glm::angle(n->LocalRotation())), 45.0f, 0.01f);
  world.Step(0.75);
  // A quaternion and its negative are the same rotation, hence the absolute value of the dot
  // product.
  EXPECT_NEAR(std::abs(glm::dot(n->LocalRotation(), to)), 1.0f, 1e-6f);
}

TEST(TweenNode, DestroyedNodeEndsItsTweensSilently) {
  for (bool immediate : {true, false}) {
    SCOPED_TRACE(immediate);
    World world;
    Node* n = world.CreateNode("n");
    int callbacks = 0;
    TweenHandle h = world.Tweens()
                        .MoveLocal(*n, {1, 1, 1}, 1.0)
                        .OnUpdate([&] { ++callbacks; })
                        .OnComplete([&] { ++callbacks; })
                        .OnKill([&] { ++callbacks; })
                        .Handle();
    world.Tweens().ScaleLocal(*n, {3, 3, 3}, 1.0);
    world.Step(0.25);
    ASSERT_EQ(callbacks, 1);
    if (immediate)
      world.DestroyImmediate(n);
    else
      world.Destroy(n);  // gone at the end of this frame
    world.Step(0.25);
    world.Step(1.0);
    // DestroyImmediate removes the node before the next step, so only the first update counts.
    // Destroy leaves it alive until that step's frame ends, which allows one more update.
    EXPECT_EQ(callbacks, immediate ? 1 : 2);
    EXPECT_FALSE(world.Tweens().IsActive(h));
    EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
    world.Tweens().Complete(h);
    EXPECT_EQ(callbacks, immediate ? 1 : 2);
  }
}

// Pointing a node tween at another owner must not let it touch the node once
// the node is gone (the sanitizer build catches a write to freed memory).
TEST(TweenNode, RetargetedNodeTweenNeverTouchesADestroyedNode) {
  World world;
  Node* n = world.CreateNode("n");
  // Outlives the whole test, so the new target never gives the tween a reason to end.
  WeakAnchor owner;
  int updates = 0;
  TweenHandle h = world.Tweens()
                      .MoveLocal(*n, {1, 1, 1}, 1.0)
                      .SetTarget(owner.Flag())
                      .OnUpdate([&] { ++updates; })
                      .Handle();
  world.Step(0.25);
  world.DestroyImmediate(n);
  world.Step(0.25);
  world.Tweens().Complete(h);
  // Only the update from before the destruction is required; whether the tween goes on without its
  // node is left open.
  EXPECT_GE(updates, 1);
}

TEST(TweenNode, KillTargetByTheNodesFlag) {
  World world;
  Node* a = world.CreateNode("a");
  Node* b = world.CreateNode("b");
  int kills = 0;
  world.Tweens().MoveLocal(*a, {1, 0, 0}, 1.0).OnKill([&] { ++kills; });
  world.Tweens().RotateLocal(*a, glm::angleAxis(1.0f, glm::vec3(0, 0, 1)), 1.0).OnKill([&] { ++kills; });
  world.Tweens().MoveLocal(*b, {1, 0, 0}, 1.0).SetEase(Ease::Linear);
  world.Step(0.25);
  const glm::vec3 aPos = a->LocalPosition();
  world.Tweens().KillTarget(a->Anchor().Flag());
  // Both of a's tweens go, whatever property they drive, and each reports its kill.
  EXPECT_EQ(kills, 2);
  world.Step(0.25);
  EXPECT_EQ(a->LocalPosition(), aPos);
  EXPECT_NEAR(b->LocalPosition().x, 0.5f, 1e-5f);
}

}  // namespace
}  // namespace Mirvel::Engine
