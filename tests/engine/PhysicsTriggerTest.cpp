#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/BoxCollider.h"
#include "engine/ITriggerListener.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/SphereCollider.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Journal = std::vector<std::string>;

// Writes "node.Enter(other)" and the like for each report it receives.
class TriggerRecorder : public Component, public ITriggerListener {
 public:
  explicit TriggerRecorder(Journal* journal) : journal_(journal) {}
  std::function<void(const std::string& what, Collider& own, Collider& other)> hook;
  bool recordStays = true;

  void OnTriggerEnter(Collider& own, Collider& other) override { Record("Enter", own, other); }
  void OnTriggerStay(Collider& own, Collider& other) override {
    if (recordStays) Record("Stay", own, other);
  }
  void OnTriggerExit(Collider& own, Collider& other) override { Record("Exit", own, other); }

 private:
  void Record(const std::string& what, Collider& own, Collider& other) {
    journal_->push_back(own.GetNode().Name() + "." + what + "(" + other.GetNode().Name() + ")");
    if (hook) hook(what, own, other);
  }
  Journal* journal_;
};

// Moves its node along x by a fixed step in every Update.
class Walker : public Component {
 public:
  explicit Walker(float step) : step_(step) {}
  void Update() override { GetNode().SetLocalPosition(GetNode().LocalPosition() + glm::vec3(step_, 0, 0)); }

 private:
  float step_;
};

struct TriggerFixture : ::testing::Test {
  Journal journal;  // outlives the world, whose teardown ends contacts
  World world;

  Node* Zone(const std::string& name, glm::vec3 at, glm::vec3 size = glm::vec3(2)) {
    Node* n = world.CreateNode(name);
    n->SetPosition(at);
    auto* box = n->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = true;
    n->AddComponent<TriggerRecorder>(&journal);
    return n;
  }
  Node* Ball(const std::string& name, glm::vec3 at, float radius = 0.5f) {
    Node* n = world.CreateNode(name);
    n->SetPosition(at);
    n->AddComponent<SphereCollider>()->radius = radius;
    n->AddComponent<TriggerRecorder>(&journal);
    return n;
  }
  Journal Frame() {
    journal.clear();
    world.Step(0.1);
    return journal;
  }
};

TEST_F(TriggerFixture, MovingBallEntersStaysAndLeavesInTheFrameItMoves) {
  Zone("zone", {0, 0, 0});                 // x in -1..1
  Node* ball = Ball("ball", {-3, 0, 0});   // radius 0.5
  ball->AddComponent<Walker>(1.0f);        // moved in Update, before the pass
  EXPECT_EQ(Frame(), Journal{});           // at -2
  EXPECT_EQ(Frame(), (Journal{"zone.Enter(ball)", "ball.Enter(zone)"}));  // at -1
  EXPECT_EQ(Frame(), (Journal{"zone.Stay(ball)", "ball.Stay(zone)"}));    // at 0
  EXPECT_EQ(Frame(), (Journal{"zone.Stay(ball)", "ball.Stay(zone)"}));    // at 1
  EXPECT_EQ(Frame(), (Journal{"zone.Exit(ball)", "ball.Exit(zone)"}));    // at 2
  EXPECT_EQ(Frame(), Journal{});
  EXPECT_EQ(Physics::Of(world).ContactCount(), 0u);
}

TEST_F(TriggerFixture, OnlyPairsWithATriggerOnDifferentNodesOnUnignoredLayersAreTested) {
  Node* zone = Zone("zone", {0, 0, 0});
  Node* ball = Ball("ball", {0, 0, 0});
  Ball("solid", {0.2f, 0, 0});
  // A second, overlapping trigger on the zone's own node is no contact.
  auto* inner = zone->AddComponent<SphereCollider>();
  inner->isTrigger = true;
  ball->SetLayer(8);
  Physics::Of(world).IgnoreLayerCollision(8, 0);
  EXPECT_TRUE(Physics::Of(world).GetIgnoreLayerCollision(0, 8));
  // ball is ignored by both layer-0 volumes; solid meets zone's two triggers;
  // the two plain spheres never meet.
  // Each pair reports to its earlier-registered side first.
  EXPECT_EQ(Frame(), (Journal{"zone.Enter(solid)", "solid.Enter(zone)", "solid.Enter(zone)", "zone.Enter(solid)"}));
  Physics::Of(world).IgnoreLayerCollision(8, 0, false);
  inner->isTrigger = false;  // the zone's node still has one trigger
  for (TriggerRecorder* r : world.FindComponents<TriggerRecorder>()) r->recordStays = false;
  EXPECT_EQ(Frame(), (Journal{"solid.Exit(zone)", "zone.Exit(solid)", "zone.Enter(ball)", "ball.Enter(zone)"}));
  EXPECT_EQ(Physics::Of(world).ContactCount(), 2u);
  EXPECT_TRUE(Physics::Of(world).AreTouching(*zone->GetComponent<BoxCollider>(), *ball->GetComponent<SphereCollider>()));
}

TEST(ColliderShapes, OverlapFollowsTheTurnedAndScaledVolumes) {
  World world;
  Node* a = world.CreateNode("a");
  Node* b = world.CreateNode("b");
  auto* boxA = a->AddComponent<BoxCollider>();
  auto* boxB = b->AddComponent<BoxCollider>();
  auto* sphereB = b->AddComponent<SphereCollider>();
  auto check = [&](const char* name, Collider& x, Collider& y, bool expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(x.Overlaps(y), expected);
    EXPECT_EQ(y.Overlaps(x), expected);
  };
  // Unit boxes 1.2 apart: apart; turn one by 45 degrees and its corner (0.707) reaches over.
  b->SetPosition({1.2f, 0, 0});
  check("boxes apart", *boxA, *boxB, false);
  b->SetEulerAngles({0, 45, 0});
  check("turned box's corner reaches", *boxA, *boxB, true);
  // A ridge along x (a turned about x) under a ridge along z (b turned about
  // z), 0.05 apart: only the axis across both edges separates them.
  a->SetEulerAngles({45, 0, 0});
  b->SetEulerAngles({0, 0, 45});
  b->SetPosition({0, 1.464f, 0});
  check("crossed edges apart", *boxA, *boxB, false);
  b->SetPosition({0, 1.364f, 0});
  check("crossed edges overlapping", *boxA, *boxB, true);
  a->SetEulerAngles({0, 0, 0});
  b->SetEulerAngles({0, 0, 0});
  // A sphere near the box's corner: inside the box around the sphere, outside the volume.
  b->SetPosition({0.85f, 0.85f, 0});
  sphereB->radius = 0.45f;
  check("sphere off the corner", *boxA, *sphereB, false);
  b->SetPosition({0.8f, 0.0f, 0});
  check("sphere on the face", *boxA, *sphereB, true);
  // Scale: the radius grows with the largest axis of the node's scale.
  b->SetPosition({0, 1.8f, 0});
  check("unscaled sphere short of the box", *boxA, *sphereB, false);
  b->SetLocalScale({1, 3, 1});
  check("scaled sphere reaches", *boxA, *sphereB, true);
  b->SetLocalScale({1, 1, 1});
  // Spheres: touching counts.
  auto* sphereA = a->AddComponent<SphereCollider>();
  sphereB->radius = 0.5f;
  b->SetPosition({1, 0, 0});
  check("spheres touching", *sphereA, *sphereB, true);
  b->SetPosition({1.01f, 0, 0});
  check("spheres apart", *sphereA, *sphereB, false);
  // The collider's centre offset is local: a parent turn carries it.
  boxB->center = {0, 0, 0};
  b->SetPosition({3, 0, 0});
  boxA->center = {0, 0, 3};
  check("offset along z", *boxA, *boxB, false);
  a->SetEulerAngles({0, 90, 0});  // local +Z becomes world +X
  check("offset turned with its node", *boxA, *boxB, true);
}

TEST_F(TriggerFixture, DisablingOrDestroyingAColliderEndsItsContactsAtOnce) {
  Node* zone = Zone("zone", {0, 0, 0});
  Node* ball = Ball("ball", {0, 0, 0});
  Node* other = Ball("other", {0.5f, 0, 0});
  for (TriggerRecorder* r : world.FindComponents<TriggerRecorder>()) r->recordStays = false;
  Frame();
  ASSERT_EQ(Physics::Of(world).ContactCount(), 2u);

  journal.clear();
  ball->GetComponent<SphereCollider>()->SetEnabled(false);
  EXPECT_EQ(journal, (Journal{"zone.Exit(ball)", "ball.Exit(zone)"}));
  EXPECT_EQ(Frame(), Journal{});
  ball->GetComponent<SphereCollider>()->SetEnabled(true);
  EXPECT_EQ(Frame(), (Journal{"zone.Enter(ball)", "ball.Enter(zone)"}));

  // Destroying the zone ends both contacts while every listener is still
  // alive (the zone's own listener comes after its collider, so it hears too).
  journal.clear();
  world.DestroyImmediate(zone);
  EXPECT_EQ(journal, (Journal{"zone.Exit(other)", "other.Exit(zone)", "zone.Exit(ball)", "ball.Exit(zone)"}));
  EXPECT_EQ(Physics::Of(world).ContactCount(), 0u);
  EXPECT_EQ(Frame(), Journal{});
  (void)other;
}

TEST_F(TriggerFixture, AReportThatDestroysTheOtherSideStopsThatContactsReports) {
  Zone("zone", {0, 0, 0});
  Node* a = Ball("a", {0, 0, 0});
  Ball("b", {0.2f, 0, 0});
  // When the zone hears of a, it destroys b: b's pending Enter must not be
  // reported to anyone (b never entered), and nothing may touch b afterwards.
  World* w = &world;
  world.FindComponent<TriggerRecorder>()->hook = [w](const std::string& what, Collider&, Collider& other) {
    if (what == "Enter" && other.GetNode().Name() == "a") w->DestroyImmediate(w->FindNode("b"));
  };
  EXPECT_EQ(Frame(), (Journal{"zone.Enter(a)", "a.Enter(zone)"}));
  EXPECT_EQ(Frame(), (Journal{"zone.Stay(a)", "a.Stay(zone)"}));
  // A disabled listener hears nothing; a throwing one is logged and the next still hears.
  a->GetComponent<TriggerRecorder>()->SetEnabled(false);
  world.FindComponent<TriggerRecorder>()->hook = [](const std::string&, Collider&, Collider&) {
    throw std::runtime_error("boom");
  };
  auto* second = world.FindNode("zone")->AddComponent<TriggerRecorder>(&journal);
  EXPECT_EQ(Frame(), (Journal{"zone.Stay(a)", "zone.Stay(a)"}));
  EXPECT_TRUE(world.GetLog().Contains("OnTriggerStay failed: boom"));
  (void)second;
}

TEST_F(TriggerFixture, ContactsKeepBeingReportedAfterASceneLoad) {
  world.SceneBuilders().Register("Other", [](World&, Scene&) {});
  Node* zone = Zone("zone", {0, 0, 0});
  world.KeepAcrossLoads(zone);
  world.LoadScene("Other", LoadSceneMode::Single);
  Node* ball = Ball("ball", {5, 0, 0});
  EXPECT_EQ(Frame(), Journal{});
  ball->SetPosition({0.5f, 0, 0});
  EXPECT_EQ(Frame(), (Journal{"zone.Enter(ball)", "ball.Enter(zone)"}));
}

TEST_F(TriggerFixture, ClonedCollidersKeepTheirSettingsAndRegisterOnTheirOwn) {
  Node* zone = Zone("zone", {0, 0, 0}, glm::vec3(4));
  Node* copy = world.Instantiate(*zone);
  copy->SetName("copy");
  auto* box = copy->GetComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_EQ(box->size, glm::vec3(4));
  EXPECT_EQ(Physics::Of(world).ColliderCount(), 2u);
  for (TriggerRecorder* r : world.FindComponents<TriggerRecorder>()) r->recordStays = false;
  EXPECT_EQ(Frame(), (Journal{"zone.Enter(copy)", "copy.Enter(zone)"}));
}

}  // namespace
}  // namespace Mirvel::Engine

namespace Mirvel::Engine {
namespace {

// The sweep finds exactly the pairs a test of every pair finds: scattered
// triggers and solids, with shared x extents, touching faces and one node
// holding two colliders.
TEST(PhysicsSweep, FindsTheSamePairsAsTestingEveryPair) {
  World world;
  World::Scope scope(world);
  std::vector<Collider*> colliders;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) % 1000) / 100.0f;  // 0 .. 10
  };
  for (int i = 0; i < 60; ++i) {
    Node* n = world.CreateNode("c" + std::to_string(i));
    n->SetPosition({next(), i % 7 == 0 ? 0.0f : next(), next()});
    if (i % 2 == 0) {
      auto* box = n->AddComponent<BoxCollider>();
      box->size = glm::vec3(1.0f + next() / 5);
      box->isTrigger = i % 4 == 0;
      colliders.push_back(box);
    } else {
      auto* sphere = n->AddComponent<SphereCollider>();
      sphere->radius = 0.5f + next() / 10;
      sphere->isTrigger = i % 3 == 0;
      colliders.push_back(sphere);
    }
  }
  // Two touching faces, on x: closed boxes touch.
  Node* left = world.CreateNode("left");
  left->SetPosition({20, 0, 0});
  auto* l = left->AddComponent<BoxCollider>();
  l->size = glm::vec3(2);
  l->isTrigger = true;
  Node* right = world.CreateNode("right");
  right->SetPosition({22, 0, 0});
  auto* r = right->AddComponent<BoxCollider>();
  r->size = glm::vec3(2);
  colliders.push_back(l);
  colliders.push_back(r);
  world.Step(1.0 / 60);
  Physics& physics = Physics::Of(world);
  std::size_t expected = 0;
  for (std::size_t i = 0; i < colliders.size(); ++i)
    for (std::size_t j = i + 1; j < colliders.size(); ++j) {
      Collider& a = *colliders[i];
      Collider& b = *colliders[j];
      const bool tested = (a.isTrigger || b.isTrigger) && &a.GetNode() != &b.GetNode();
      const bool overlap = tested && Collider::ShapeBounds(a.WorldShape()).Intersects(Collider::ShapeBounds(b.WorldShape())) &&
                           Collider::ShapesOverlap(a.WorldShape(), b.WorldShape());
      EXPECT_EQ(physics.AreTouching(a, b), overlap) << a.GetNode().Name() << " / " << b.GetNode().Name();
      expected += overlap;
    }
  EXPECT_EQ(physics.ContactCount(), expected);
  EXPECT_TRUE(physics.AreTouching(*l, *r)) << "touching faces touch";
  EXPECT_GT(expected, 5u) << "the scatter makes contacts to compare";
}

}  // namespace
}  // namespace Mirvel::Engine

namespace Mirvel::Engine {
namespace {

// The kept world shape follows every change that moves the volume: the
// node's own pose, an ancestor's pose, a new parent, and the collider's
// own settings; and it stays the same object while nothing changed.
TEST(ColliderShapeCache, FollowsEveryChangeThatMovesTheVolume) {
  World world;
  Node* grandParent = world.CreateNode("grandParent");
  Node* parent = world.CreateNode("parent");
  Node* other = world.CreateNode("other");
  Node* node = world.CreateNode("node");
  parent->SetParent(grandParent, false);
  node->SetParent(parent, false);
  auto* box = node->AddComponent<BoxCollider>();
  auto* sphere = node->AddComponent<SphereCollider>();

  auto expectCurrent = [&](const std::string& after) {
    SCOPED_TRACE(after);
    const ColliderShape fresh = box->WorldShape();
    const ColliderShape& kept = box->CurrentWorldShape();
    EXPECT_EQ(kept.center, fresh.center);
    EXPECT_EQ(kept.axes, fresh.axes);
    EXPECT_EQ(kept.halfExtents, fresh.halfExtents);
    EXPECT_EQ(box->CurrentWorldBounds(), Collider::ShapeBounds(fresh));
    EXPECT_EQ(sphere->CurrentWorldShape().center, sphere->WorldShape().center);
    EXPECT_EQ(sphere->CurrentWorldShape().radius, sphere->WorldShape().radius);
  };
  expectCurrent("first call");
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"local position", [&] { node->SetLocalPosition({1, 2, 3}); }},
      {"world position", [&] { node->SetPosition({-1, 0, 4}); }},
      {"local rotation", [&] { node->SetLocalRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0))); }},
      {"euler angles", [&] { node->SetLocalEulerAngles({10, 20, 30}); }},
      {"world rotation", [&] { node->SetEulerAngles({0, 90, 0}); }},
      {"local scale", [&] { node->SetLocalScale({2, 1, 3}); }},
      {"parent moved", [&] { parent->SetLocalPosition({5, 0, 0}); }},
      {"grandparent rotated", [&] { grandParent->SetLocalEulerAngles({0, 45, 0}); }},
      {"grandparent scaled", [&] { grandParent->SetLocalScale({0.5f, 0.5f, 0.5f}); }},
      {"new parent, world pose kept", [&] { node->SetParent(other, true); }},
      {"new parent's pose", [&] { other->SetLocalPosition({0, 7, 0}); }},
      {"back under the old parent, local pose kept", [&] { node->SetParent(parent, false); }},
      {"collider centre", [&] { box->center = {0.5f, 0, 0}; sphere->center = {0, 0.5f, 0}; }},
      {"box size and sphere radius", [&] { box->size = {3, 2, 1}; sphere->radius = 2; }},
  };
  for (const auto& [what, change] : changes) {
    box->CurrentWorldShape();
    change();
    expectCurrent(what);
  }
  const ColliderShape* kept = &box->CurrentWorldShape();
  other->SetLocalPosition({9, 9, 9});  // not an ancestor any more
  EXPECT_EQ(&box->CurrentWorldShape(), kept);
  EXPECT_EQ(box->CurrentWorldShape().center, box->WorldShape().center);
}

// A moving trigger zone among balls that never move: contacts begin and
// end as the kept shapes of the balls say, and two balls never pair.
TEST_F(TriggerFixture, OnlyPairsWithATriggerAreReportedAmongStillSolids) {
  Node* a = Ball("a", {0, 0, 0});
  Node* b = Ball("b", {0.5f, 0, 0});
  Node* zone = Zone("zone", {10, 0, 0});
  auto& physics = Physics::Of(world);
  auto* za = a->GetComponent<Collider>();
  auto* zb = b->GetComponent<Collider>();
  auto* zz = zone->GetComponent<Collider>();
  EXPECT_TRUE(Frame().empty());
  zone->SetPosition({0.25f, 0, 0});
  Frame();
  EXPECT_TRUE(physics.AreTouching(*zz, *za));
  EXPECT_TRUE(physics.AreTouching(*zz, *zb));
  EXPECT_FALSE(physics.AreTouching(*za, *zb)) << "no trigger among them";
  b->SetPosition({20, 0, 0});
  EXPECT_EQ(Frame(), (Journal{"b.Exit(zone)", "zone.Exit(b)", "a.Stay(zone)", "zone.Stay(a)"}));
  EXPECT_TRUE(physics.AreTouching(*zz, *za));
}

}  // namespace
}  // namespace Mirvel::Engine
