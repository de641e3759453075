/*
 * Checks canvas group alpha, the visual element tree, layout rebuild tokens and per-frame input,
 * one rule per test. Elements own their children through unique_ptr, so the raw pointers that Add
 * returns are valid only while the owner lives, and WeakPtr handles show when that ends. Tests
 * that need a component or a service build their own World and the others work on bare objects, so
 * no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "engine/CanvasGroup.h"
#include "engine/InputState.h"
#include "engine/UIDocument.h"
#include "engine/UISystem.h"
#include "engine/VisualElement.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(CanvasGroup, AlphaStaysWithinZeroAndOne) {
  World world;
  auto* g = world.CreateNode("panel")->AddComponent<CanvasGroup>();
  EXPECT_EQ(g->Alpha(), 1.0f);
  EXPECT_TRUE(g->Interactable());
  EXPECT_TRUE(g->BlocksRaycasts());
  // NaN needs its own row: it fails ordinary range comparisons, yet it has to come out as 0.
  const struct {
    float in, out;
  } cases[] = {{0.3f, 0.3f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) {
    g->SetAlpha(c.in);
    EXPECT_EQ(g->Alpha(), c.out) << c.in;
  }
}

TEST(VisualElement, ResolvedOpacityMultipliesTheAncestorsClampedOpacities) {
  VisualElement root("root");
  VisualElement* panel = root.Add(std::make_unique<VisualElement>("panel"));
  VisualElement* label = panel->Add(std::make_unique<VisualElement>("label"));
  root.style.opacity = 0.5f;
  panel->style.opacity = 0.5f;
  label->style.opacity = 0.8f;
  EXPECT_FLOAT_EQ(label->ResolvedOpacity(), 0.2f);
  EXPECT_FLOAT_EQ(panel->ResolvedOpacity(), 0.25f);

  panel->style.opacity = 4.0f;  // cannot brighten what its parent dims
  // The panel's 4.0 counts as 1, so 0.5 * 1 * 0.8 = 0.4; unclamped, the product would be 1.6.
  EXPECT_FLOAT_EQ(label->ResolvedOpacity(), 0.4f);
  root.style.opacity = -1.0f;
  EXPECT_EQ(label->ResolvedOpacity(), 0.0f);
}

TEST(VisualElement, RemovingHandsTheElementBackAndDestroyingKillsHandlesOfTheSubtree) {
  VisualElement root;
  VisualElement* panel = root.Add(std::make_unique<VisualElement>("panel"));
  VisualElement* label = panel->Add(std::make_unique<VisualElement>("label"));
  WeakPtr<VisualElement> weakPanel = panel->Weak();
  WeakPtr<VisualElement> weakLabel = label->Weak();

  VisualElement stranger;
  EXPECT_EQ(root.Remove(&stranger), nullptr);
  // Keeping the returned owner holds panel and label alive, so both raw pointers stay usable until
  // taken is reset.
  std::unique_ptr<VisualElement> taken = root.Remove(panel);
  ASSERT_EQ(taken.get(), panel);
  EXPECT_EQ(root.ChildCount(), 0u);
  EXPECT_EQ(panel->Parent(), nullptr);
  panel->style.opacity = 0.5f;
  // Zero at the old root would pull the result to 0 if the link upward survived the removal.
  root.style.opacity = 0.0f;
  EXPECT_FLOAT_EQ(label->ResolvedOpacity(), 0.5f) << "a detached element no longer takes its old parent's opacity";

  // The label dies with the panel that owns it; after this only the weak handles to the two may be
  // used.
  taken.reset();
  EXPECT_FALSE(weakPanel);
  EXPECT_FALSE(weakLabel);
}

TEST(VisualElement, ADocumentsElementsLiveAsLongAsItsComponent) {
  World world;
  Node* n = world.CreateNode("hud");
  auto* doc = n->AddComponent<UIDocument>();
  WeakPtr<VisualElement> child = doc->Root().Add(std::make_unique<VisualElement>("child"))->Weak();
  world.Destroy(n);
  // Destroy only queues the node and the step below carries it out, so the handle is still live
  // here.
  EXPECT_TRUE(child);
  world.Step(0.1);
  EXPECT_FALSE(child);
}

TEST(UISystem, ReportsRebuildingWhileAnyRebuildTokenIsHeld) {
  World world;
  UISystem& ui = world.Service<UISystem>();
  EXPECT_FALSE(ui.IsRebuildingLayouts());
  LayoutRebuildToken a = ui.BeginLayoutRebuild();
  std::optional<LayoutRebuildToken> b = ui.BeginLayoutRebuild();
  EXPECT_TRUE(a.Active());
  a.End();
  a.End();  // a second end must not end someone else's rebuild
  EXPECT_FALSE(a.Active());
  EXPECT_TRUE(ui.IsRebuildingLayouts());

  LayoutRebuildToken moved = std::move(*b);
  b.reset();
  EXPECT_TRUE(ui.IsRebuildingLayouts()) << "a moved-from token ends nothing";
  // Assigning an empty token over a held one ends that rebuild, the last one open.
  moved = LayoutRebuildToken();
  EXPECT_FALSE(ui.IsRebuildingLayouts());
}

TEST(UISystem, ATokenMayOutliveItsWorld) {
  LayoutRebuildToken token;
  {
    World world;
    token = world.Service<UISystem>().BeginLayoutRebuild();
  }
  EXPECT_FALSE(token.Active());
  token.End();
}

TEST(InputState, BeginFrameClearsTheWheelAndFingersThatLifted) {
  InputState input;
  input.SetMousePresent(true);
  input.SetMousePosition({10, 20});
  input.SetMouseScrollDelta({0, 120});
  input.SetTouches({{1, {5, 5}, TouchPhase::Ended},
                    {2, {6, 6}, TouchPhase::Moved},
                    {3, {7, 7}, TouchPhase::Canceled},
                    {4, {8, 8}, TouchPhase::Stationary}});
  input.BeginFrame();
  EXPECT_EQ(input.MouseScrollDelta(), glm::vec2(0.0f));
  EXPECT_EQ(input.MousePosition(), glm::vec2(10, 20)) << "positions are state, not per-frame deltas";
  // Fingers 1 and 3 ended or were cancelled; 2 and 4 remain in their order and move up to indexes
  // 0 and 1.
  ASSERT_EQ(input.TouchCount(), 2u);
  EXPECT_EQ(input.GetTouch(0).fingerId, 2);
  EXPECT_EQ(input.GetTouch(1).fingerId, 4);
  EXPECT_EQ(input.GetTouch(7).fingerId, 0) << "past the end reads as a default touch";
}

}  // namespace
}  // namespace Mirvel::Engine
