/*
 * Tests where horizontal, vertical and grid groups put their children, and which sizes the groups
 * report upwards. LayoutFixture holds a world with one group node; a test adds the group
 * component, sets it up, adds children with the sizes they ask for, and calls Layout to run the
 * rebuild at once. PlacedIn turns the resulting rectangles into distances from the group's left
 * and top edges, and ExpectPlaced compares these in the order the children were added. Reported
 * sizes are read through LayoutUtility after a layout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/GridLayoutGroup.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/LayoutElement.h"
#include "engine/LayoutRebuilder.h"
#include "engine/LayoutUtility.h"
#include "engine/RectTransform.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Slack for shares such as 80 / 3, which a float cannot hold exactly.
constexpr float kEps = 1e-3f;

// Edges of a child measured as layouts think: from the parent's left and top edges.
struct Placed {
  float left, top, width, height;
};

// Each Rect is relative to its own node's origin, so the child's local position links the two. The
// y axis points up while layouts count down, hence parent top minus child top. With a parent from
// -50 to 50 and a child 30 high centred at y = 30, the child's top edge is at 45 and the result is
// 50 - 45 = 5.
Placed PlacedIn(const RectTransform& parent, const RectTransform& child) {
  const Rect p = parent.Rect();
  const Rect c = child.Rect();
  const glm::vec3 at = child.GetNode().LocalPosition();
  return {at.x + c.x - p.x, (p.y + p.height) - (at.y + c.y + c.height), c.width, c.height};
}

// The members are built in the order they are declared, and each of the first three needs the one
// before it, so that order must stay.
struct LayoutFixture {
  World world;
  Node* groupNode = world.CreateNode("group");
  RectTransform* group = groupNode->AddComponent<RectTransform>();
  std::vector<RectTransform*> children;

  // A negative argument leaves that size unset, which differs from asking for 0: AddChild(-1, 50,
  // -1, 30) sets the two preferred sizes and no minimums.
  RectTransform* AddChild(float minWidth, float preferredWidth, float minHeight, float preferredHeight) {
    Node* n = world.CreateNode("item" + std::to_string(children.size()), groupNode);
    auto* rt = n->AddComponent<RectTransform>();
    auto* e = n->AddComponent<LayoutElement>();
    if (minWidth >= 0) e->SetMinWidth(minWidth);
    if (preferredWidth >= 0) e->SetPreferredWidth(preferredWidth);
    if (minHeight >= 0) e->SetMinHeight(minHeight);
    if (preferredHeight >= 0) e->SetPreferredHeight(preferredHeight);
    children.push_back(rt);
    return rt;
  }
  void Layout() { LayoutRebuilder::ForceRebuildLayoutImmediate(*group); }
};

void ExpectPlaced(const LayoutFixture& f, const std::vector<Placed>& expected, const char* label) {
  // Ends this helper on a mismatch, because the loop indexes children by the length of expected.
  // The calling test still goes on.
  ASSERT_EQ(f.children.size(), expected.size()) << label;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Placed p = PlacedIn(*f.group, *f.children[i]);
    EXPECT_NEAR(p.left, expected[i].left, kEps) << label << " child " << i << " left";
    EXPECT_NEAR(p.top, expected[i].top, kEps) << label << " child " << i << " top";
    EXPECT_NEAR(p.width, expected[i].width, kEps) << label << " child " << i << " width";
    EXPECT_NEAR(p.height, expected[i].height, kEps) << label << " child " << i << " height";
  }
}

// The order is left, right, top, bottom, so a 300 x 100 group has 270 x 80 left inside.
const RectOffset kPadding{10, 20, 5, 15};

TEST(HorizontalLayoutGroup, PlacesChildrenByPaddingSpacingAlignmentAndFlexibility) {
  // At width 300 the children want 50 + 60 + 70 plus two gaps of 5, 190 of the 270 inside, so 80
  // is spare. Centring moves the block by 40, right alignment by 80, and force expand gives each
  // child 80 / 3. At width 160 the children share 130 - 10 = 120; that is half way from the
  // minimums (60) to the preferred sizes (180), so the first gets 20 + 30 / 2 = 35. At width 100
  // exactly the 60 for the minimums is left.
  const struct {
    const char* label;
    float width;
    bool controlWidth, expandWidth;
    TextAnchor alignment;
    float minWidth;
    std::vector<Placed> placed;
  } cases[] = {
      {"preferred sizes, block at the upper left", 300, true, false, TextAnchor::UpperLeft, -1,
       {{10, 5, 50, 30}, {65, 5, 60, 40}, {130, 5, 70, 80}}},
      {"block centred both ways", 300, true, false, TextAnchor::MiddleCenter, -1,
       {{50, 30, 50, 30}, {105, 25, 60, 40}, {170, 5, 70, 80}}},
      {"lower right", 300, true, false, TextAnchor::LowerRight, -1,
       {{90, 55, 50, 30}, {145, 45, 60, 40}, {210, 5, 70, 80}}},
      {"force expand shares the surplus", 300, true, true, TextAnchor::UpperLeft, -1,
       {{10, 5, 50 + 80 / 3.0f, 30}, {65 + 80 / 3.0f, 5, 60 + 80 / 3.0f, 40}, {130 + 160 / 3.0f, 5, 70 + 80 / 3.0f, 80}}},
      {"not controlled: sizes kept, only placed", 300, false, false, TextAnchor::UpperLeft, -1,
       {{10, 5, 100, 30}, {115, 5, 100, 40}, {220, 5, 100, 80}}},
      {"too narrow: down to the minimums", 100, true, false, TextAnchor::UpperLeft, 20,
       {{10, 5, 20, 30}, {35, 5, 20, 40}, {60, 5, 20, 80}}},
      {"between minimum and preferred: half way", 160, true, false, TextAnchor::UpperLeft, 20,
       {{10, 5, 35, 30}, {50, 5, 40, 40}, {95, 5, 45, 80}}},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, since children would otherwise pile up in the group.
    LayoutFixture f;
    f.group->SetSizeDelta({c.width, 100});
    auto* g = f.groupNode->AddComponent<HorizontalLayoutGroup>();
    g->SetPadding(kPadding);
    g->SetSpacing(5);
    g->SetChildAlignment(c.alignment);
    g->SetChildControlWidth(c.controlWidth);
    g->SetChildForceExpandWidth(c.expandWidth);
    g->SetChildForceExpandHeight(false);
    f.AddChild(c.minWidth, 50, -1, 30);
    f.AddChild(c.minWidth, 60, -1, 40);
    f.AddChild(c.minWidth, 70, -1, 200);  // taller than the room: it gets the room
    f.Layout();
    ExpectPlaced(f, c.placed, c.label);
  }
}

TEST(HorizontalLayoutGroup, ReportsItsSizesToItsOwnParent) {
  LayoutFixture f;
  f.group->SetSizeDelta({300, 100});
  auto* g = f.groupNode->AddComponent<HorizontalLayoutGroup>();
  g->SetPadding(kPadding);
  g->SetSpacing(5);
  f.AddChild(20, 50, 10, 30);
  f.AddChild(20, 60, 15, 40);
  f.Layout();
  // Along the row, padding, children and the one gap add up. Across it the tallest child decides,
  // so the minimum height is 20 + max(10, 15).
  EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(*f.group), 30 + 40 + 5);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*f.group), 30 + 110 + 5);
  EXPECT_FLOAT_EQ(LayoutUtility::GetMinHeight(*f.group), 20 + 15);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*f.group), 20 + 40);
  // Nothing here turned force expand on, so for the width it is the group's default.
  EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleWidth(*f.group), 2) << "force expand counts each child as 1";
}

TEST(VerticalLayoutGroup, StacksTopDownAndAlignsAcross) {
  LayoutFixture f;
  f.group->SetSizeDelta({200, 300});
  auto* g = f.groupNode->AddComponent<VerticalLayoutGroup>();
  g->SetPadding(kPadding);
  g->SetSpacing(5);
  g->SetChildAlignment(TextAnchor::LowerRight);
  g->SetChildForceExpandWidth(false);
  g->SetChildForceExpandHeight(false);
  // Inside there is 170 x 280. The stack takes 50 + 60 + 70 + 10 = 190, so 90 is spare and lower
  // alignment starts it at 5 + 90 = 95. The right edge lies at 180, which puts the 30 wide child
  // at 150; the child asking for 300 is cut to 170.
  f.AddChild(-1, 30, -1, 50);
  f.AddChild(-1, 40, -1, 60);
  f.AddChild(-1, 300, -1, 70);
  f.Layout();
  ExpectPlaced(f, {{150, 95, 30, 50}, {140, 150, 40, 60}, {10, 215, 170, 70}}, "lower right");

  // The block stays at 95 but the last child now leads: 95, then 95 + 70 + 5 = 170, then 170 + 60
  // + 5 = 235.
  g->SetReverseArrangement(true);
  f.Layout();
  ExpectPlaced(f, {{150, 235, 30, 50}, {140, 170, 40, 60}, {10, 95, 170, 70}}, "reversed");
}

TEST(LayoutGroup, InactiveAndIgnoringChildrenAreNeitherPlacedNorMeasured) {
  LayoutFixture f;
  f.group->SetSizeDelta({300, 100});
  auto* g = f.groupNode->AddComponent<HorizontalLayoutGroup>();
  g->SetSpacing(5);
  g->SetChildForceExpandWidth(false);
  g->SetChildForceExpandHeight(false);
  RectTransform* first = f.AddChild(-1, 50, -1, 30);
  RectTransform* hidden = f.AddChild(-1, 60, -1, 30);
  RectTransform* ignored = f.AddChild(-1, 70, -1, 30);
  RectTransform* last = f.AddChild(-1, 80, -1, 30);
  hidden->GetNode().SetActive(false);
  ignored->GetNode().GetComponent<LayoutElement>()->SetIgnoreLayout(true);
  // A place the row would not choose, so finding it unchanged afterwards shows that the group left
  // this child alone.
  ignored->SetAnchoredPosition({-1, -2});
  f.Layout();
  EXPECT_NEAR(PlacedIn(*f.group, *first).left, 0, kEps);
  // The two skipped children take no gap either: 50 + 5 = 55 here, and 50 + 5 + 80 = 135 for the
  // whole row.
  EXPECT_NEAR(PlacedIn(*f.group, *last).left, 55, kEps);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*f.group), 135);
  EXPECT_EQ(ignored->AnchoredPosition(), glm::vec2(-1, -2));
  // 100 x 100 is the size a new RectTransform starts with.
  EXPECT_EQ(ignored->SizeDelta(), glm::vec2(100, 100));
  EXPECT_EQ(g->RectChildren().size(), 2u);
}

// 320 x 320 with padding 10, cells 100 x 50, spacing 5: two columns fit.
TEST(GridLayoutGroup, CellPositionsFollowStartCornerStartAxisAndConstraint) {
  using G = GridLayoutGroup;
  // A flexible grid fits floor((300 + 5) / 105) = 2 columns or floor((300 + 5) / 55) = 5 rows. A
  // fixed count wins over the room: the third fixed column ends at 320, past the padding. The
  // start corner mirrors the order inside the block in use, so with three rows the lower corners
  // begin at top 120. That block is 205 x 160, so centring adds 47.5 across and 70 down to the
  // padding of 10.
  const struct {
    const char* label;
    G::Corner corner;
    G::Axis axis;
    G::Constraint constraint;
    int count;
    TextAnchor alignment;
    std::vector<glm::vec2> lefTops;
  } cases[] = {
      {"rows from the upper left", G::Corner::UpperLeft, G::Axis::Horizontal, G::Constraint::Flexible, 0,
       TextAnchor::UpperLeft, {{10, 10}, {115, 10}, {10, 65}, {115, 65}, {10, 120}}},
      {"rows from the upper right", G::Corner::UpperRight, G::Axis::Horizontal, G::Constraint::Flexible, 0,
       TextAnchor::UpperLeft, {{115, 10}, {10, 10}, {115, 65}, {10, 65}, {115, 120}}},
      {"rows from the lower left", G::Corner::LowerLeft, G::Axis::Horizontal, G::Constraint::Flexible, 0,
       TextAnchor::UpperLeft, {{10, 120}, {115, 120}, {10, 65}, {115, 65}, {10, 10}}},
      {"rows from the lower right", G::Corner::LowerRight, G::Axis::Horizontal, G::Constraint::Flexible, 0,
       TextAnchor::UpperLeft, {{115, 120}, {10, 120}, {115, 65}, {10, 65}, {115, 10}}},
      {"columns: five rows fit, one column", G::Corner::UpperLeft, G::Axis::Vertical, G::Constraint::Flexible, 0,
       TextAnchor::UpperLeft, {{10, 10}, {10, 65}, {10, 120}, {10, 175}, {10, 230}}},
      {"three fixed columns", G::Corner::UpperLeft, G::Axis::Horizontal, G::Constraint::FixedColumnCount, 3,
       TextAnchor::UpperLeft, {{10, 10}, {115, 10}, {220, 10}, {10, 65}, {115, 65}}},
      {"two fixed rows filled by columns", G::Corner::UpperLeft, G::Axis::Vertical, G::Constraint::FixedRowCount, 2,
       TextAnchor::UpperLeft, {{10, 10}, {10, 65}, {115, 10}, {115, 65}, {220, 10}}},
      {"block centred", G::Corner::UpperLeft, G::Axis::Horizontal, G::Constraint::Flexible, 0,
       TextAnchor::MiddleCenter, {{57.5f, 80}, {162.5f, 80}, {57.5f, 135}, {162.5f, 135}, {57.5f, 190}}},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.group->SetSizeDelta({320, 320});
    auto* g = f.groupNode->AddComponent<GridLayoutGroup>();
    g->SetPadding({10, 10, 10, 10});
    g->SetCellSize({100, 50});
    g->SetSpacing({5, 5});
    g->SetStartCorner(c.corner);
    g->SetStartAxis(c.axis);
    g->SetConstraint(c.constraint);
    // Flexible cases carry 0 and keep the group's own count, which they do not use.
    if (c.count > 0) g->SetConstraintCount(c.count);
    g->SetChildAlignment(c.alignment);
    std::vector<Placed> expected;
    // One child is added for each expected cell, so the two lists match in length and order.
    for (glm::vec2 lt : c.lefTops) {
      f.AddChild(-1, 7, -1, 7);  // cells ignore what children ask for
      expected.push_back({lt.x, lt.y, 100, 50});
    }
    f.Layout();
    ExpectPlaced(f, expected, c.label);
  }
}

TEST(GridLayoutGroup, AsksForItsColumnsAcrossAndTheRowsItsWidthNeeds) {
  LayoutFixture f;
  f.group->SetSizeDelta({320, 320});
  auto* g = f.groupNode->AddComponent<GridLayoutGroup>();
  g->SetPadding({10, 10, 10, 10});
  g->SetCellSize({100, 50});
  g->SetSpacing({5, 5});
  for (int i = 0; i < 5; ++i) f.AddChild(-1, -1, -1, -1);
  f.Layout();
  EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(*f.group), 20 + 100);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*f.group), 20 + 3 * 105 - 5) << "ceil(sqrt(5)) columns";
  // The two preferred sizes rest on different column counts. The width assumes a near-square grid
  // of three columns, while the height uses the two columns that fit the group's present width of
  // 320, giving 20 + 3 x 50 + 2 x 5 = 180.
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*f.group), 20 + 3 * 55 - 5) << "two columns fit: three rows";
  g->SetConstraint(GridLayoutGroup::Constraint::FixedRowCount);
  // A count of 0 is raised to 1, as a grid cannot be split into no rows. With one row the five
  // children need five columns.
  g->SetConstraintCount(0);
  EXPECT_EQ(g->ConstraintCount(), 1);
  f.Layout();
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*f.group), 20 + 5 * 105 - 5);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*f.group), 20 + 50);
}

}  // namespace
}  // namespace Mirvel::Engine
