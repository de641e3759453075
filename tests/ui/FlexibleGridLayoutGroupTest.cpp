/*
 * Checks a grid that places its children in rows from the top left, starts a new row when the next
 * item would cross the right padding, and sets its own height to fit. A layout happens during a
 * frame and only when something changed, so each test makes its change, runs a frame and compares
 * positions. Positions are measured from the top left corner, with y running downwards as negative
 * values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/RectTransform.h"
#include "UiTestWorld.h"
#include "ui/FlexibleGridLayoutGroup.h"

namespace Mirvel::UI::Testing {
namespace {

// A 300 wide grid with all insets 10 and spacing 5, a template child and
// three instantiated 100 x 40 items.
class FlexibleGrid : public ::testing::Test {
 protected:
  FlexibleGrid() {
    Engine::Node* canvas = t.Canvas();
    t.world.Build([&] {
      gridRect = t.Rect(canvas, "grid", {300, 0});
      templ = t.Rect(&gridRect->GetNode(), "Item", {100, 40});
      // An odd position that no layout would produce, so any move of the template is noticed.
      templ->SetAnchoredPosition({7, 7});
      // "(Clone)" in the name is what makes a child an item of the grid.
      for (int i = 0; i < 3; ++i) items.push_back(t.Rect(&gridRect->GetNode(), "Item(Clone)", {100, 40}));
      grid = gridRect->GetNode().AddComponent<FlexibleGridLayoutGroup>();
      grid->padding = {10, 10, 10, 10};
      grid->spacing = 5.0f;
    });
  }

  Engine::RectTransform* AddItem(const std::string& name) {
    return t.Rect(&gridRect->GetNode(), name, {100, 40});
  }

  UiTestWorld t;
  Engine::RectTransform* gridRect = nullptr;
  Engine::RectTransform* templ = nullptr;
  std::vector<Engine::RectTransform*> items;
  FlexibleGridLayoutGroup* grid = nullptr;
};

TEST_F(FlexibleGrid, FlowsItemsIntoRowsFromTheTopLeftAndGrowsToHoldThem) {
  t.Frames(1);
  const glm::vec2 expected[] = {{10, -10}, {115, -10}, {10, -55}};  // 220 + 100 > 290: a new row
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The second item starts at 10 + 100 + 5 = 115. The third would start at 220 and does not fit,
    // so it opens a row at 10 + 40 + 5 = 55 below the top.
    EXPECT_EQ(items[i]->AnchoredPosition(), expected[i]);
    EXPECT_EQ(items[i]->AnchorMin(), glm::vec2(0, 1));
    EXPECT_EQ(items[i]->AnchorMax(), glm::vec2(0, 1));
    EXPECT_EQ(items[i]->Pivot(), glm::vec2(0, 1));
    EXPECT_EQ(items[i]->SizeDelta(), glm::vec2(100, 40));
  }
  // Two rows: 10 + 40 + 5 + 40 + 10 = 105. The width stays as given.
  EXPECT_EQ(gridRect->SizeDelta(), glm::vec2(300, 105));
  EXPECT_FALSE(grid->isDirty);
}

TEST_F(FlexibleGrid, ChildrenWithoutCloneInTheirNameAreNeverPlaced) {
  t.Frames(2);
  EXPECT_EQ(templ->AnchoredPosition(), glm::vec2(7, 7));
  EXPECT_EQ(templ->AnchorMin(), glm::vec2(0.5f, 0.5f));
  EXPECT_EQ(grid->Items().size(), 3u);
}

TEST_F(FlexibleGrid, NewItemsAreCollectedAndPlacedWhenTheChildrenChange) {
  t.Frames(1);
  Engine::RectTransform* fourth = AddItem("Item(Clone)");
  t.Frames(1);
  // The fourth item takes the free place in the second row, so the height does not change.
  EXPECT_EQ(fourth->AnchoredPosition(), glm::vec2(115, -55));
  EXPECT_EQ(gridRect->SizeDelta().y, 105.0f);

  t.world.DestroyImmediate(&items[0]->GetNode());
  t.Frames(1);
  // Removing the first item moves the others up one place: the second becomes the first, and the
  // fourth takes the third place.
  EXPECT_EQ(items[1]->AnchoredPosition(), glm::vec2(10, -10));
  EXPECT_EQ(fourth->AnchoredPosition(), glm::vec2(10, -55));
}

TEST_F(FlexibleGrid, AGridWithNoActiveItemHidesItselfAndComesBackWhenOneIsActiveAgain) {
  for (auto* item : items) item->GetNode().SetActive(false);
  t.Frames(1);
  EXPECT_FALSE(gridRect->GetNode().ActiveSelf());

  items[2]->GetNode().SetActive(true);
  // The grid has hidden itself by now, so the test asks for the new layout explicitly.
  grid->SetDirty();
  t.Frames(1);
  EXPECT_TRUE(gridRect->GetNode().ActiveSelf());
  // Inactive items keep their places in the flow.
  EXPECT_EQ(items[2]->AnchoredPosition(), glm::vec2(10, -55));
}

TEST_F(FlexibleGrid, ChangedSpacingOrPaddingLaysOutAgain) {
  t.Frames(1);
  grid->spacing = 5.005f;  // within the tolerance: no new layout
  // Moved by hand as a probe: a new layout would put the item back at (10, -10).
  items[0]->SetAnchoredPosition({0, 0});
  t.Frames(1);
  EXPECT_EQ(items[0]->AnchoredPosition(), glm::vec2(0, 0));

  grid->padding.left = 0;
  t.Frames(1);
  EXPECT_EQ(items[0]->AnchoredPosition(), glm::vec2(0, -10));
  // 0 + 100 + 5.005: the spacing that was too small a change to cause a layout is used once
  // another change does.
  EXPECT_NEAR(items[1]->AnchoredPosition().x, 105.005f, 1e-4f);
}

}  // namespace
}  // namespace Mirvel::UI::Testing
