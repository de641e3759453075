/*
 * Checks SceneNodeExtensions in three groups: finding nodes in a small tree, deleting children,
 * and fading the alpha of a subtree. Each test builds its nodes in its own World, calls a helper,
 * and drives anything that takes time by stepping that World by hand, so the results depend on
 * chosen time steps and not on a real clock. The search tests compare names, because several nodes
 * share a name on purpose and only order or parent tells them apart. The deletion tests watch
 * nodes through weak pointers, which turn false once a node is gone. The fade tests compare alphas
 * with the alpha each object had at its first fade, multiplied by a factor computed independently
 * in the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/Renderer.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/IRemoteAssetInstances.h"
#include "frame/SceneNodeExtensions.h"

namespace Mirvel::Testing {
namespace {

using Engine::CanvasGroup;
using Engine::Material;
using Engine::Node;
using Engine::Renderer;
using Engine::WeakPtr;
using Engine::World;
using Helpers::NodeSequence;
using Helpers::SceneNodeExtensions;

// Walks the sequence to its end, which counts as one full enumeration. Calling it twice on the
// same sequence therefore gives two separate snapshots, and the last check of the snapshot test
// relies on that.
std::vector<std::string> Names(const NodeSequence& seq) {
  std::vector<std::string> out;
  for (Node* n : seq) out.push_back(n->Name());
  return out;
}

using Names_ = std::vector<std::string>;

// root
//  ├ a      tag Station, layer 5
//  │ ├ a1
//  │ └ a2   inactive
//  │   └ deep  tag Station
//  ├ b      inactive
//  │ └ b1
//  ├ c      tag Station
//  │ └ target  tag Station
//  └ deep   tag Station
class SceneNodeHierarchy : public ::testing::Test {
 protected:
  // The order of the Make calls fixes the sibling order that the expected lists depend on. Only a2
  // and b are switched off themselves; the deep below a2 keeps its own active flag and is passed
  // over by active-only searches because of its parent.
  SceneNodeHierarchy() {
    root = Make("root", nullptr);
    a = Make("a", root, "Station");
    a->SetLayer(5);
    Make("a1", a);
    Node* a2 = Make("a2", a);
    Make("deep", a2, "Station");
    a2->SetActive(false);
    Node* b = Make("b", root);
    Make("b1", b);
    b->SetActive(false);
    c = Make("c", root, "Station");
    Make("target", c, "Station");
    Make("deep", root, "Station");
  }
  // Leaves the tag alone when none is given, so such a node keeps the engine's default tag, which
  // FindChildByTag later finds as "Untagged".
  Node* Make(const std::string& name, Node* parent, const std::string& tag = {}) {
    Node* n = world.CreateNode(name, parent);
    if (!tag.empty()) n->SetTag(tag);
    return n;
  }
  // Adds the parent's name after "<", so that the two nodes called deep read as "deep<a2" and
  // "deep<root". A root shows its bare name and a null pointer shows "none", which lets one string
  // cover every outcome in the tables.
  std::string NameOf(Node* n) const { return n ? n->Name() + (n->Parent() ? "<" + n->Parent()->Name() : "") : "none"; }

  World world;
  Node* root;
  Node* a;
  Node* c;
};

TEST_F(SceneNodeHierarchy, FindChildByNameMatchesNamePredicateAndLayer) {
  // Two nodes with one name, so only the layer can choose between them. The first sits below a1
  // and stays on layer 0 although a is on layer 5: a child does not take over the layer of its
  // ancestors. The second is put on layer 5, so asking for that layer passes over the first match
  // and reaches c.
  Node* dup0 = Make("dup", root->Find("a/a1"));
  Node* dup5 = Make("dup", c);
  dup5->SetLayer(5);
  auto startsWithC = [](const std::string& s) { return !s.empty() && s[0] == 'c'; };
  auto never = [](const std::string&) { return false; };
  const struct {
    std::string name;
    SceneNodeExtensions::NamePredicate pred;
    int layer;
    bool includeInactive;
    std::string expected;
  } cases[] = {
      {"root", {}, -1, true, "root"},  // the node itself comes first
      {"a1", {}, -1, true, "a1<a"},
      {"deep", {}, -1, true, "deep<a2"},  // inactive, subtree order
      {"deep", {}, -1, false, "deep<root"},
      {"b1", {}, -1, false, "none"},
      {"a", {}, 5, true, "a<root"},
      {"a", {}, 0, true, "none"},
      {"a", {}, -2, true, "none"},  // any other negative layer matches nothing
      {"dup", {}, -1, true, "dup<a1"},
      {"dup", {}, 5, true, "dup<c"},
      {"dup", {}, 0, true, "dup<a1"},
      {"", startsWithC, -1, true, "c<root"},
      {"a1", never, -1, true, "a1<a"},  // predicate or name
      {"", {}, -1, true, "none"},       // no node has the empty name
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name + " layer " + std::to_string(k.layer));
    // The name and the predicate are alternatives: a node matches if either accepts it. That is
    // why "a1" is still found with a predicate that refuses everything, and why an empty name with
    // a predicate finds c.
    EXPECT_EQ(NameOf(SceneNodeExtensions::FindChildByName(root, k.name, k.pred, k.layer, k.includeInactive)),
              k.expected);
  }
  (void)dup0;
  EXPECT_EQ(SceneNodeExtensions::FindChildByName(nullptr, "root"), nullptr);
  // The start node obeys the activity filter like its descendants, so once root is off an
  // active-only search cannot return even root itself.
  root->SetActive(false);
  EXPECT_EQ(SceneNodeExtensions::FindChildByName(root, "root", {}, -1, false), nullptr);
  EXPECT_EQ(SceneNodeExtensions::FindChildByName(root, "root", {}, -1, true), root);
}

// With recursion and active nodes only, the walk gives a, a1, c, target, deep. The whole branch
// below a2 is dropped, including its active-flagged deep, so the one deep left is the child of
// root.
TEST_F(SceneNodeHierarchy, FindChildrenYieldsChildrenOrDescendantsInSubtreeOrder) {
  const struct {
    bool recursive, includeInactive;
    Names_ expected;
  } cases[] = {
      {false, false, {"a", "c", "deep"}},
      {false, true, {"a", "b", "c", "deep"}},
      {true, false, {"a", "a1", "c", "target", "deep"}},
      {true, true, {"a", "a1", "a2", "deep", "b", "b1", "c", "target", "deep"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.recursive) + std::to_string(k.includeInactive));
    EXPECT_EQ(Names(SceneNodeExtensions::FindChildren(root, k.recursive, k.includeInactive)), k.expected);
  }
  // b is switched off but has a child b1 whose own flag is on, which separates the activity of the
  // start node from that of its children.
  Node* b = root->Find("b");
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildren(b, true, false)), Names_{}) << "an inactive start yields nothing";
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildren(b, true, true)), Names_{"b1"});
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildren(nullptr, true, true)), Names_{});
}

TEST_F(SceneNodeHierarchy, FindChildrenByTagKeepsTheFlagsAndOrder) {
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildrenByTag(root, "Station")), (Names_{"a", "c", "deep"}));
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildrenByTag(root, "Station", true)), (Names_{"a", "c", "target", "deep"}));
  // The first "deep" here is the one below the inactive a2, and it comes before c because a
  // subtree is finished before the next sibling starts. Leaving out the last flag, as in the call
  // above, removes just that entry.
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildrenByTag(root, "Station", true, true)),
            (Names_{"a", "deep", "c", "target", "deep"}));
  EXPECT_EQ(Names(SceneNodeExtensions::FindChildrenByTag(root, "Nothing", true, true)), Names_{});
}

// Changes the tree from inside the loop that walks it. The snapshot taken at the first step holds
// a, c, deep and early, since b is inactive; deep is destroyed before its turn, leaving a, c and
// early. The second enumeration sees the changed tree: c has left root, deep is gone and late has
// arrived.
TEST_F(SceneNodeHierarchy, ASequenceSnapshotsAtItsFirstStepAndAgainOnEachEnumeration) {
  NodeSequence seq = SceneNodeExtensions::FindChildren(root);
  Make("early", root);  // before the first step: seen
  std::vector<std::string> seen;
  for (Node* n : seq) {
    seen.push_back(n->Name());
    if (n->Name() == "a") {
      Make("late", root);          // after the first step: not seen
      c->SetParent(nullptr);       // moved away: still yielded
      world.DestroyImmediate(root->Find("deep"));  // gone: skipped, never dangling
    }
  }
  EXPECT_EQ(seen, (Names_{"a", "c", "early"}));
  EXPECT_EQ(Names(seq), (Names_{"a", "early", "late"})) << "a second enumeration takes a new snapshot";
}

// The optional name has two distinct empty states: nullopt accepts any name, while an empty string
// demands a node whose name really is empty. There is no activity flag here, and inactive nodes
// count, so "Untagged" finds the inactive b as the first direct child without a tag of its own.
TEST_F(SceneNodeHierarchy, FindChildByTagSearchesDepthFirstBeforeTheNextSibling) {
  const struct {
    std::string tag;
    std::optional<std::string> name;
    bool recursive;
    std::string expected;
  } cases[] = {
      {"Station", std::nullopt, false, "a<root"},
      {"Station", "c", false, "c<root"},
      {"Station", "target", false, "none"},
      {"Station", "target", true, "target<c"},
      {"Station", "deep", false, "deep<root"},
      {"Station", "deep", true, "deep<a2"},  // inside a (inactive included) before the sibling
      {"Station", "", true, "none"},          // empty name: only nodes named ""
      {"Untagged", std::nullopt, false, "b<root"},
      {"Nothing", std::nullopt, true, "none"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tag + "/" + k.name.value_or("(any)") + (k.recursive ? " recursive" : ""));
    EXPECT_EQ(NameOf(SceneNodeExtensions::FindChildByTag(root, k.tag, k.name, k.recursive)), k.expected);
  }
  // Repeats the empty-name search that gave "none" in the table, now with a node that does have an
  // empty name, to show that the empty string is compared and not treated as a missing filter.
  Node* unnamed = Make("", c, "Station");
  EXPECT_EQ(SceneNodeExtensions::FindChildByTag(root, "Station", std::string(), true), unnamed);
  EXPECT_EQ(SceneNodeExtensions::FindChildByTag(nullptr, "Station"), nullptr);
}

// Releases the nodes whose names begin with "remote" by parking them in a
// pool (as a real catalog would keep them for reuse), so a node that is also
// destroyed by the caller shows up as gone.
class FakeCatalog : public Helpers::IRemoteAssetInstances {
 public:
  // The return value decides who disposes of the node. True means the catalog has taken it and the
  // caller must leave it alone; false hands it back to be destroyed in the ordinary way.
  bool ReleaseInstance(Node& node) override {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: "remote model" passes, while a name with "remote" further along would not.
    if (node.Name().rfind("remote", 0) != 0) return false;
    released.push_back(node.Name());
    // Detaching the node takes it out of its old parent's child list, so it survives whatever
    // later happens to that parent.
    node.SetParent(nullptr);
    node.SetActive(false);
    return true;
  }
  std::vector<std::string> released;
};

// parent with children one (tag Scene, with a grandchild), two, three (tag Scene).
struct Family {
  // Keeps only weak pointers to the children, so holding them here does not hide a deletion. The
  // grandchild hangs below Child(0), which is "one", and so should share the fate of children[0].
  Family() {
    parent = world.CreateNode("parent");
    for (const char* name : {"one", "two", "three"}) {
      Node* child = world.CreateNode(name, parent);
      if (std::string(name) != "two") child->SetTag("Scene");
      children.push_back(child->Weak());
    }
    grandchild = world.CreateNode("grandchild", parent->Child(0))->Weak();
  }
  // Counts the entries of children that still exist, including nodes a test adds to that vector.
  // The parent and the grandchild are not part of the count.
  int Alive() const {
    int n = 0;
    for (const auto& c : children) n += c ? 1 : 0;
    return n;
  }
  World world;
  Node* parent;
  std::vector<WeakPtr<Node>> children;
  WeakPtr<Node> grandchild;
};

// Deferred deletion leaves the nodes in place until the frame has run, so three are alive right
// after the call and the step removes them. With the tag "Scene" the children one and three go and
// two stays, giving 3 and then 1 when deferred, or 1 at once when immediate. An empty tag means no
// filter.
TEST(SceneNodeDeletion, DeleteChildrenRemovesAllOrTheTaggedOnes) {
  const struct {
    std::string tag;
    bool immediate;
    int aliveRightAfter, aliveAfterFrame;
  } cases[] = {{"", false, 3, 0}, {"", true, 0, 0}, {"Scene", false, 3, 1}, {"Scene", true, 1, 1}, {"None", true, 3, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tag + (k.immediate ? " immediate" : " deferred"));
    Family f;
    SceneNodeExtensions::DeleteChildren(f.parent, k.tag, k.immediate);
    EXPECT_EQ(f.Alive(), k.aliveRightAfter);
    f.world.Step(1.0 / 60);
    EXPECT_EQ(f.Alive(), k.aliveAfterFrame);
    EXPECT_EQ(static_cast<bool>(f.grandchild), static_cast<bool>(f.children[0])) << "goes with its parent";
    if (k.tag == "Scene") {
      EXPECT_TRUE(f.children[1]) << "the untagged child stays";
    }
  }
  SceneNodeExtensions::DeleteChildren(nullptr);
}

TEST(SceneNodeDeletion, CatalogInstancesAreReleasedThroughTheCatalogNotDestroyed) {
  Family f;
  auto catalog = std::make_shared<FakeCatalog>();
  // The catalog is registered per World, so it has to be in place before DeleteChildren runs on a
  // node of that World.
  Helpers::IRemoteAssetInstances::Register(f.world, catalog);
  WeakPtr<Node> remote = f.world.CreateNode("remote model", f.parent)->Weak();
  SceneNodeExtensions::DeleteChildren(f.parent, "", true);
  EXPECT_EQ(catalog->released, Names_{"remote model"});
  // The weak pointer still being set is the real proof: had the node been destroyed as well as
  // released, it would be empty here. The step further down repeats the check, so a deferred
  // destruction would show too.
  ASSERT_TRUE(remote);
  EXPECT_FALSE(remote->ActiveSelf());
  EXPECT_EQ(f.Alive(), 0);
  f.world.Step(1.0 / 60);
  EXPECT_TRUE(remote);

  // Registering null takes the catalog away again. The next node also has the "remote" prefix, so
  // without this line it would be added to the released list.
  Helpers::IRemoteAssetInstances::Register(f.world, nullptr);
  f.world.CreateNode("remote again", f.parent);
  SceneNodeExtensions::DeleteChildren(f.parent, "", true);
  EXPECT_EQ(catalog->released.size(), 1u) << "without a catalog every node is destroyed";
  EXPECT_EQ(f.parent->ChildCount(), 0u);
}

// Creating the routine does not collect anything yet; the child list is taken when the scheduler
// first runs it. So "four", made between creation and start, is deleted, and "five", made after
// the start, stays.
TEST(SceneNodeDeletion, DeleteChildrenAsyncRemovesOneChildPerFrame) {
  for (bool immediate : {true, false}) {
    SCOPED_TRACE(immediate ? "immediate" : "deferred");
    Family f;
    Engine::Routine routine = SceneNodeExtensions::DeleteChildrenAsync(f.parent, "", immediate);
    f.children.push_back(f.world.CreateNode("four", f.parent)->Weak());  // before the first run: collected
    Engine::ScheduleHandle h = f.world.GetScheduler().StartRoutine(std::move(routine));
    WeakPtr<Node> fifth = f.world.CreateNode("five", f.parent)->Weak();  // after it: left alone
    // The first entry is read after the routine has started but before any step. In the deferred
    // case it is still 4, because the first child is only marked; the first step then takes a
    // second child and both go at the end of that frame, hence the drop from 4 to 2.
    std::vector<int> alive{f.Alive()};
    std::vector<bool> running;
    for (int frame = 0; frame < 6; ++frame) {
      f.world.Step(1.0 / 60);
      alive.push_back(f.Alive());
      running.push_back(f.world.GetScheduler().IsActive(h));
    }
    // Immediate: one goes at the start and one at each step; deferred: each
    // goes at the end of the frame in which it was removed.
    EXPECT_EQ(alive, immediate ? (std::vector<int>{3, 2, 1, 0, 0, 0, 0}) : (std::vector<int>{4, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(running, (std::vector<bool>{true, true, true, false, false, false}))
        << "four children take four frames";
    EXPECT_TRUE(fifth);
  }
}

// Starting the routine deletes "one" at once, which leaves "three" as the only tagged child
// waiting. It is destroyed by hand, and the single step then ends the routine: a dead entry is
// passed over without using up a frame of its own.
TEST(SceneNodeDeletion, DeleteChildrenAsyncPassesOverTheDeadAndStopsWithItsNode) {
  Family f;
  Engine::ScheduleHandle h =
      f.world.GetScheduler().StartRoutine(SceneNodeExtensions::DeleteChildrenAsync(f.parent, "Scene", true));
  f.world.DestroyImmediate(f.children[2].Get());  // gone before its turn
  f.world.Step(1.0 / 60);
  EXPECT_FALSE(f.world.GetScheduler().IsActive(h));
  EXPECT_EQ(f.Alive(), 1);
  EXPECT_TRUE(f.children[1]) << "untagged";

  Family g;
  Engine::ScheduleHandle h2 =
      g.world.GetScheduler().StartRoutine(SceneNodeExtensions::DeleteChildrenAsync(g.parent, "", false));
  // The routine runs on the World's scheduler and not on a component of the parent, yet it still
  // has to end when the parent is gone.
  g.world.DestroyImmediate(g.parent);
  g.world.Step(1.0 / 60);
  EXPECT_FALSE(g.world.GetScheduler().IsActive(h2));
}

// ---- Fades ----

std::shared_ptr<Material> MakeMaterial(std::initializer_list<std::pair<const char*, glm::vec4>> colours) {
  auto m = std::make_shared<Material>();
  for (const auto& [name, c] : colours) m->SetColor(name, c);
  return m;
}

// Computes the expected factor without using the engine's easing. At progress 0.25 the sine is
// about 0.383, so a fade-out expects 0.617 and a fade-in 0.383; at 0.5 a fade-out is already down
// to about 0.293, well below the 0.5 of a straight line.
double OutSineFactor(bool fadeOut, double progress) {
  const double s = std::sin(progress * std::numbers::pi / 2);
  return fadeOut ? 1.0 - s : s;
}

// Builds one object for each case a fade has to tell apart, with mostly different starting alphas
// so that a mix-up between them shows. The raw pointers are valid only while their nodes live, so
// a test that destroys a node must not read its pointer, or call ExpectFactor, afterwards.
class SceneNodeFade : public ::testing::Test {
 protected:
  SceneNodeFade() {
    scene = world.CreateNode("scene");
    shared = MakeMaterial({{"_Color", {0.1f, 0.2f, 0.3f, 0.8f}}});
    mesh = Attach("mesh", scene, shared);
    base = Attach("base", scene, MakeMaterial({{"_BaseColor", {1, 1, 1, 0.6f}}}));
    both = Attach("both", scene, MakeMaterial({{"_Color", {1, 1, 1, 0.5f}}, {"_BaseColor", {1, 1, 1, 0.9f}}}));
    Node* holder = world.CreateNode("holder", scene);
    text = Attach("text", holder, MakeMaterial({{"_FaceColor", {1, 1, 1, 0.7f}}, {"_OutlineColor", {0, 0, 0, 0.2f}}}));
    panelNode = world.CreateNode("panel", scene);
    panel = panelNode->AddComponent<CanvasGroup>();
    panel->SetAlpha(0.9f);
    // Starts at full alpha and is then switched off, so any change to it would reveal that a fade
    // reached into inactive nodes.
    hidden = Attach("hidden", scene, MakeMaterial({{"_Color", {1, 1, 1, 1}}}));
    hidden->GetNode().SetActive(false);
    // Its material has just "_Tint", a colour that fades leave alone, so its alpha should stay at
    // 0.3.
    plain = Attach("plain", scene, MakeMaterial({{"_Tint", {1, 1, 1, 0.3f}}}));
  }
  Renderer* Attach(const std::string& name, Node* parent, std::shared_ptr<Material> m) {
    return world.CreateNode(name, parent)->AddComponent<Renderer>(std::move(m));
  }
  // Reads the renderer's own material and not the shared one, since the own material is what a
  // fade writes to.
  float A(Renderer* r, const char* prop) { return r->OwnMaterial()->GetColor(prop).a; }
  // Every faded value against the first alphas scaled by x.
  void ExpectFactor(double x, float tol = 1e-4f) {
    EXPECT_NEAR(A(mesh, "_Color"), 0.8 * x, tol);
    EXPECT_NEAR(A(base, "_BaseColor"), 0.6 * x, tol);
    EXPECT_NEAR(A(both, "_Color"), 0.5 * x, tol);
    // At a factor of 0.5 this expects 0.25 and not 0.45, which is what half of the material's own
    // 0.9 would give.
    EXPECT_NEAR(A(both, "_BaseColor"), 0.5 * x, tol) << "both colours follow the alpha of \"_Color\"";
    EXPECT_NEAR(A(text, "_FaceColor"), 0.7 * x, tol);
    // The outline starts at 0.2 but is expected at 0.7 when the factor is 1, so a complete fade-in
    // does not restore its starting value.
    EXPECT_NEAR(A(text, "_OutlineColor"), 0.7 * x, tol) << "the outline follows the face";
    EXPECT_NEAR(panel->Alpha(), 0.9 * x, tol);
  }

  World world;
  Node* scene;
  std::shared_ptr<Material> shared;
  Renderer* mesh;
  Renderer* base;
  Renderer* both;
  Renderer* text;
  Node* panelNode;
  CanvasGroup* panel;
  Renderer* hidden;
  Renderer* plain;
};

TEST_F(SceneNodeFade, FadeOutScalesEveryGatheredAlphaAlongAnOutSineCurve) {
  Engine::TweenHandle h = SceneNodeExtensions::FadeAlpha(scene, true, 1.0, true);
  ASSERT_TRUE(h.IsSet());
  world.Step(0.25);
  ExpectFactor(OutSineFactor(true, 0.25));
  world.Step(0.25);
  ExpectFactor(OutSineFactor(true, 0.5));
  EXPECT_EQ(mesh->OwnMaterial()->GetColor("_Color").r, 0.1f) << "colour channels are kept";
  world.Step(0.5);
  // The tolerance is zero because the end value must be hit exactly; a small remainder from the
  // easing would fail here.
  ExpectFactor(0.0, 0.0f);
  EXPECT_FALSE(scene->ActiveSelf()) << "default completion of a fade-out";
  EXPECT_FLOAT_EQ(shared->GetColor("_Color").a, 0.8f) << "only the renderer's own material changes";
  EXPECT_FLOAT_EQ(hidden->OwnMaterial()->GetColor("_Color").a, 1.0f) << "inactive descendants are left out";
  EXPECT_FLOAT_EQ(A(plain, "_Tint"), 0.3f);
}

TEST_F(SceneNodeFade, LaterFadesScaleFromTheAlphasOfTheVeryFirstFade) {
  SceneNodeExtensions::FadeAlpha(scene, true, 0.5, false);
  world.RunFor(0.5, 0.25);
  ExpectFactor(0.0, 0.0f);
  EXPECT_TRUE(scene->ActiveSelf()) << "no deactivation without the fallback flag";

  // Set by hand since: ignored by the next fade.
  mesh->OwnMaterial()->SetColor("_Color", {0.1f, 0.2f, 0.3f, 0.3f});
  // Raising the outline to 1 checks that hand-made changes to the following colour are overruled
  // as well: after the fade-in it is back at the face's 0.7.
  text->OwnMaterial()->SetColor("_OutlineColor", {0, 0, 0, 1.0f});
  panel->SetAlpha(0.1f);
  SceneNodeExtensions::FadeAlpha(scene, false, 0.5);
  world.RunFor(0.5, 0.25);
  ExpectFactor(1.0, 1e-6f);

  // A fade-out starting half-way begins from the first alphas, not the current ones.
  Engine::TweenHandle half = SceneNodeExtensions::FadeAlpha(scene, true, 1.0, false);
  // Half-way the mesh stands at 0.8 times 0.293, about 0.23, and killing the tween leaves it
  // there. The next fade-out starts again from 0.8: after 0.01 seconds its factor is about 0.984,
  // so the mesh jumps up to roughly 0.79.
  world.Step(0.5);
  world.Tweens().Kill(half);
  ExpectFactor(OutSineFactor(true, 0.5));
  SceneNodeExtensions::FadeAlpha(scene, true, 1.0, false);
  world.Step(0.01);
  ExpectFactor(OutSineFactor(true, 0.01));
  EXPECT_GT(A(mesh, "_Color"), 0.75f) << "well above the 0.23 the stopped fade left";
}

// No fade has run before, so the alphas present at the call become the remembered ones. They are
// recorded before the fade drops them towards zero; otherwise the final factor of 1 would restore
// nothing.
TEST_F(SceneNodeFade, FirstFadeInRemembersTheCurrentAlphasAndRisesFromZero) {
  SceneNodeExtensions::FadeAlpha(scene, false, 1.0);
  world.Step(0.25);
  ExpectFactor(OutSineFactor(false, 0.25));
  world.Step(0.75);
  ExpectFactor(1.0, 1e-6f);
}

TEST_F(SceneNodeFade, ANodeSwitchedOffByAFadeOutFadesBackIn) {
  SceneNodeExtensions::FadeAlpha(scene, true, 0.5);
  world.RunFor(0.5, 0.25);
  ASSERT_FALSE(scene->ActiveSelf());
  // The fade-out has left scene inactive, and an active node is expected as soon as this call
  // returns, before any step.
  Engine::TweenHandle h = SceneNodeExtensions::FadeAlpha(scene, false, 0.5);
  EXPECT_TRUE(h.IsSet());
  EXPECT_TRUE(scene->ActiveSelf());
  world.Step(0.25);
  ExpectFactor(OutSineFactor(false, 0.5));
  world.Step(0.25);
  ExpectFactor(1.0, 1e-6f);
}

TEST_F(SceneNodeFade, CompletionRunsAtTheEndAndReplacesTheDefault) {
  int completions = 0;
  SceneNodeExtensions::FadeAlpha(scene, true, 0.5, true, [&] { ++completions; });
  world.Step(0.25);
  EXPECT_EQ(completions, 0);
  world.Step(0.25);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(scene->ActiveSelf()) << "a given completion replaces the default deactivation";
  world.RunFor(1.0);
  EXPECT_EQ(completions, 1);
}

TEST_F(SceneNodeFade, StoppingOrLosingTheNodeEndsTheFadeWithoutItsCompletion) {
  int completions = 0;
  Engine::TweenHandle h = SceneNodeExtensions::FadeAlpha(scene, true, 1.0, true, [&] { ++completions; });
  world.Step(0.5);
  world.Tweens().Kill(h);
  world.RunFor(1.0);
  // Killing the tween freezes the alphas at the last value written; they neither jump to the end
  // nor return to the start.
  ExpectFactor(OutSineFactor(true, 0.5));
  EXPECT_EQ(completions, 0);

  SceneNodeExtensions::FadeAlpha(scene, true, 1.0, true, [&] { ++completions; });
  world.Step(0.25);
  // From here on the renderers and the panel are gone with their node, so only the completion
  // count can still be checked.
  world.DestroyImmediate(scene);
  world.RunFor(1.0);
  EXPECT_EQ(completions, 0);
}

TEST_F(SceneNodeFade, ObjectsDestroyedDuringAFadeAreSkipped) {
  int completions = 0;
  SceneNodeExtensions::FadeAlpha(scene, true, 1.0, false, [&] { ++completions; });
  world.Step(0.25);
  world.DestroyImmediate(panelNode);
  // The mesh and panel pointers are dead after this, so the end of the fade is checked on the text
  // alone. The completion must still run once, because the faded node itself is alive.
  world.DestroyImmediate(&mesh->GetNode());  // its own material goes with it
  world.Step(0.25);
  world.RunFor(0.5);
  EXPECT_EQ(completions, 1);
  EXPECT_NEAR(A(text, "_FaceColor"), 0.0f, 1e-6f);
}

// An allocator may give a new object the address of a freed one, so remembering alphas by address
// could hand a new material the values of a dead one. Each round replaces the mesh and fades it
// out, and the final fade-in must then bring back its own 0.4 and not the first mesh's 0.8.
TEST_F(SceneNodeFade, AMaterialMadeAfterAnotherDiedIsMeasuredAfresh) {
  SceneNodeExtensions::FadeAlpha(scene, true, 0.5, false);
  world.RunFor(0.5, 0.25);
  // New objects in place of faded ones: new identities, nothing remembered.
  for (int i = 0; i < 200; ++i) {
    world.DestroyImmediate(&mesh->GetNode());
    mesh = Attach("mesh", scene, MakeMaterial({{"_Color", {1, 1, 1, 0.4f}}}));
    SceneNodeExtensions::FadeAlpha(scene, true, 0.5, false);
    world.Step(0.5);
    ASSERT_NEAR(A(mesh, "_Color"), 0.0f, 1e-6f);
  }
  // Here the renderer stays and only its material is exchanged, so the remembered alpha has to
  // belong to the material: the result is 0.25 and not the earlier 0.6. The panel was never
  // replaced and still returns to its first 0.9.
  base->SetSharedMaterial(MakeMaterial({{"_BaseColor", {1, 1, 1, 0.25f}}}));
  Node* lateGroupNode = world.CreateNode("late panel", scene);
  auto* lateGroup = lateGroupNode->AddComponent<CanvasGroup>();
  lateGroup->SetAlpha(0.35f);
  SceneNodeExtensions::FadeAlpha(scene, false, 0.5, false);
  world.Step(0.5);
  EXPECT_NEAR(A(mesh, "_Color"), 0.4f, 1e-6f);
  EXPECT_NEAR(A(base, "_BaseColor"), 0.25f, 1e-6f);
  EXPECT_NEAR(lateGroup->Alpha(), 0.35f, 1e-6f);
  EXPECT_NEAR(panel->Alpha(), 0.9f, 1e-6f);
}

// The child's material has no colour that fades, so there is nothing to animate and the one-second
// duration does not apply. With the fallback flag the node is switched to match the direction of
// the fade; without it the node keeps its state. Unlike in a real fade, passing a completion does
// not prevent the switch.
TEST(SceneNodeFadeFallback, NothingToFadeOnlySwitchesTheNodeAndCompletesNextFrame) {
  const struct {
    bool fadeOut, deactivateAsFallback, startActive, activeAfter;
  } cases[] = {
      {true, true, true, false},
      {false, true, false, true},
      {true, false, true, true},
      {false, false, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.fadeOut) + std::to_string(k.deactivateAsFallback));
    World world;
    Node* n = world.CreateNode("empty");
    world.CreateNode("child", n)->AddComponent<Renderer>(MakeMaterial({{"_Tint", {1, 1, 1, 1}}}));
    n->SetActive(k.startActive);
    int completions = 0;
    Engine::TweenHandle h =
        SceneNodeExtensions::FadeAlpha(n, k.fadeOut, 1.0, k.deactivateAsFallback, [&] { ++completions; });
    EXPECT_FALSE(h.IsSet());
    EXPECT_EQ(n->ActiveSelf(), k.activeAfter);
    EXPECT_EQ(completions, 0) << "not within the call";
    world.Step(1.0 / 60);
    EXPECT_EQ(completions, 1);
    world.StepFrames(3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
  }
  EXPECT_FALSE(SceneNodeExtensions::FadeAlpha(nullptr).IsSet());
}

}  // namespace
}  // namespace Mirvel::Testing
