/*
 * Loads tiny counting scenes in a bare engine world and checks which scenes end up loaded, which
 * one is active, and what becomes of the view blocker and the nodes listed for switching off. Each
 * test or case builds its own Loads, starts a load through the shared SceneLoadingHelpers or a
 * SceneLoader component, and then steps the world by hand so that pending loads and fades can
 * advance. A SceneLoader's async load fades the blocker in first and then passes the work to the
 * helpers, which load the scene and clear the blocker. That hand-over needs both AppStatus and the
 * helpers to exist, so tests create them before the load starts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/SceneLoader.h"
#include "app/SceneLoadingHelpers.h"
#include "engine/CanvasGroup.h"
#include "engine/World.h"
#include "frame/AppStatus.h"

namespace Mirvel::App {
namespace {

using Engine::Node;
using Engine::WeakPtr;
using General::AppStatus;

// A bare world with three small scenes "A", "B" and "C" that count their builds.
struct Loads {
  // The registered builders capture this, so a Loads must stay where it was constructed.
  Loads() : scope(world) {
    for (std::string name : {"A", "B", "C"})
      world.SceneBuilders().Register(name, [this, name](Engine::World& w, Engine::Scene&) {
        // Counted before the hook runs, so onBuild already sees the current build in builds.
        ++builds[name];
        if (onBuild) onBuild(name);
        w.CreateNode(name + " root");
      });
  }
  // Loaded scenes in load order, without the one that survives every load.
  std::vector<std::string> Loaded() {
    // The persistent scene is told apart by address, not by name. Tests compare the whole vector,
    // so load order matters as well as content.
    std::vector<std::string> names;
    for (Engine::Scene* s : world.LoadedScenes())
      if (s != &world.PersistentScene()) names.push_back(s->Name());
    return names;
  }
  // An empty string stands for no active scene, so a comparison with a scene name just fails.
  std::string Active() const { return world.ActiveScene() ? world.ActiveScene()->Name() : std::string(); }
  // An inactive node, with a canvas group of the given alpha when alpha >= 0.
  Node* Blocker(const std::string& name, float alpha = 1.0f, bool keep = false) {
    // A negative alpha gives a plain node with nothing to fade. With keep, the node outlives a
    // replacing load, which would otherwise take it away with its scene.
    Node* n = world.CreateNode(name);
    if (alpha >= 0) n->AddComponent<Engine::CanvasGroup>()->SetAlpha(alpha);
    n->SetActive(false);
    if (keep) world.KeepAcrossLoads(n);
    return n;
  }
  // Only for nodes that have a canvas group, so not for a Blocker made with a negative alpha.
  static float Alpha(Node* n) { return n->GetComponent<Engine::CanvasGroup>()->Alpha(); }
  // Steps frames until pred holds; the time it took, or -1.
  double StepUntil(const std::function<bool()>& pred, double limit = 5.0) {
    // Measures the world's clock, not real time. The predicate is tested after each step and never
    // before the first one, so even a condition that already holds costs one frame. Success is
    // never negative, which is why callers assert a result of at least 0.
    const double start = world.GetClock().Time();
    while (world.GetClock().Time() - start < limit) {
      world.Step(1.0 / 60);
      if (pred()) return world.GetClock().Time() - start;
    }
    return -1;
  }
  // The loader's fields are filled in after the component is added, and a null blocker leaves
  // viewBlocker unset. Additive is the default, but LoadScene replaces the loaded scenes
  // regardless.
  SceneLoader* Loader(const std::string& scene, Node* blocker, std::vector<WeakPtr<Node>> list = {},
                      bool additive = true) {
    auto* loader = world.CreateNode("loader")->AddComponent<SceneLoader>();
    loader->sceneName = scene;
    if (blocker) loader->viewBlocker = blocker->Weak();
    loader->deactivateOnLoad = std::move(list);
    loader->loadAdditive = additive;
    return loader;
  }
  static SceneLoadingHelpers* Helpers() { return SceneLoadingHelpers::Instance(); }
  // Called for the side effect: asking for each instance creates it, and the async loader hands
  // over only when both exist.
  static void AppFrame() {
    AppStatus::Instance();
    SceneLoadingHelpers::Instance();
  }

  // Must stay above scope, which is constructed from it and has to be destroyed before it.
  Engine::World world;
  Engine::World::Scope scope;
  std::map<std::string, int> builds;
  std::function<void(const std::string&)> onBuild;
};

// A is requested again while B is loaded beside it. The replacing cases are the strict ones: if
// they went ahead, B would disappear from the list.
TEST(SceneLoading, LoadingASceneThatIsLoadedAlreadyDoesNothingThroughAnyLoader) {
  struct Case {
    const char* name;
    std::function<void(Loads&, Node* blocker, Node* listed)> load;
  };
  const Case cases[] = {
      {"helpers, additive",
       [](Loads&, Node* b, Node* l) { Loads::Helpers()->LoadSceneAsync("A", b, {l->Weak()}, true); }},
      {"helpers, replacing",
       [](Loads&, Node* b, Node* l) { Loads::Helpers()->LoadSceneAsync("A", b, {l->Weak()}, false); }},
      {"loader, async", [](Loads& t, Node* b, Node* l) { t.Loader("A", b, {l->Weak()})->LoadSceneAsync(); }},
      {"loader, at once", [](Loads& t, Node* b, Node* l) { t.Loader("A", b, {l->Weak()})->LoadScene(); }},
  };
  for (const Case& c : cases) {
    Loads t;
    t.world.LoadScene("A", Engine::LoadSceneMode::Single);
    t.world.LoadScene("B", Engine::LoadSceneMode::Additive);
    Loads::AppFrame();
    // Starts at alpha 0, so a fade-in would show in the alpha as well as in the active flag.
    Node* blocker = t.Blocker("blocker", 0.0f);
    Node* listed = t.world.CreateNode("listed");
    c.load(t, blocker, listed);
    t.world.RunFor(2.0);
    EXPECT_FALSE(blocker->ActiveSelf()) << c.name << ": no blocker is shown";
    EXPECT_EQ(Loads::Alpha(blocker), 0.0f) << c.name;
    EXPECT_TRUE(listed->ActiveSelf()) << c.name;
    // The one build is the setup's own load; a reload would make it 2.
    EXPECT_EQ(t.builds["A"], 1) << c.name;
    EXPECT_EQ(t.Loaded(), (std::vector<std::string>{"A", "B"})) << c.name << ": nothing replaced";
    EXPECT_EQ(t.Active(), "A") << c.name;
  }
}

TEST(SceneLoading, ReplacingLoadLeavesOnlyTheTargetLoadedAndActive) {
  Loads t;
  t.world.LoadScene("A", Engine::LoadSceneMode::Single);
  t.world.LoadScene("B", Engine::LoadSceneMode::Additive);
  // Kept across loads so the test can still see them after A and B are gone.
  Node* blocker = t.Blocker("blocker", 1.0f, true);
  // Blocker is reused here for a plain kept node. It comes back inactive, so it is switched on to
  // make a later switch-off visible.
  Node* listed = t.Blocker("listed", -1, true);
  listed->SetActive(true);
  bool othersStillLoadedWhenBuilt = false;
  // Runs inside C's builder, the one moment that shows whether A and B are still loaded while the
  // target is being built.
  t.onBuild = [&](const std::string& name) {
    if (name == "C") othersStillLoadedWhenBuilt = t.world.GetSceneByName("A") && t.world.GetSceneByName("B");
  };
  Loads::Helpers()->LoadSceneAsync("C", blocker, {listed->Weak()}, false);
  EXPECT_TRUE(blocker->ActiveSelf()) << "the view is covered while loading";
  ASSERT_GE(t.StepUntil([&] { return t.Active() == "C"; }), 0) << "the target never became active";
  // Becoming active is not the end of the load; the extra second lets the old scenes unload and
  // would expose a second build.
  t.world.RunFor(1.0);
  EXPECT_EQ(t.Loaded(), std::vector<std::string>{"C"});
  EXPECT_EQ(t.Active(), "C");
  EXPECT_EQ(t.builds["C"], 1);
  EXPECT_TRUE(othersStillLoadedWhenBuilt) << "the old scenes go only once the target is built";
  EXPECT_EQ(t.world.GetLog().Count(Engine::LogLevel::Error), 0u)
      << (t.world.GetLog().Lines().empty() ? "" : t.world.GetLog().Lines().front().text);
  // A replacing load leaves the blocker and list to the scenes it unloads.
  EXPECT_TRUE(blocker->ActiveSelf());
  EXPECT_TRUE(listed->ActiveSelf());
}

TEST(SceneLoading, AdditiveLoadActivatesTheTargetThenClearsTheBlockerAndTheList) {
  struct Case {
    const char* name;
    float blockerAlpha;  // < 0: a blocker without a canvas group
    bool withBlocker;
  };
  const Case cases[] = {
      {"faded blocker", 1.0f, true},
      {"blocker without canvas group", -1.0f, true},
      {"no blocker", 0.0f, false},
  };
  for (const Case& c : cases) {
    Loads t;
    t.world.LoadScene("A", Engine::LoadSceneMode::Single);
    Node* blocker = c.withBlocker ? t.Blocker("blocker", c.blockerAlpha) : nullptr;
    Node* hud = t.world.CreateNode("hud");
    Node* hint = t.world.CreateNode("hint");
    Loads::Helpers()->LoadSceneAsync("B", blocker, {hud->Weak(), hint->Weak()}, true);
    if (blocker) EXPECT_TRUE(blocker->ActiveSelf()) << c.name;
    EXPECT_TRUE(hud->ActiveSelf()) << c.name << ": nothing is switched off before the scene is there";
    // No frame runs between this and the checks on hud and hint, so the list must be cleared by
    // the same step that makes B active.
    ASSERT_GE(t.StepUntil([&] { return t.Active() == "B"; }), 0) << c.name;
    EXPECT_EQ(t.Loaded(), (std::vector<std::string>{"A", "B"})) << c.name;
    EXPECT_FALSE(hud->ActiveSelf()) << c.name;
    EXPECT_FALSE(hint->ActiveSelf()) << c.name;
    if (!blocker) continue;
    if (c.blockerAlpha < 0) {
      EXPECT_FALSE(blocker->ActiveSelf()) << c.name << ": switched off at once";
      continue;
    }
    EXPECT_TRUE(blocker->ActiveSelf()) << c.name << ": fading";
    // The two runs bracket the fade: at 0.125 s alpha must lie strictly between 0 and 1, and by
    // 0.275 s it must be 0 with the node off. Changing the fade time beyond these bounds breaks
    // the test.
    t.world.RunFor(0.125);
    EXPECT_TRUE(blocker->ActiveSelf()) << c.name;
    EXPECT_GT(Loads::Alpha(blocker), 0.0f) << c.name;
    EXPECT_LT(Loads::Alpha(blocker), 1.0f) << c.name;
    t.world.RunFor(0.15);
    EXPECT_EQ(Loads::Alpha(blocker), 0.0f) << c.name;
    EXPECT_FALSE(blocker->ActiveSelf()) << c.name << ": switched off when the fade ends";
  }
}

TEST(SceneLoading, EachLoadKeepsItsOwnBlockerAndListWhenASecondOneStartsMeanwhile) {
  Loads t;
  t.world.LoadScene("A", Engine::LoadSceneMode::Single);
  Node* blockerB = t.Blocker("blocker B");
  Node* blockerC = t.Blocker("blocker C");
  Node* listedB = t.world.CreateNode("listed B");
  Node* listedC = t.world.CreateNode("listed C");
  Loads::Helpers()->LoadSceneAsync("B", blockerB, {listedB->Weak()}, true);
  // One frame puts the first load under way before the second overwrites the helpers' shared
  // fields. A load that read its blocker or list back from those fields would leave blocker B
  // showing.
  t.world.Step(1.0 / 60);
  Loads::Helpers()->LoadSceneAsync("C", blockerC, {listedC->Weak()}, true);
  EXPECT_TRUE(blockerB->ActiveSelf());
  EXPECT_TRUE(blockerC->ActiveSelf());
  EXPECT_EQ(Loads::Helpers()->sceneToBeLoaded, "C") << "the fields show the load started last";
  EXPECT_EQ(Loads::Helpers()->viewBlocker.Get(), blockerC);
  t.world.RunFor(2.0);
  EXPECT_EQ(t.Loaded(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(blockerB->ActiveSelf());
  EXPECT_FALSE(blockerC->ActiveSelf());
  EXPECT_FALSE(listedB->ActiveSelf());
  EXPECT_FALSE(listedC->ActiveSelf());
}

TEST(SceneLoading, LoadOfAnUnknownSceneLeavesTheLoadedScenesAlone) {
  Loads t;
  t.world.LoadScene("A", Engine::LoadSceneMode::Single);
  Node* listed = t.world.CreateNode("listed");
  // Asks for a replacing load on purpose, since that is the mode that could unload A without
  // having anything to put in its place.
  Loads::Helpers()->LoadSceneAsync("Nowhere", nullptr, {listed->Weak()}, false);
  t.world.RunFor(1.0);
  EXPECT_EQ(t.Loaded(), std::vector<std::string>{"A"});
  EXPECT_EQ(t.Active(), "A");
  EXPECT_TRUE(listed->ActiveSelf());
  EXPECT_TRUE(t.world.GetLog().Contains("Nowhere"));
}

TEST(SceneLoader, HandsOverOnlyOnceTheAppFrameExistsAndTheBlockerHasFadedIn) {
  struct Case {
    bool appStatus, helpers;
  };
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    const std::string name = std::string("status ") + (c.appStatus ? "yes" : "no") + ", helpers " +
                             (c.helpers ? "yes" : "no");
    Loads t;
    t.world.LoadScene("A", Engine::LoadSceneMode::Single);
    if (c.appStatus) AppStatus::Instance();
    if (c.helpers) SceneLoadingHelpers::Instance();
    Node* blocker = t.Blocker("blocker", 0.0f);
    Node* listed = t.world.CreateNode("listed");
    SceneLoader* loader = t.Loader("B", blocker, {listed->Weak()}, true);
    loader->LoadSceneAsync();
    EXPECT_TRUE(blocker->ActiveSelf()) << name;
    t.world.RunFor(0.15);
    EXPECT_GT(Loads::Alpha(blocker), 0.0f) << name << ": fading in";
    EXPECT_LT(Loads::Alpha(blocker), 1.0f) << name;
    // The guard matters: Helpers() creates the instance when there is none, which would spoil the
    // isInstantiated check below.
    if (c.helpers) EXPECT_EQ(Loads::Helpers()->sceneToBeLoaded, "") << name << ": not before the fade ends";
    // Long enough for the rest of the fade-in, the load and the fade-out together.
    t.world.RunFor(2.0);
    const bool loads = c.appStatus && c.helpers;
    EXPECT_EQ(t.world.GetSceneByName("B") != nullptr, loads) << name;
    EXPECT_EQ(SceneLoadingHelpers::isInstantiated(), c.helpers) << name << ": the loader creates no helpers";
    EXPECT_EQ(AppStatus::isInstantiated(), c.appStatus) << name;
    if (loads) {
      EXPECT_FALSE(blocker->ActiveSelf()) << name << ": the helpers fade it out after the load";
      EXPECT_FALSE(listed->ActiveSelf()) << name;
    } else {
      EXPECT_TRUE(blocker->ActiveSelf()) << name << ": nothing more happens";
      EXPECT_EQ(Loads::Alpha(blocker), 1.0f) << name;
      EXPECT_TRUE(listed->ActiveSelf()) << name;
    }
  }
}

TEST(SceneLoader, WithoutABlockerOrItsCanvasGroupHandsOverAtOnce) {
  for (bool withBlocker : {false, true}) {
    Loads t;
    t.world.LoadScene("A", Engine::LoadSceneMode::Single);
    Loads::AppFrame();
    Node* blocker = withBlocker ? t.Blocker("blocker", -1) : nullptr;
    t.Loader("B", blocker, {}, false)->LoadSceneAsync();
    // Checked before any step, so the hand-over must happen inside the LoadSceneAsync call itself.
    EXPECT_EQ(Loads::Helpers()->sceneToBeLoaded, "B") << withBlocker;
    if (blocker) EXPECT_TRUE(blocker->ActiveSelf());
    ASSERT_GE(t.StepUntil([&] { return t.Active() == "B"; }), 0) << withBlocker;
    t.world.RunFor(0.5);
    EXPECT_EQ(t.Loaded(), std::vector<std::string>{"B"}) << withBlocker << ": the loader's additive flag is passed on";
  }
}

TEST(SceneLoader, FiresWhenEnabledOnlyWithFireOnEnable) {
  for (bool fire : {false, true}) {
    Loads t;
    Loads::AppFrame();
    t.world.SceneBuilders().Register("Menu", [fire](Engine::World& w, Engine::Scene&) {
      // The fields are set after the component is added, so the test relies on the enable step
      // seeing the values the builder leaves behind.
      auto* loader = w.CreateNode("loader")->AddComponent<SceneLoader>();
      loader->sceneName = "B";
      loader->loadAdditive = true;
      loader->fireOnEnable = fire;
    });
    t.world.LoadScene("Menu", Engine::LoadSceneMode::Single);
    t.world.RunFor(1.0);
    EXPECT_EQ(t.world.GetSceneByName("B") != nullptr, fire) << fire;
    // Enabling again once the scene is there loads nothing a second time.
    Node* node = t.world.FindNode("loader");
    ASSERT_NE(node, nullptr);
    // Switching off and on enables the loader again. With fire set, the count must stay at the 1
    // from the first load.
    node->SetActive(false);
    node->SetActive(true);
    t.world.RunFor(1.0);
    EXPECT_EQ(t.builds["B"], fire ? 1 : 0) << fire;
  }
}

TEST(SceneLoader, LoadSceneReplacesEveryLoadedSceneAtOnce) {
  Loads t;
  t.world.LoadScene("A", Engine::LoadSceneMode::Single);
  t.world.LoadScene("B", Engine::LoadSceneMode::Additive);
  Node* blocker = t.Blocker("blocker", 1.0f, true);
  blocker->SetActive(true);
  // The loader lives in a scene it replaces, as when a button of that scene calls it.
  SceneLoader* loader = t.Loader("C", blocker);
  // Makes sure the loader really sits in a scene about to go. After LoadScene the pointer must not
  // be used, because its node went with A.
  ASSERT_EQ(loader->GetNode().GetScene(), t.world.GetSceneByName("A"));
  loader->LoadScene();
  // No step has run yet, so the replacement and the blocker's switch-off must both be complete
  // when LoadScene returns. The later half second would reveal a delayed second build.
  EXPECT_EQ(t.Loaded(), std::vector<std::string>{"C"});
  EXPECT_EQ(t.Active(), "C");
  EXPECT_FALSE(blocker->ActiveSelf());
  t.world.RunFor(0.5);
  EXPECT_EQ(t.builds["C"], 1);
}

}  // namespace
}  // namespace Mirvel::App
