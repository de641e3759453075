/*
 * Checks SceneNodeUtilities: fading canvas groups and UI elements, switching their interactivity
 * or visibility, looking up nodes across loaded scenes, and waiting for layout. The calls take no
 * World, so each test that needs one keeps it alive around them and steps it to move fades and
 * routines forward. Callback counters show whether a change is finished within the call, after a
 * certain number of steps, or dropped because its target was destroyed. The scene tests share a
 * fixture with two loaded scenes and one node kept apart from them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Tween.h"
#include "engine/UISystem.h"
#include "engine/VisualElement.h"
#include "engine/World.h"
#include "frame/SceneNodeUtilities.h"

namespace Mirvel::Testing {
namespace {

using Engine::CanvasGroup;
using Engine::DisplayStyle;
using Engine::Node;
using Engine::VisualElement;
using Engine::Visibility;
using Engine::World;
using Helpers::SceneNodeUtilities;

// Five of these steps make up the 0.25 seconds used for fades here, so a fade should still be
// running after four steps and finish with the fifth.
constexpr double kDt = 0.05;

// A fade does not continue from the current alpha but jumps to the opposite end first: a group at
// 0.4 goes to 1 before hiding and to 0 before showing. If the alpha already equals the target,
// there is no tween and the callback runs inside the call.
TEST(SceneNodeUtilities, FadeCanvasAlphaJumpsToItsStartAndSkipsGroupsAlreadyThere) {
  const struct {
    float start;
    bool show;
    bool tweens;
    float rightAfter;  // alpha as the call returns
    float end;
  } cases[] = {
      {1.0f, true, false, 1.0f, 1.0f},  {0.0f, false, false, 0.0f, 0.0f}, {0.4f, false, true, 1.0f, 0.0f},
      {0.4f, true, true, 0.0f, 1.0f},   {0.0f, true, true, 0.0f, 1.0f},   {1.0f, false, true, 1.0f, 0.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + (k.show ? " show" : " hide"));
    World world;
    auto* g = world.CreateNode("panel")->AddComponent<CanvasGroup>();
    g->SetAlpha(k.start);
    int calls = 0;
    Engine::TweenHandle h = SceneNodeUtilities::FadeCanvasAlpha(g, k.show, 0.25, [&] { ++calls; });
    EXPECT_EQ(h.IsSet(), k.tweens);
    EXPECT_EQ(g->Alpha(), k.rightAfter);
    EXPECT_EQ(calls, k.tweens ? 0 : 1);
    // Goes to 0.2 of the 0.25 seconds, so a running fade must be strictly between its ends. The
    // step after it completes the time, and the end value is compared exactly.
    world.Step(0.2);
    if (k.tweens) {
      EXPECT_GT(g->Alpha(), 0.0f);
      EXPECT_LT(g->Alpha(), 1.0f);
      EXPECT_EQ(calls, 0);
    }
    world.Step(kDt);
    EXPECT_EQ(g->Alpha(), k.end);
    EXPECT_EQ(calls, 1);
  }
  int calls = 0;
  EXPECT_FALSE(SceneNodeUtilities::FadeCanvasAlpha(nullptr, true, 0.25, [&] { ++calls; }).IsSet());
  EXPECT_EQ(calls, 1) << "nothing to fade is done at once";
}

// Interactable and BlocksRaycasts change together when the fade ends, not when it starts. A group
// that needs no fade still gets its flags switched, so the first row becomes interactable at once
// although its alpha is already 1.
TEST(SceneNodeUtilities, VisibleGroupKeepsItsOldInteractivityUntilTheFadeEnds) {
  const struct {
    float start;
    bool enable;
    bool oldInteractive;
    int framesToSwitch;  // 0: at once
  } cases[] = {
      {1.0f, true, false, 0},   // already visible: at once, and still made interactable
      {0.4f, false, true, 5},   // hidden at 0.4: jumps to 1, clickable until the end
      {0.0f, true, false, 5},
      {0.0f, false, true, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + (k.enable ? " enable" : " disable"));
    World world;
    auto* g = world.CreateNode("panel")->AddComponent<CanvasGroup>();
    g->SetAlpha(k.start);
    g->SetInteractable(k.oldInteractive);
    g->SetBlocksRaycasts(k.oldInteractive);
    int calls = 0;
    SceneNodeUtilities::SetCanvasGroupVisibleInteractable(g, k.enable, true, [&] {
      ++calls;
      EXPECT_EQ(g->Interactable(), k.enable) << "switched before the callback";
    });
    int frames = 0;
    // Checks before each step that the old flags still hold, and counts the steps until the
    // callback arrives. The limit of 20 ends the loop if it never does. For groups that switch at
    // once the body is not entered, which gives 0 frames.
    while (calls == 0 && frames < 20) {
      EXPECT_EQ(g->Interactable(), k.oldInteractive);
      EXPECT_EQ(g->BlocksRaycasts(), k.oldInteractive);
      world.Step(kDt);
      ++frames;
    }
    EXPECT_EQ(frames, k.framesToSwitch);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g->Interactable(), k.enable);
    EXPECT_EQ(g->BlocksRaycasts(), k.enable);
    EXPECT_EQ(g->Alpha(), k.enable ? 1.0f : 0.0f);
    world.RunFor(1.0);
    EXPECT_EQ(calls, 1);
  }
}

TEST(SceneNodeUtilities, UnfadedGroupSwitchesAtOnce) {
  World world;
  auto* g = world.CreateNode("panel")->AddComponent<CanvasGroup>();
  g->SetAlpha(0.5f);
  int calls = 0;
  SceneNodeUtilities::SetCanvasGroupVisibleInteractable(g, false, false, [&] { ++calls; });
  EXPECT_EQ(g->Alpha(), 0.0f);
  EXPECT_FALSE(g->Interactable());
  EXPECT_FALSE(g->BlocksRaycasts());
  EXPECT_EQ(calls, 1);
  // Uses the default arguments, which show the group and make it interactable without a fade: the
  // alpha is 1 with no step in between.
  SceneNodeUtilities::SetCanvasGroupVisibleInteractable(g);
  EXPECT_EQ(g->Alpha(), 1.0f);
  EXPECT_TRUE(g->Interactable());
}

TEST(SceneNodeUtilities, AGroupDestroyedDuringItsFadeEndsTheFadeSilently) {
  World world;
  Node* n = world.CreateNode("panel");
  auto* g = n->AddComponent<CanvasGroup>();
  int calls = 0;
  SceneNodeUtilities::SetCanvasGroupVisibleInteractable(g, false, true, [&] { ++calls; });
  world.Step(kDt);
  // The group goes with its node, so the pointer g must not be read after this. The callback count
  // and the number of active tweens are what remains to check.
  world.DestroyImmediate(n);
  world.RunFor(1.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
}

// The decision whether to fade uses the opacity resulting from the element and its parents, while
// the fade itself writes only the element's own value. With the root at 0.5, e does not count as
// fully shown although its own opacity is untouched, so showing it runs a full fade from 0 to 1.
TEST(SceneNodeUtilities, ElementFadeFollowsTheResolvedOpacity) {
  World world;
  VisualElement root;
  VisualElement* e = root.Add(std::make_unique<VisualElement>("e"));
  int calls = 0;
  auto count = [&] { ++calls; };

  root.style.opacity = 0.5f;  // e resolves to 0.5: showing still fades its own opacity up
  EXPECT_TRUE(SceneNodeUtilities::FadeVisualElementOpacity(e, true, 0.25, count).IsSet());
  EXPECT_EQ(e->style.opacity, 0.0f);
  world.RunFor(0.25, kDt);
  EXPECT_EQ(e->style.opacity, 1.0f);
  EXPECT_EQ(calls, 1);

  // Hiding e now needs no fade, because its parent already makes it invisible. Its own opacity
  // stays at 1, so it would appear again if the root were shown.
  root.style.opacity = 0.0f;  // resolves to 0: hiding has nothing to do
  EXPECT_FALSE(SceneNodeUtilities::FadeVisualElementOpacity(e, false, 0.25, count).IsSet());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(e->style.opacity, 1.0f) << "untouched";
}

TEST(SceneNodeUtilities, ElementVisibilityAndDisplayChangeOnlyWhenTheFadeEnds) {
  World world;
  VisualElement e;
  // Without a fade, visibility, opacity and display are all set within the call. This also gives
  // the fade-in below a fully hidden element to start from.
  SceneNodeUtilities::SetVisualElementVisible(&e, false);
  EXPECT_FALSE(e.Visible());
  EXPECT_EQ(e.style.visibility, Visibility::Hidden);
  EXPECT_EQ(e.style.opacity, 0.0f);
  EXPECT_EQ(e.style.display, DisplayStyle::None);

  int calls = 0;
  SceneNodeUtilities::SetVisualElementVisible(&e, true, true, [&] { ++calls; });
  // Four of the five steps: the opacity is already rising while display and visibility still have
  // their hidden values. The single step that follows ends the fade and switches both.
  world.RunFor(0.2, kDt);
  EXPECT_GT(e.style.opacity, 0.0f);
  EXPECT_EQ(e.style.display, DisplayStyle::None) << "stays out of the layout while fading in";
  EXPECT_FALSE(e.Visible());
  EXPECT_EQ(calls, 0);
  world.Step(kDt);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(e.Visible());
  EXPECT_EQ(e.style.visibility, Visibility::Visible);
  EXPECT_EQ(e.style.opacity, 1.0f);
  EXPECT_EQ(e.style.display, DisplayStyle::Flex);

  SceneNodeUtilities::SetVisualElementVisible(&e, false, true, [&] { ++calls; });
  world.RunFor(0.25, kDt);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(e.style.display, DisplayStyle::None);
  EXPECT_EQ(e.style.opacity, 0.0f);
}

TEST(SceneNodeUtilities, AnElementDestroyedDuringItsFadeIsNotTouched) {
  World world;
  VisualElement root;
  VisualElement* e = root.Add(std::make_unique<VisualElement>("e"));
  int calls = 0;
  SceneNodeUtilities::SetVisualElementVisible(e, false, true, [&] { ++calls; });
  world.Step(kDt);
  // Remove hands ownership back to the caller, and reset destroys the element right there in the
  // middle of its fade. From then on e is dangling, so the test looks only at the callback count.
  root.Remove(e).reset();
  world.RunFor(1.0);
  EXPECT_EQ(calls, 0);
}

TEST(SceneNodeUtilities, SetButtonInteractableTouchesOnlyAButton) {
  World world;
  Node* withButton = world.CreateNode("button");
  auto* b = withButton->AddComponent<Engine::Button>();
  SceneNodeUtilities::SetButtonInteractable(withButton, false);
  EXPECT_FALSE(b->Interactable());
  SceneNodeUtilities::SetButtonInteractable(withButton);
  EXPECT_TRUE(b->Interactable());
  // A node without a button and a null node are both accepted and do nothing; these calls pass
  // simply by returning.
  SceneNodeUtilities::SetButtonInteractable(world.CreateNode("plain"), false);
  SceneNodeUtilities::SetButtonInteractable(nullptr, false);
}

class SceneNodeScenes : public ::testing::Test {
 protected:
  // Loads Map on top of Menu, so both stay open and Menu remains the active scene, where nodes
  // created later go. "Panel" exists in both scenes, as a root in Menu and below "overlay" in Map,
  // so a search in the wrong scene shows up by its parent.
  SceneNodeScenes() {
    world.SceneBuilders().Register("Menu", [](World& w, Engine::Scene&) {
      w.CreateNode("menu root");
      Node* panel = w.CreateNode("Panel");
      w.CreateNode("Close", panel);
      w.CreateNode("Hidden")->SetActive(false);
    });
    world.SceneBuilders().Register("Map", [](World& w, Engine::Scene&) {
      w.CreateNode("map root");
      w.CreateNode("Panel", w.CreateNode("overlay"));
    });
    world.LoadScene("Menu");
    world.LoadScene("Map", Engine::LoadSceneMode::Additive);
    world.KeepAcrossLoads(world.CreateNode("kept"));
  }
  std::vector<std::string> RootNames() {
    std::vector<std::string> out;
    for (Node* n : SceneNodeUtilities::GetAllRootNodes()) out.push_back(n->Name());
    return out;
  }
  World world;
};

// The sequence is created before "late", yet "late" is included, because the roots are collected
// only when the loop begins. It appears after Menu's own roots and before those of Map, which
// shows that one scene is finished before the next. The inactive "Hidden" is listed too, and the
// kept node comes last.
TEST_F(SceneNodeScenes, GetAllRootNodesGoesSceneBySceneLazily) {
  Helpers::NodeSequence roots = SceneNodeUtilities::GetAllRootNodes();
  world.CreateNode("late");  // into the active scene, before the first step
  std::vector<std::string> names;
  for (Node* n : roots) names.push_back(n->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"menu root", "Panel", "Hidden", "late", "map root", "overlay", "kept"}));
}

TEST_F(SceneNodeScenes, FindInLoadedSceneLooksOnlyInTheNamedScene) {
  const struct {
    std::string node, scene;
    SceneNodeUtilities::NamePredicate pred;
    std::string expectedParent;  // "" for none, "-" for a root
  } cases[] = {
      {"Panel", "Map", {}, "overlay"},
      {"Panel", "Menu", {}, "-"},
      {"Close", "Menu", {}, "Panel"},
      {"Close", "Map", {}, ""},
      {"Hidden", "Menu", {}, ""},  // active nodes only
      {"Panel", "Nowhere", {}, ""},
      {"", "Map", [](const std::string& s) { return s.starts_with("over"); }, "-"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.node + " in " + k.scene);
    Node* found = SceneNodeUtilities::FindInLoadedScene(k.node, k.scene, k.pred);
    // An empty expected parent means that nothing may be found, which is different from "-" for a
    // root. The loop moves on here because the checks below read the found node.
    if (k.expectedParent.empty()) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetScene()->Name(), k.scene);
    EXPECT_EQ(found->Parent() ? found->Parent()->Name() : "-", k.expectedParent);
  }
}

TEST_F(SceneNodeScenes, FindObjectOfTypeGoesOnPastTheFirstRoot) {
  EXPECT_EQ(SceneNodeUtilities::FindObjectOfTypeInOpenScenes<Engine::Button>(), nullptr);
  // Index 1 is "overlay", the second root of the second scene. The button therefore lies below a
  // root that a search stopping at the first root, or at the first scene, would miss.
  Node* deep = world.CreateNode("deep", world.GetSceneByName("Map")->RootNodes()[1]);
  deep->SetActive(false);
  auto* b = deep->AddComponent<Engine::Button>();
  EXPECT_EQ(SceneNodeUtilities::FindObjectOfTypeInOpenScenes<Engine::Button>(), b) << "inactive ones included";
}

class LayoutWaiter : public Engine::Component {
 public:
  // Stays at -1 until the routine gets past its wait, so a test can tell "still waiting" from any
  // real frame number.
  int resumedFrame = -1;
  Engine::Routine Wait() {
    co_await SceneNodeUtilities::WaitForLayoutComplete();
    resumedFrame = static_cast<int>(GetWorld().GetClock().FrameCount());
  }
};

// The rebuild is open before the routine starts and stays open for three frames, so the routine is
// still waiting after them. Once it ends, the fourth step resumes it, hence frame 4.
TEST(SceneNodeUtilities, WaitForLayoutCompleteResumesInTheFirstFrameWithoutARebuild) {
  World world;
  auto* waiter = world.CreateNode("waiter")->AddComponent<LayoutWaiter>();
  auto rebuild = world.Service<Engine::UISystem>().BeginLayoutRebuild();
  [[maybe_unused]] auto h = waiter->StartRoutine(waiter->Wait());
  world.StepFrames(3);
  EXPECT_EQ(waiter->resumedFrame, -1);
  rebuild.End();
  world.Step(1.0 / 60);
  EXPECT_EQ(waiter->resumedFrame, 4);

  // No rebuild at all: the next frame.
  waiter->resumedFrame = -1;
  // Resuming inside StartRoutine would record frame 4 again. The expected 5 shows that the wait
  // takes one frame even when no rebuild is going on.
  [[maybe_unused]] auto h2 = waiter->StartRoutine(waiter->Wait());
  world.Step(1.0 / 60);
  EXPECT_EQ(waiter->resumedFrame, 5);
}

}  // namespace
}  // namespace Mirvel::Testing
