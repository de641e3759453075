// The Update and LateUpdate passes leave out components that have no
// callback of their own for that pass, without changing who else is called,
// in which order, or what enabling, disabling, adding and destroying do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Recorder.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Testing::Journal;
using Testing::Recorder;

constexpr double kDt = 1.0 / 60.0;

class Plain : public Component {};

class OnlyUpdate : public Component {
 public:
  OnlyUpdate(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}

 protected:
  void Update() override { journal_->push_back(name_ + ".Update"); }

 private:
  Journal* journal_;
  std::string name_;
};

class OnlyLateUpdate : public Component {
 public:
  OnlyLateUpdate(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}

 protected:
  void LateUpdate() override { journal_->push_back(name_ + ".LateUpdate"); }

 private:
  Journal* journal_;
  std::string name_;
};

// Inherits its parent class's Update without overriding it.
class InheritsUpdate : public OnlyUpdate {
 public:
  using OnlyUpdate::OnlyUpdate;
};

TEST(UpdatePasses, EachPassKeepsOnlyComponentsWithTheirOwnCallback) {
  struct Case {
    const char* kind;
    std::function<void(Node&, Journal&)> add;
    std::size_t inUpdatePass, inLatePass;
    Journal threeFrames;
  };
  const std::vector<Case> cases{
      {"no callbacks", [](Node& n, Journal&) { n.AddComponent<Plain>(); }, 0, 0, {}},
      {"Update only", [](Node& n, Journal& j) { n.AddComponent<OnlyUpdate>(&j, "c"); }, 1, 0,
       {"c.Update", "c.Update", "c.Update"}},
      {"LateUpdate only", [](Node& n, Journal& j) { n.AddComponent<OnlyLateUpdate>(&j, "c"); }, 0, 1,
       {"c.LateUpdate", "c.LateUpdate", "c.LateUpdate"}},
      {"Update inherited", [](Node& n, Journal& j) { n.AddComponent<InheritsUpdate>(&j, "c"); }, 1, 0,
       {"c.Update", "c.Update", "c.Update"}},
      {"both", [](Node& n, Journal& j) { n.AddComponent<Recorder>(&j, "c"); }, 1, 1,
       {"c.Update", "c.LateUpdate", "c.Update", "c.LateUpdate", "c.Update", "c.LateUpdate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Journal j;
    World world;
    c.add(*world.CreateNode("n"), j);
    EXPECT_EQ(world.PassComponentCount(false), 1u) << "a new component is in both passes until it has run";
    EXPECT_EQ(world.PassComponentCount(true), 1u);
    j.clear();
    world.StepFrames(3, kDt);
    std::erase_if(j, [](const std::string& line) { return line.find("Update") == std::string::npos; });
    EXPECT_EQ(j, c.threeFrames);
    EXPECT_EQ(world.PassComponentCount(false), c.inUpdatePass);
    EXPECT_EQ(world.PassComponentCount(true), c.inLatePass);
    EXPECT_EQ(world.LiveComponentCount(), 1u) << "leaving a pass is not leaving the world";
  }
}

TEST(UpdatePasses, ComponentLeavesOnlyOnceItHasStartedAndRun) {
  World world;
  Node* n = world.CreateNode("n");
  auto* plain = n->AddComponent<Plain>();
  plain->SetEnabled(false);
  world.StepFrames(2, kDt);
  EXPECT_EQ(world.PassComponentCount(false), 1u) << "a disabled component has not run its pass yet";
  n->SetActive(false);
  plain->SetEnabled(true);
  world.Step(kDt);
  EXPECT_EQ(world.PassComponentCount(false), 1u) << "nor one on an inactive node";
  n->SetActive(true);
  world.Step(kDt);
  EXPECT_TRUE(plain->IsStarted());
  EXPECT_EQ(world.PassComponentCount(false), 0u);
  EXPECT_EQ(world.PassComponentCount(true), 0u);
  plain->SetEnabled(false);
  plain->SetEnabled(true);
  world.Step(kDt);
  EXPECT_EQ(world.PassComponentCount(false), 0u) << "enabling again does not bring it back";
}

TEST(UpdatePasses, OthersKeepTheirOrderAsComponentsComeAndGo) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* first = world.CreateNode("first");
  first->AddComponent<Plain>();
  first->AddComponent<Recorder>(&j, "a");
  Node* second = world.CreateNode("second");
  second->AddComponent<OnlyLateUpdate>(&j, "late");
  second->AddComponent<Plain>();
  auto* b = second->AddComponent<Recorder>(&j, "b");
  first->AddComponent<Recorder>(&j, "c");
  const Journal everyFrame{"a.Update", "b.Update", "c.Update", "a.LateUpdate", "late.LateUpdate", "b.LateUpdate",
                           "c.LateUpdate"};
  world.Step(kDt);
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, everyFrame);
  // After the plain ones left: one added later goes last, a destroyed one is gone.
  world.CreateNode("third")->AddComponent<Recorder>(&j, "d");
  first->AddComponent<Plain>();
  world.Destroy(b);
  world.Step(kDt);
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"a.Update", "c.Update", "d.Update", "a.LateUpdate", "late.LateUpdate", "c.LateUpdate",
                        "d.LateUpdate"}));
}

TEST(UpdatePasses, ChangesDuringAPassActAsTheyAlwaysDid) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  auto* a = n->AddComponent<Recorder>(&j, "a");
  auto* doomed = n->AddComponent<Plain>();
  auto* b = n->AddComponent<Recorder>(&j, "b");
  auto* c = n->AddComponent<Recorder>(&j, "c");
  n->AddComponent<Plain>();
  auto* d = n->AddComponent<Recorder>(&j, "d");
  bool once = false;
  // In the first frame, while the plain ones are still in the pass: one is
  // destroyed now, later in the pass than this one; one is disabled before
  // its turn; and a new one comes, which starts next frame.
  a->onUpdate = [&](Recorder& self) {
    if (once) return;
    once = true;
    self.GetWorld().DestroyImmediate(doomed);
    c->SetEnabled(false);
    self.GetNode().AddComponent<Recorder>(&j, "new");
  };
  b->onUpdate = [&](Recorder&) { d->SetEnabled(false); };
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"a.Start", "b.Start", "c.Start", "d.Start", "a.Update", "c.OnDisable", "new.Awake",
                        "new.OnEnable", "b.Update", "d.OnDisable", "a.LateUpdate", "b.LateUpdate"}));
  b->onUpdate = nullptr;
  j.clear();
  c->SetEnabled(true);
  d->SetEnabled(true);
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"c.OnEnable", "d.OnEnable", "new.Start", "a.Update", "b.Update", "c.Update", "d.Update",
                        "new.Update", "a.LateUpdate", "b.LateUpdate", "c.LateUpdate", "d.LateUpdate",
                        "new.LateUpdate"}));
  EXPECT_EQ(world.PassComponentCount(false), 5u);
  EXPECT_EQ(world.LiveComponentCount(), 6u);
}

TEST(UpdatePasses, ComponentEnabledDuringAPassRunsInItIfItHasStarted) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  auto* a = n->AddComponent<Recorder>(&j, "a");
  auto* started = n->AddComponent<Recorder>(&j, "started");
  auto* fresh = n->AddComponent<Recorder>(&j, "fresh");
  fresh->SetEnabled(false);
  world.Step(kDt);
  started->SetEnabled(false);
  a->onUpdate = [&](Recorder&) {
    started->SetEnabled(true);
    fresh->SetEnabled(true);
  };
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"a.Update", "started.OnEnable", "fresh.OnEnable", "started.Update", "a.LateUpdate",
                        "started.LateUpdate"}))
      << "one that never started waits for its Start next frame";
}

TEST(UpdatePasses, ACloneUpdatesLikeItsOriginal) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* original = world.CreateNode("original");
  original->AddComponent<Plain>();
  original->AddComponent<Recorder>(&j, "r");
  world.Step(kDt);
  Node* copy = world.Instantiate(*original);
  ASSERT_NE(copy, nullptr);
  world.Step(kDt);
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"r.Update", "r.Update", "r.LateUpdate", "r.LateUpdate"}));
  EXPECT_EQ(world.PassComponentCount(false), 2u);
  EXPECT_EQ(world.LiveComponentCount(), 4u);
}

// Many components, so that the pass crosses the words of its runnable bits:
// changes made by one component to others further on, in the same word and
// in later ones, act in that same pass, and order survives compaction.
TEST(UpdatePasses, ChangesFurtherOnActInTheSamePassAcrossManyComponents) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  std::vector<Recorder*> r;
  for (int i = 0; i < 200; ++i) {
    r.push_back(n->AddComponent<Recorder>(&j, std::to_string(i)));
    if (i % 3 == 0) n->AddComponent<Plain>();  // leave the pass after a frame: holes
  }
  world.StepFrames(2, kDt);
  for (int i : {5, 63, 64, 130, 199}) r[i]->SetEnabled(false);
  r[0]->onUpdate = [&](Recorder&) {
    r[5]->SetEnabled(true);    // same word
    r[130]->SetEnabled(true);  // a later word
    r[199]->SetEnabled(true);  // the last one
    r[70]->SetEnabled(false);
    r[128]->SetEnabled(false);
  };
  for (Recorder* each : r) each->recordUpdates = false;
  auto switches = [&] {
    Journal out;
    for (const std::string& line : j)
      if (line.ends_with(".OnEnable") || line.ends_with(".OnDisable")) out.push_back(line);
    return out;
  };
  // Who ran: each one but the first writes its number when its Update runs.
  for (int i = 1; i < 200; ++i) r[i]->onUpdate = [&j, i](Recorder&) { j.push_back(std::to_string(i)); };
  j.clear();
  world.Step(kDt);
  Journal ran;
  for (const std::string& line : j)
    if (!line.ends_with(".OnEnable") && !line.ends_with(".OnDisable")) ran.push_back(line);
  Journal expected;
  for (int i = 1; i < 200; ++i)
    if (i != 63 && i != 64 && i != 70 && i != 128) expected.push_back(std::to_string(i));
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(switches(), (Journal{"5.OnEnable", "130.OnEnable", "199.OnEnable", "70.OnDisable", "128.OnDisable"}));

  // Destroy every other one, then check the survivors still run in order.
  r[0]->onUpdate = nullptr;
  for (int i = 1; i < 200; i += 2) world.Destroy(r[i]);
  world.Step(kDt);
  j.clear();
  world.Step(kDt);
  expected.clear();
  for (int i = 2; i < 200; i += 2)
    if (i != 64 && i != 70 && i != 128) expected.push_back(std::to_string(i));
  EXPECT_EQ(j, expected);
}

// More than 64 words of entries, most of them idle (a hidden screen): whole
// empty words are stepped over, yet one enabled in such a word by an earlier
// component runs in that same pass, and one disabled as the only runnable
// entry of its word does not, also after a compaction moved them.
TEST(UpdatePasses, EmptyWordsAreSkippedButAnEnableIntoOneActsInTheSamePass) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  std::vector<Recorder*> r;
  constexpr int kCount = 64 * 70;
  for (int i = 0; i < kCount; ++i) r.push_back(n->AddComponent<Recorder>(&j, std::to_string(i)));
  world.Step(kDt);
  const std::vector<int> kept = {0, 1, 64 * 3 + 5, 64 * 66 + 1, kCount - 1};
  for (int i = 0; i < kCount; ++i) {
    r[i]->recordUpdates = false;
    if (std::find(kept.begin(), kept.end(), i) == kept.end()) r[i]->SetEnabled(false);
  }
  for (int i : kept) r[i]->onUpdate = [&j, i](Recorder&) { j.push_back(std::to_string(i)); };
  r[0]->onUpdate = [&](Recorder&) {
    r[64 * 65 + 9]->SetEnabled(true);  // an empty word in the second summary word
    r[64 * 66 + 1]->SetEnabled(false);  // the only runnable one of its word
  };
  r[64 * 65 + 9]->onUpdate = [&j](Recorder&) { j.push_back("woken"); };
  auto ran = [&] {
    Journal out;
    for (const std::string& line : j)
      if (!line.ends_with(".OnEnable") && !line.ends_with(".OnDisable")) out.push_back(line);
    return out;
  };
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(ran(), (Journal{"1", std::to_string(64 * 3 + 5), "woken", std::to_string(kCount - 1)}));

  // Destroying the idle ones and compacting keeps the passes' bits in step.
  r[0]->onUpdate = nullptr;
  for (int i = 2; i < kCount - 1; ++i)
    if (i != 64 * 3 + 5 && i != 64 * 65 + 9 && i != 64 * 66 + 1) world.Destroy(r[i]);
  world.Step(kDt);
  r[64 * 66 + 1]->SetEnabled(true);
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(ran(), (Journal{"1", std::to_string(64 * 3 + 5), "woken", std::to_string(64 * 66 + 1),
                            std::to_string(kCount - 1)}));
}

// One enabled again by a component after it in the pass has had its turn:
// it waits for the next pass, whose bits are read anew.
TEST(UpdatePasses, ComponentEnabledBehindThePassWaitsForTheNextOne) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* n = world.CreateNode("n");
  n->AddComponent<Recorder>(&j, "a");
  auto* behind = n->AddComponent<Recorder>(&j, "behind");
  auto* c = n->AddComponent<Recorder>(&j, "c");
  world.Step(kDt);
  behind->SetEnabled(false);
  c->onUpdate = [&](Recorder&) { behind->SetEnabled(true); };
  j.clear();
  world.Step(kDt);
  EXPECT_EQ(j, (Journal{"a.Update", "c.Update", "behind.OnEnable", "a.LateUpdate", "behind.LateUpdate",
                        "c.LateUpdate"}));
}

// A frame stepped from inside an Update: back in the outer call, the
// component is still in its callback, so destroying it at once is deferred.
TEST(UpdatePasses, AFrameSteppedFromAnUpdateStillGuardsTheOuterCall) {
  Journal j;  // outlives the world, whose teardown still records
  World world;
  Node* outerNode = world.CreateNode("outer");
  auto* outer = outerNode->AddComponent<Recorder>(&j, "outer");
  world.CreateNode("inner")->AddComponent<Recorder>(&j, "inner");
  world.Step(kDt);
  bool nested = false;
  outer->recordUpdates = false;
  outer->onUpdate = [&](Recorder& self) {
    if (nested) return;
    nested = true;
    self.GetWorld().Step(kDt);
    self.GetWorld().DestroyImmediate(&self.GetNode());
    j.push_back(self.GetNode().Name() + " back");
  };
  WeakPtr<Node> weak = outerNode->Weak();
  j.clear();
  world.Step(kDt);
  EXPECT_TRUE(world.GetLog().Contains("using Destroy"));
  EXPECT_NE(std::find(j.begin(), j.end(), "outer back"), j.end());
  EXPECT_FALSE(weak) << "destroyed at the end of the outer frame";
  EXPECT_EQ(std::count(j.begin(), j.end(), "inner.Update"), 2) << "the inner frame ran its own pass";
}

}  // namespace
}  // namespace Mirvel::Engine
