/*
 * Tests the order of component callbacks through a node's life, and then weak handles, the node
 * tree, templates, cloning and searches. Recorder components append their name and callback to a
 * Journal; a test acts on the world, steps frames and compares the entries. A step runs Start,
 * Update and LateUpdate as separate phases over the components, then carries out queued
 * destruction. The journal is declared before the world because C++ destroys locals in reverse
 * order.
 */
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Testing::Journal;
using Testing::Recorder;

constexpr double kDt = 1.0 / 60.0;

TEST(ComponentLifecycle, RunsCallbacksInDocumentedOrderAcrossFrames) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  auto* a = n->AddComponent<Recorder>(&j, "a");
  n->AddComponent<Recorder>(&j, "b");
  // On an active node AddComponent runs Awake and OnEnable before it returns, so a is finished
  // before b exists. Start waits for the first step.
  EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
  j.clear();
  a->SetEnabled(false);
  world.Step(kDt);
  a->SetEnabled(true);
  // Enabling and disabling call back at once, outside the frame; the step between them skips a.
  EXPECT_EQ(j, (Journal{"a.OnDisable", "b.Update", "b.LateUpdate", "a.OnEnable"}));
  j.clear();
  world.Destroy(n);
  EXPECT_EQ(j, Journal{}) << "Destroy waits for the end of the frame";
  world.Step(kDt);
  // The node still gets its whole last frame. There is no second a.Start although a was enabled
  // again, and both components are disabled before the first one is destroyed.
  EXPECT_EQ(j, (Journal{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "a.OnDisable", "b.OnDisable",
                        "a.OnDestroy", "b.OnDestroy"}));
}

TEST(ComponentLifecycle, DisabledComponentAwakesButDoesNotEnableOrStart) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  n->SetActive(false);
  auto* r = n->AddComponent<Recorder>(&j, "r");
  r->SetEnabled(false);
  EXPECT_TRUE(j.empty()) << "nothing runs on an inactive node";
  n->SetActive(true);
  world.Step(kDt);
  // Waking depends on the node being active, not on the component being enabled. Awake does not
  // repeat when the component is enabled later.
  EXPECT_EQ(j, Journal{"r.Awake"});
  j.clear();
  r->SetEnabled(true);
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST(ComponentLifecycle, ParentsActivateFirstAndChildrenFinishFirst) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* parent = world.CreateNode("p");
  Node* child = world.CreateNode("c", parent);
  parent->SetActive(false);
  parent->AddComponent<Recorder>(&j, "p");
  child->AddComponent<Recorder>(&j, "c");
  parent->SetActive(true);
  EXPECT_EQ(j, (Journal{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}));
  j.clear();
  parent->SetActive(false);
  EXPECT_EQ(j, (Journal{"c.OnDisable", "p.OnDisable"}));
  EXPECT_FALSE(child->ActiveInHierarchy());
  // The child keeps its own flag, so it would come back together with its parent.
  EXPECT_TRUE(child->ActiveSelf());
  j.clear();
  world.DestroyImmediate(parent);
  // No OnDisable here, as deactivating the parent already ran it.
  EXPECT_EQ(j, (Journal{"c.OnDestroy", "p.OnDestroy"}));
}

TEST(ComponentLifecycle, BuildDefersAwakeUntilReferencesAreSet) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Recorder* seenPeer = nullptr;
  // Without Build, a would wake inside its AddComponent, before b exists and before onAwake is
  // set.
  world.Build([&] {
    Node* n = world.CreateNode("n");
    auto* a = n->AddComponent<Recorder>(&j, "a");
    auto* b = n->AddComponent<Recorder>(&j, "b");
    // b is captured by value because onAwake runs after this lambda has returned and its locals
    // are gone. seenPeer lives in the test and can be captured by reference.
    a->onAwake = [&seenPeer, b](Recorder&) { seenPeer = b; };
    EXPECT_TRUE(j.empty());
  });
  EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  EXPECT_NE(seenPeer, nullptr);
}

TEST(ComponentLifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  auto* a = n->AddComponent<Recorder>(&j, "a");
  j.clear();
  // The callback runs on each step, so without this flag the second step would add another
  // component.
  bool added = false;
  a->onUpdate = [&](Recorder& self) {
    if (!added) {
      added = true;
      self.GetNode().AddComponent<Recorder>(&j, "late");
    }
  };
  world.Step(kDt);
  // The new component wakes at once, in the middle of a's Update, but gets neither Update nor
  // LateUpdate in this frame, since its Start has not run.
  EXPECT_EQ(j, (Journal{"a.Start", "a.Update", "late.Awake", "late.OnEnable", "a.LateUpdate"}));
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"late.Start", "a.Update", "late.Update", "a.LateUpdate", "late.LateUpdate"}));
}

TEST(ComponentLifecycle, DestroyImmediateFromOwnCallbackIsDeferredAndLogged) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  auto* r = n->AddComponent<Recorder>(&j, "r");
  r->recordUpdates = false;
  // Destroying the node right here would delete the component whose callback is still running. The
  // world puts it off to the end of the frame and logs a hint.
  r->onUpdate = [&](Recorder& self) { self.GetWorld().DestroyImmediate(&self.GetNode()); };
  // Taken before the step, because n itself may not be used once the node is gone.
  WeakPtr<Node> weak = n->Weak();
  world.Step(kDt);
  EXPECT_FALSE(weak) << "destroyed at the end of the frame";
  EXPECT_TRUE(world.GetLog().Contains("using Destroy"));
  EXPECT_EQ(j.back(), "r.OnDestroy");
}

TEST(ComponentLifecycle, ExceptionInCallbackIsLoggedAndOthersStillRun) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  auto* bad = n->AddComponent<Recorder>(&j, "bad");
  // This component comes first, so its exception is thrown before good has had its Update.
  bad->onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
  n->AddComponent<Recorder>(&j, "good");
  world.Step(kDt);
  EXPECT_NE(std::find(j.begin(), j.end(), "good.Update"), j.end());
  EXPECT_TRUE(world.GetLog().Contains("boom"));
}

TEST(WeakHandles, ReadAsNoneAfterDestructionAndIdsAreNeverReused) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* a = world.CreateNode("a");
  auto* comp = a->AddComponent<Recorder>(&j, "r");
  WeakPtr<Node> weakNode = a->Weak();
  WeakPtr<Recorder> weakComp = comp->Weak<Recorder>();
  // Copied now, since a may not be read after the node is destroyed.
  const NodeId firstId = a->Id();
  world.DestroyImmediate(a);
  EXPECT_FALSE(weakNode);
  EXPECT_FALSE(weakComp);
  Node* b = world.CreateNode("b");
  // Ids keep growing, so an id stored for a dead node cannot match a later one.
  EXPECT_GT(b->Id(), firstId);
}

TEST(NodeTree, SetParentKeepsWorldPoseAndRefusesCycles) {
  World world;
  Node* parent = world.CreateNode("p");
  parent->SetLocalPosition({10, 0, 0});
  parent->SetLocalEulerAngles({0, 90, 0});
  parent->SetLocalScale({2, 2, 2});
  Node* child = world.CreateNode("c");
  child->SetLocalPosition({10, 0, 5});
  // The parent is moved, turned and scaled, so keeping the world pose means working out new local
  // values. The local scale, for one, has to become 0.5 for the world scale to stay 1.
  ASSERT_TRUE(child->SetParent(parent));
  const glm::vec3 p = child->Position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.z, 5, 1e-4);
  EXPECT_NEAR(child->LossyScale().x, 1, 1e-5);
  // The child already hangs below this parent, so accepting would close a loop. The call returns
  // false and changes nothing.
  EXPECT_FALSE(parent->SetParent(child));
  EXPECT_EQ(parent->Parent(), nullptr);
  EXPECT_EQ(parent->Find("c"), child);
  Node* grand = world.CreateNode("g", child);
  EXPECT_EQ(parent->Find("c/g"), grand);
  EXPECT_EQ(parent->Find("c/x"), nullptr);
}

TEST(NodeTree, EulerAnglesRoundTripInZeroTo360) {
  struct Case {
    glm::vec3 in;
    glm::vec3 out;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},       {{30, 45, 60}, {30, 45, 60}},   {{-10, 0, 0}, {350, 0, 0}},
      {{0, 370, 0}, {0, 10, 0}},    {{10, 200, 300}, {10, 200, 300}},
  };
  World world;
  Node* n = world.CreateNode("n");
  for (const Case& c : cases) {
    n->SetLocalEulerAngles(c.in);
    const glm::vec3 e = n->LocalEulerAngles();
    for (int k = 0; k < 3; ++k) {
      // Measures the distance around the circle: 359.995 against 0 differs by 359.995 one way and
      // by 0.005 the other, and the smaller one counts.
      float d = std::fmod(std::abs(e[k] - c.out[k]), 360.0f);
      EXPECT_LT(std::min(d, 360.0f - d), 0.01f) << "axis " << k << " of (" << c.in.x << "," << c.in.y << "," << c.in.z
                                                 << ")";
    }
  }
  // Z turns first, then X, then Y: a point on +X turned by z=90 then y=90.
  n->SetLocalEulerAngles({0, 90, 90});
  // The Z turn takes +X to +Y, and the Y turn then leaves it there. In the opposite order the
  // point would end on the Z axis with y near 0.
  const glm::vec3 v = n->LocalRotation() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(v.y, 1, 1e-5);
}

TEST(Templates, InstantiateBuildsUnderParentAndDefersAwake) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Template t{"row", [&j](World& w, Node& root) {
               // Counted afresh on each build, because by the second one the journal already holds
               // the first row's entries.
               const std::size_t before = j.size();
               w.CreateNode("label", &root);
               root.AddComponent<Recorder>(&j, "row");
               EXPECT_EQ(j.size(), before) << "nothing wakes while the template builds";
             }};
  Node* parent = world.CreateNode("list");
  Node* a = world.Instantiate(t, parent);
  Node* b = world.Instantiate(t, parent);
  EXPECT_EQ(parent->ChildCount(), 2u);
  EXPECT_NE(a, b);
  EXPECT_NE(a->Find("label"), nullptr);
  EXPECT_EQ(j, (Journal{"row.Awake", "row.OnEnable", "row.Awake", "row.OnEnable"}));
}

TEST(Templates, CloningANodeCopiesItsComponentsSettings) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* original = world.CreateNode("orig");
  auto* r = original->AddComponent<Recorder>(&j, "r");
  // Not the default, so a disabled copy shows that the setting was carried over. The copy still
  // wakes, since its node is active.
  r->SetEnabled(false);
  world.CreateNode("kid", original)->SetLocalPosition({1, 2, 3});
  j.clear();
  Node* copy = world.Instantiate(*original);
  ASSERT_NE(copy, original);
  auto* rc = copy->GetComponent<Recorder>();
  ASSERT_NE(rc, nullptr);
  EXPECT_NE(rc, r);
  EXPECT_FALSE(rc->Enabled());
  EXPECT_TRUE(rc->IsAwake());
  EXPECT_EQ(copy->Find("kid")->LocalPosition(), glm::vec3(1, 2, 3));
}

TEST(Finding, ComponentsInChildrenParentsAndWorldRespectInactive) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* root = world.CreateNode("root");
  Node* mid = world.CreateNode("mid", root);
  Node* leaf = world.CreateNode("leaf", mid);
  auto* r = leaf->AddComponent<Recorder>(&j, "r");
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
  EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), r);
  EXPECT_EQ(world.FindComponent<Recorder>(), r);
  // The leaf's own flag stays on, so this shows that searches go by the state of the whole chain
  // of parents. Passing true includes inactive nodes.
  mid->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
  EXPECT_EQ(world.FindComponent<Recorder>(), nullptr);
  EXPECT_EQ(world.FindComponents<Recorder>(true).size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Engine
