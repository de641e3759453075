/*
 * Checks the layout of rectangles: how anchors, pivot, size delta and anchored position give a
 * size and a place in the parent, and how a change higher up reaches the rectangles below. Tables
 * of worked layouts feed the first tests; later ones build small node chains, measure, change
 * something and measure again, so that a stale remembered result would show. Several tests repeat
 * one layout with the parent sized before or after its children and expect the same outcome. The
 * canvas tests add the screen as the source of the outermost size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/Canvas.h"
#include "engine/PoseMemo.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Absolute tolerance per component, in layout units, for positions and corners that pass through
// float sums, scales and rotations.
constexpr float kEps = 1e-3f;

// The label goes into the failure message because these helpers run inside loops over cases, where
// the failing line alone would not tell which case broke.
void ExpectNear(glm::vec2 actual, glm::vec2 expected, const char* what, const char* label) {
  EXPECT_NEAR(actual.x, expected.x, kEps) << label << ": " << what << ".x";
  EXPECT_NEAR(actual.y, expected.y, kEps) << label << ": " << what << ".y";
}

void ExpectNear(glm::vec3 actual, glm::vec3 expected, const char* what, const char* label) {
  ExpectNear(glm::vec2(actual), glm::vec2(expected), what, label);
  EXPECT_NEAR(actual.z, expected.z, kEps) << label << ": " << what << ".z";
}

// A 200 x 100 parent centred on its node's origin.
struct RectFixture {
  // The world comes first because the initialisers below it use it, and members are initialised in
  // declaration order; each later member also depends on the one before it.
  World world;
  Node* parentNode = world.CreateNode("parent");
  RectTransform* parent = parentNode->AddComponent<RectTransform>();
  RectFixture() { parent->SetSizeDelta({200.0f, 100.0f}); }
  RectTransform* Child(const char* name = "child") {
    return world.CreateNode(name, parentNode)->AddComponent<RectTransform>();
  }
};

// The rect is in the rectangle's own space, with the pivot at the origin. The local position is
// that pivot seen from the parent's origin, and the two offsets are measured from the anchors'
// corners.
struct GeometryCase {
  const char* label;
  glm::vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  Rect rect;
  glm::vec2 localPosition, offsetMin, offsetMax;
};

// Size is the parent's size times the anchor span, plus the size delta. For the bottom bar that is
// 200 * 1 - 40 = 160 across and 100 * 0 + 20 = 20 up; pivot (0.5, 0) then starts the rect at (-80,
// 0). Its anchor point is (0, -50), so an anchored position of (0, 10) puts the node at (0, -40).
// The offsets follow from the same numbers: the lower-left corner (-80, -40) lies (20, 10) from
// the parent's corner (-100, -50).
const GeometryCase kGeometry[] = {
    {"point anchors at the centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 20}, {10, 5},
     {-25, -10, 50, 20}, {10, 5}, {-15, -5}, {35, 15}},
    {"stretched both ways", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0},
     {-90, -45, 180, 90}, {0, 0}, {10, 5}, {-10, -5}},
    {"top-left corner, top-left pivot", {0, 1}, {0, 1}, {0, 1}, {40, 30}, {5, -5},
     {0, -30, 40, 30}, {-95, 45}, {5, -35}, {45, -5}},
    {"bottom bar stretched across", {0, 0}, {1, 0}, {0.5f, 0}, {-40, 20}, {0, 10},
     {-80, 0, 160, 20}, {0, -40}, {20, 10}, {-20, 30}},
};

TEST(RectTransform, GeometryFollowsAnchorsPivotSizeDeltaAndAnchoredPosition) {
  RectFixture f;
  for (const GeometryCase& c : kGeometry) {
    RectTransform* rt = f.Child(c.label);
    rt->SetAnchorMin(c.anchorMin);
    rt->SetAnchorMax(c.anchorMax);
    rt->SetPivot(c.pivot);
    rt->SetSizeDelta(c.sizeDelta);
    rt->SetAnchoredPosition(c.anchoredPosition);
    EXPECT_EQ(rt->Rect(), c.rect) << c.label;
    ExpectNear(glm::vec2(rt->GetNode().LocalPosition()), c.localPosition, "local position", c.label);
    ExpectNear(rt->OffsetMin(), c.offsetMin, "offsetMin", c.label);
    ExpectNear(rt->OffsetMax(), c.offsetMax, "offsetMax", c.label);
    // The offsets are the corners' distances from the anchors' corners, in the parent's units.
    const Rect p = f.parent->Rect();
    const glm::vec2 pMin(p.x, p.y);
    const glm::vec2 pSize(p.width, p.height);
    // The child is neither turned nor scaled, so adding its local position to a corner of its rect
    // gives that corner in the parent's space. This measures the offsets a second way, independent
    // of OffsetMin and OffsetMax.
    const glm::vec2 lowerLeft = glm::vec2(rt->GetNode().LocalPosition()) + c.rect.Min();
    const glm::vec2 upperRight = glm::vec2(rt->GetNode().LocalPosition()) + c.rect.Max();
    ExpectNear(lowerLeft - (pMin + pSize * c.anchorMin), c.offsetMin, "lower-left from its anchor", c.label);
    ExpectNear(upperRight - (pMin + pSize * c.anchorMax), c.offsetMax, "upper-right from its anchor", c.label);
  }
}

TEST(RectTransform, SettingTheOffsetsGivesBackTheSameSizeAndPosition) {
  RectFixture f;
  for (const GeometryCase& c : kGeometry) {
    RectTransform* rt = f.Child(c.label);
    rt->SetAnchorMin(c.anchorMin);
    rt->SetAnchorMax(c.anchorMax);
    rt->SetPivot(c.pivot);
    // Anchors and pivot are set before the offsets, which are measured from the anchors and split
    // into size and position by the pivot. The size delta is the upper offset minus the lower: in
    // the first case (35, 15) - (-15, -5) = (50, 20), and the anchored position is (-15, -5) +
    // (50, 20) * 0.5 = (10, 5).
    rt->SetOffsetMin(c.offsetMin);
    rt->SetOffsetMax(c.offsetMax);
    ExpectNear(rt->SizeDelta(), c.sizeDelta, "size delta", c.label);
    ExpectNear(rt->AnchoredPosition(), c.anchoredPosition, "anchored position", c.label);
    // Moving one edge leaves the other where it was.
    rt->SetOffsetMin(c.offsetMin + glm::vec2(3.0f, -4.0f));
    // Holding the other corner means that both size and position change. In the first case the
    // lower offset becomes (-12, -9), the size delta (47, 24) and the anchored position (11.5, 3).
    ExpectNear(rt->OffsetMax(), c.offsetMax, "untouched upper-right", c.label);
    ExpectNear(rt->OffsetMin(), c.offsetMin + glm::vec2(3.0f, -4.0f), "moved lower-left", c.label);
  }
}

// Pivot and anchor setters leave the anchored position as a number and let the rectangle move.
// With the pivot at its own lower-left corner the rect goes from starting at (-20, -10) to
// starting at (0, 0). Anchors in the parent's lower-left corner (-100, -50) then put the node at
// (-100 + 10, -50 + 0) = (-90, -50).
TEST(RectTransform, AnchorsAndPivotKeepTheAnchoredPositionSoTheRectangleMoves) {
  RectFixture f;
  RectTransform* rt = f.Child();
  rt->SetSizeDelta({40, 20});
  rt->SetAnchoredPosition({10, 0});
  rt->SetPivot({0, 0});
  ExpectNear(rt->AnchoredPosition(), {10, 0}, "anchored position", "pivot");
  EXPECT_EQ(rt->Rect(), (Rect{0, 0, 40, 20}));
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  ExpectNear(rt->AnchoredPosition(), {10, 0}, "anchored position", "anchors");
  ExpectNear(glm::vec2(rt->GetNode().LocalPosition()), {-90, -50}, "moved with the anchor", "anchors");
}

TEST(RectTransform, SizeWithCurrentAnchorsGivesTheSizeDeltaWhatTheAnchorsDoNot) {
  RectFixture f;
  RectTransform* rt = f.Child();
  rt->SetAnchorMin({0.25f, 0.5f});
  rt->SetAnchorMax({0.75f, 0.5f});  // 100 of the parent's 200 across
  // The first argument is the axis, 0 across and 1 up. Across, the anchors already give 100, so
  // the delta is 150 - 100 = 50; up, they coincide and give nothing, so the delta is the full 30.
  rt->SetSizeWithCurrentAnchors(0, 150);
  rt->SetSizeWithCurrentAnchors(1, 30);
  EXPECT_FLOAT_EQ(rt->SizeDelta().x, 50);
  EXPECT_FLOAT_EQ(rt->SizeDelta().y, 30);
  EXPECT_FLOAT_EQ(rt->Rect().width, 150);
  EXPECT_FLOAT_EQ(rt->Rect().height, 30);
}

// The parent node exists but carries no rectangle. Anchors spread from 0 to 1 then span nothing,
// so the size is the size delta alone, and the local position equals the anchored position.
TEST(RectTransform, WithoutARectangleParentItMeasuresAgainstAZeroRectangle) {
  World world;
  Node* plain = world.CreateNode("plain");
  auto* rt = world.CreateNode("ui", plain)->AddComponent<RectTransform>();
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({1, 1});
  rt->SetSizeDelta({30, 40});
  rt->SetAnchoredPosition({5, 6});
  EXPECT_EQ(rt->ParentRect(), Rect{});
  EXPECT_EQ(rt->Rect(), (Rect{-15, -20, 30, 40}));
  ExpectNear(glm::vec2(rt->GetNode().LocalPosition()), {5, 6}, "local position", "no parent rect");
}

// The unmoved rectangle is 50 x 20 around (10, 5), so it spans x -15..35 and y -5..15. Doubled and
// moved by (100, 200), its first corner is (-15 * 2 + 100, -5 * 2 + 200) = (70, 190). A quarter
// turn maps (x, y) to (-y, x), so that corner lands at (5, -15). The order belongs to the
// rectangle, not to the world: after the turn the corner listed first is no longer the leftmost
// one.
TEST(RectTransform, WorldCornersRunBottomLeftTopLeftTopRightBottomRightUnderTheParentsPose) {
  const struct {
    const char* label;
    glm::vec3 position;
    float scale;
    float degreesZ;
    glm::vec3 corners[4];
  } cases[] = {
      {"unmoved", {0, 0, 0}, 1, 0, {{-15, -5, 0}, {-15, 15, 0}, {35, 15, 0}, {35, -5, 0}}},
      {"moved and scaled", {100, 200, 0}, 2, 0, {{70, 190, 0}, {70, 230, 0}, {170, 230, 0}, {170, 190, 0}}},
      {"turned a quarter", {0, 0, 0}, 1, 90, {{5, -15, 0}, {-15, -15, 0}, {-15, 35, 0}, {5, 35, 0}}},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps one case's parent pose from carrying over into the next.
    RectFixture f;
    f.parentNode->SetLocalPosition(c.position);
    f.parentNode->SetLocalScale(glm::vec3(c.scale));
    f.parentNode->SetLocalEulerAngles({0, 0, c.degreesZ});
    RectTransform* rt = f.Child();
    rt->SetSizeDelta({50, 20});
    rt->SetAnchoredPosition({10, 5});
    const auto corners = rt->GetWorldCorners();
    for (int i = 0; i < 4; ++i) ExpectNear(corners[i], c.corners[i], "corner", c.label);
  }
}

TEST(RectTransform, SizeChangesAreReportedWhereTheSizeChangedOnly) {
  RectFixture f;
  RectTransform* stretched = f.Child("stretched");
  stretched->SetAnchorMin({0, 0});
  stretched->SetAnchorMax({1, 1});
  stretched->SetSizeDelta({0, 0});
  RectTransform* fixed = f.Child("fixed");
  // Counting starts after the setup, so the sizes set above do not add to the totals.
  int parentChanges = 0, stretchedChanges = 0, fixedChanges = 0;
  auto t1 = f.parent->OnDimensionsChanged.Subscribe([&] { ++parentChanges; });
  auto t2 = stretched->OnDimensionsChanged.Subscribe([&] { ++stretchedChanges; });
  auto t3 = fixed->OnDimensionsChanged.Subscribe([&] { ++fixedChanges; });

  f.parent->SetSizeDelta({300, 100});
  f.parent->SetAnchoredPosition({40, 40});  // a move is not a resize
  f.parent->SetSizeDelta({300, 100});       // nor is the same size again
  // The parent and the stretched child each go from 200 to 300 wide once. The fixed child has
  // point anchors, so the parent's size does not enter into its own and it reports nothing.
  EXPECT_EQ(parentChanges, 1);
  EXPECT_EQ(stretchedChanges, 1);
  EXPECT_EQ(fixedChanges, 0);
  EXPECT_FLOAT_EQ(stretched->Rect().width, 300);
}

// The anchored position is the value that is kept, and the local position is worked out again from
// it. At 300 x 160 the parent's top-left corner is (-150, 80), so the child anchored there moves
// to (-150 + 10, 80 - 10) = (-140, 70). The grandchild checks that a child which moves without
// resizing leaves its own children's anchored positions alone.
TEST(RectTransform, ChildrenKeepTheirAnchoredPositionsWhenTheParentResizesOrMovesItsPivot) {
  RectFixture f;
  RectTransform* topLeft = f.Child("top-left");
  topLeft->SetGeometry({0, 1}, {0, 1}, {0, 1}, {40, 30}, {10, -10});
  RectTransform* grandchild = f.world.CreateNode("grandchild", &topLeft->GetNode())->AddComponent<RectTransform>();
  grandchild->SetGeometry({1, 0}, {1, 0}, {1, 0}, {5, 5}, {-2, 3});
  RectTransform* centre = f.Child("centre");
  centre->SetAnchoredPosition({7, 8});

  f.parent->SetSizeDelta({300.0f, 160.0f});
  ExpectNear(topLeft->AnchoredPosition(), {10, -10}, "anchored", "after a resize");
  ExpectNear(glm::vec2(topLeft->GetNode().LocalPosition()), {-140, 70}, "local", "after a resize");
  ExpectNear(centre->AnchoredPosition(), {7, 8}, "anchored", "centre after a resize");
  ExpectNear(grandchild->AnchoredPosition(), {-2, 3}, "anchored", "grandchild after a resize");

  // This shifts the parent's rectangle from being centred on its origin to starting there, so the
  // anchors move in the parent's space although its size stays the same.
  f.parent->SetPivot({0, 0});
  ExpectNear(topLeft->AnchoredPosition(), {10, -10}, "anchored", "after a pivot change");
  ExpectNear(centre->AnchoredPosition(), {7, 8}, "anchored", "centre after a pivot change");
}

TEST(RectTransform, ACloneCopiesTheGeometryButNotTheSubscribers) {
  RectFixture f;
  RectTransform* rt = f.Child();
  rt->SetAnchorMin({0, 0});
  rt->SetPivot({0, 1});
  rt->SetSizeDelta({12, 34});
  rt->SetAnchoredPosition({7, 8});
  int changes = 0;
  // Subscribed before the clone is made, so if cloning carried the subscriber along, resizing the
  // copy below would raise the count.
  auto token = rt->OnDimensionsChanged.Subscribe([&] { ++changes; });
  Node* copy = f.world.Instantiate(rt->GetNode(), f.parentNode);
  auto* copied = copy->GetComponent<RectTransform>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->AnchorMin(), rt->AnchorMin());
  EXPECT_EQ(copied->Pivot(), rt->Pivot());
  EXPECT_EQ(copied->SizeDelta(), rt->SizeDelta());
  ExpectNear(copied->AnchoredPosition(), {7, 8}, "anchored position", "clone");
  copied->SetSizeDelta({1, 1});
  EXPECT_EQ(changes, 0);
}

// A stretched grandchild under a 200 x 100 parent, measured once before each
// change, so a rectangle remembered from before the change would show.
struct ChainFixture {
  World world;
  Node* top = world.CreateNode("top");
  RectTransform* topRect = top->AddComponent<RectTransform>();
  Node* middle = world.CreateNode("middle", top);
  RectTransform* middleRect = middle->AddComponent<RectTransform>();
  Node* leaf = world.CreateNode("leaf", middle);
  RectTransform* leafRect = leaf->AddComponent<RectTransform>();
  // With anchors at the parent's corners and no size delta, the middle and the leaf both take the
  // top's 200 x 100. A change of size at the top or in the middle therefore arrives at the leaf
  // unaltered.
  ChainFixture() {
    topRect->SetSizeDelta({200.0f, 100.0f});
    for (RectTransform* rt : {middleRect, leafRect}) {
      rt->SetAnchorMin({0, 0});
      rt->SetAnchorMax({1, 1});
      rt->SetSizeDelta({0, 0});
    }
  }
};

// The expected size is the leaf's after the change, whichever node the change was made on.
struct ChainChange {
  const char* label;
  std::function<void(ChainFixture&)> change;
  glm::vec2 leafSize;
};

TEST(RectTransform, ARectangleFollowsEveryChangeAboveIt) {
  // Narrowing the middle's anchors halves its width, 200 * 0.5 = 100; moving its lower offset by
  // (10, 20) leaves 200 - 10 = 190 by 100 - 20 = 80. Only a rectangle on the direct parent node
  // counts: once the middle's is destroyed, the leaf measures zero even though the top still has
  // one.
  const ChainChange kChanges[] = {
      {"the top resized", [](ChainFixture& f) { f.topRect->SetSizeDelta({300, 50}); }, {300, 50}},
      {"the middle's anchors narrowed", [](ChainFixture& f) { f.middleRect->SetAnchorMax({0.5f, 1}); }, {100, 100}},
      {"the middle's offsets moved", [](ChainFixture& f) { f.middleRect->SetOffsetMin({10, 20}); }, {190, 80}},
      {"the middle's geometry set at once",
       [](ChainFixture& f) { f.middleRect->SetGeometry({0, 0}, {0, 0}, {0, 0}, {40, 30}, {0, 0}); }, {40, 30}},
      {"the leaf moved under another parent",
       [](ChainFixture& f) {
         Node* other = f.world.CreateNode("other");
         other->AddComponent<RectTransform>()->SetSizeDelta({64, 32});
         f.leaf->SetParent(other);
       },
       {64, 32}},
      {"the middle moved out from under the top", [](ChainFixture& f) { f.middle->SetParent(nullptr); }, {0, 0}},
      {"the middle's rectangle destroyed", [](ChainFixture& f) { f.world.DestroyImmediate(f.middleRect); }, {0, 0}},
      {"a rectangle made on a plain node between",
       [](ChainFixture& f) {
         Node* plain = f.world.CreateNode("plain", f.top);
         f.leaf->SetParent(plain);
         // Besides checking the size, this read has the leaf measured while no rectangle is on its
         // parent, so a remembered zero would show once one is added. The new rectangle spans half
         // the top, 100 x 50.
         EXPECT_EQ(f.leafRect->Rect().Size(), glm::vec2(0, 0)) << "no rectangle above yet";
         RectTransform* made = plain->AddComponent<RectTransform>();
         made->SetAnchorMin({0, 0});
         made->SetAnchorMax({0.5f, 0.5f});
         made->SetSizeDelta({0, 0});
       },
       {100, 50}},
  };
  for (const ChainChange& c : kChanges) {
    ChainFixture f;
    // This read is also the measurement before the change; without it a rectangle remembered too
    // long could go unnoticed.
    ASSERT_EQ(f.leafRect->Rect().Size(), glm::vec2(200, 100)) << c.label;
    c.change(f);
    ExpectNear(f.leafRect->Rect().Size(), c.leafSize, "leaf size", c.label);
  }
}

TEST(RectTransform, RememberedWorldCornersFollowTheRectangleAndThePose) {
  ChainFixture f;
  PoseMemo memo;
  // The changes add up on one chain and one memo. They cover different reasons for corners to
  // move: a new size, a moved ancestor, a scaled ancestor and a new pivot, the last of which
  // alters the rect without altering its size.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"the top resized", [&] { f.topRect->SetSizeDelta({120, 80}); }},
      {"the middle moved", [&] { f.middle->SetLocalPosition({3, 4, 0}); }},
      {"the top scaled", [&] { f.top->SetLocalScale({2, 2, 1}); }},
      {"the leaf's pivot moved", [&] { f.leafRect->SetPivot({0, 0}); }},
  };
  for (const auto& [what, change] : changes) {
    (void)memo.WorldCorners(*f.leafRect);
    change();
    const auto expected = f.leafRect->GetWorldCorners();
    const auto& remembered = memo.WorldCorners(*f.leafRect);
    for (int i = 0; i < 4; ++i) ExpectNear(remembered[i], expected[i], "corner", what);
  }
}

// The leaf is measured at 200 x 100 before it is cloned. A copy that took over that remembered
// size, or the old parent, would not come out at 500 x 20.
TEST(RectTransform, ACloneMeasuresAgainstTheParentItIsPlacedUnder) {
  ChainFixture f;
  Node* wide = f.world.CreateNode("wide");
  wide->AddComponent<RectTransform>()->SetSizeDelta({500, 20});
  ASSERT_EQ(f.leafRect->Rect().Size(), glm::vec2(200, 100));
  Node* copy = f.world.Instantiate(*f.leaf, wide);
  EXPECT_EQ(copy->GetComponent<RectTransform>()->Rect().Size(), glm::vec2(500, 20));
  EXPECT_EQ(f.leafRect->Rect().Size(), glm::vec2(200, 100));
}

struct PlacementCase {
  const char* label;
  glm::vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
};

// The order matters: a test below picks the top-right corner case by its index, 1, so new cases
// belong at the end.
const PlacementCase kPlacements[] = {
    {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 10}, {7, -3}},
    {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {40, 30}, {-10, -12}},
    {"bottom-left corner, centred pivot", {0, 0}, {0, 0}, {0.5f, 0.5f}, {30, 30}, {25, 25}},
    {"top edge stretched across", {0, 1}, {1, 1}, {0.5f, 1}, {-20, 40}, {0, -5}},
    {"bottom bar", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {60, 12}, {0, 8}},
    {"stretched both ways, off-centre pivot", {0, 0}, {1, 1}, {0.25f, 0.75f}, {-30, -10}, {4, 6}},
};

// A parent with a top-left pivot, sized 300 x 200 either before or after its
// children are placed; the same layout must come out either way.
struct PlacedChildren {
  World world;
  RectTransform* parent = nullptr;
  std::vector<RectTransform*> children;
  // The flag decides whether the parent gets its size before the children are placed or after,
  // while the children's own values stay the same. Sized last, the children are first placed
  // against a parent of another size and have to be laid out again.
  explicit PlacedChildren(bool parentSizedFirst) {
    world.Build([&] {  // nothing notified before the builder's setters, as in a scene builder
      Node* parentNode = world.CreateNode("parent");
      parent = parentNode->AddComponent<RectTransform>();
      if (parentSizedFirst) SizeParent();
      for (const PlacementCase& c : kPlacements) {
        auto* rt = world.CreateNode(c.label, parentNode)->AddComponent<RectTransform>();
        rt->SetGeometry(c.anchorMin, c.anchorMax, c.pivot, c.sizeDelta, c.anchoredPosition);
        children.push_back(rt);
      }
      if (!parentSizedFirst) SizeParent();
    });
  }
  // Pivot (0, 1) puts the parent's origin in its top-left corner, so its rectangle reaches right
  // and down from there. A child laid out against a centred parent would land visibly elsewhere.
  void SizeParent() { parent->SetGeometry({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {300, 200}, {0, 0}); }
};

TEST(RectTransform, ChildrenKeepTheirAnchoredPositionsWhenTheParentIsSizedAfterThem) {
  PlacedChildren early(true), late(false);
  for (std::size_t i = 0; i < std::size(kPlacements); ++i) {
    const PlacementCase& c = kPlacements[i];
    ExpectNear(late.children[i]->AnchoredPosition(), c.anchoredPosition, "anchored position", c.label);
    ExpectNear(late.children[i]->GetNode().LocalPosition(), early.children[i]->GetNode().LocalPosition(),
               "local position", c.label);
    EXPECT_EQ(late.children[i]->Rect(), early.children[i]->Rect()) << c.label;
  }
  // The top-right child sits in the parent's top-right corner (parent spans x 0..300, y -200..0).
  ExpectNear(glm::vec2(late.children[1]->GetNode().LocalPosition()), {290, -12}, "local position", "top-right");

  // Later resizes keep following.
  late.parent->SetSizeDelta({500, 100});
  // At 500 x 100 the stretched children change size as well, but the anchored positions stay as
  // they were given.
  for (std::size_t i = 0; i < std::size(kPlacements); ++i)
    ExpectNear(late.children[i]->AnchoredPosition(), kPlacements[i].anchoredPosition, "anchored position",
               kPlacements[i].label);
}

// The root spans x -200..200 and y -400..400. The panel's size delta of -40 leaves a margin of 20
// on each side, so it reaches (180, 380), and the button's top-right corner sits 5 inside that at
// (175, 375). The outcome must be the same in all four orders.
TEST(RectTransform, NestedRectanglesSizedOutsideInOrInsideOutGiveTheSameLayout) {
  // A root, a panel stretched inside it with a margin, a button in the
  // panel's top-right corner; sized in every order relative to the placing.
  const struct {
    const char* label;
    bool rootFirst, panelFirst;
  } orders[] = {{"all sized first", true, true},
                {"root sized last", false, true},
                {"panel sized last", true, false},
                {"both sized last", false, false}};
  std::vector<glm::vec3> corners;
  for (const auto& o : orders) {
    World world;
    RectTransform* button = nullptr;
    world.Build([&] {
      Node* rootNode = world.CreateNode("root");
      auto* root = rootNode->AddComponent<RectTransform>();
      Node* panelNode = world.CreateNode("panel", rootNode);
      auto* panel = panelNode->AddComponent<RectTransform>();
      auto sizeRoot = [&] { root->SetSizeDelta({400, 800}); };
      auto sizePanel = [&] { panel->SetGeometry({0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}); };
      if (o.rootFirst) sizeRoot();
      if (o.panelFirst) sizePanel();
      // The button is placed between the two possible moments of sizing, so in three of the four
      // orders at least one rectangle above it still has to change.
      button = world.CreateNode("button", panelNode)->AddComponent<RectTransform>();
      button->SetGeometry({1, 1}, {1, 1}, {1, 1}, {50, 50}, {-5, -5});
      if (!o.panelFirst) sizePanel();
      if (!o.rootFirst) sizeRoot();
    });
    ExpectNear(button->AnchoredPosition(), {-5, -5}, "anchored position", o.label);
    ExpectNear(button->GetWorldCorners()[2], {175, 375, 0}, "top-right corner", o.label);
  }
}

// The children get their geometry while their parent node has no rectangle, and must be laid out
// again when the canvas brings one. World corners are then screen pixels from the bottom left: the
// toggle's top-right corner is (1000 - 10, 2000 - 20) = (990, 1980), and (1990, 980) once the
// screen has turned.
TEST(Canvas, ChildrenPlacedBeforeTheRootCanvasHasItsRectangleFollowTheScreenEdges) {
  World world;
  Screen::Of(world).SetSize(1000, 2000, 400);
  RectTransform* toggle = nullptr;
  RectTransform* bar = nullptr;
  world.Build([&] {  // the canvas brings its rectangle when it wakes, after this
    Node* canvas = world.CreateNode("canvas");
    canvas->AddComponent<Canvas>();
    toggle = world.CreateNode("toggle", canvas)->AddComponent<RectTransform>();
    toggle->SetGeometry({1, 1}, {1, 1}, {1, 1}, {80, 40}, {-10, -20});
    bar = world.CreateNode("bar", canvas)->AddComponent<RectTransform>();
    bar->SetGeometry({0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 0});
  });
  ExpectNear(toggle->AnchoredPosition(), {-10, -20}, "anchored position", "toggle");
  ExpectNear(toggle->GetWorldCorners()[2], {990, 1980, 0}, "top-right corner", "toggle");
  ExpectNear(bar->GetWorldCorners()[0], {0, 0, 0}, "bottom-left corner", "bar");
  ExpectNear(bar->GetWorldCorners()[2], {1000, 100, 0}, "top-right corner", "bar");
  Screen::Of(world).SetSize(2000, 1000);
  ExpectNear(toggle->GetWorldCorners()[2], {1990, 980, 0}, "top-right corner after a turn", "toggle");
}

// The root canvas covers the screen: its corners are screen pixels at any scale factor.
TEST(Canvas, AnOverlayRootSizesItsRectangleToTheScreenOverTheScaleFactor) {
  World world;
  Screen::Of(world).SetSize(1000, 2000, 400);
  Node* node = world.CreateNode("canvas");
  // Added outside a Build, the canvas has its rectangle by the time the next line asks for it.
  auto* canvas = node->AddComponent<Canvas>();
  auto* rt = node->GetComponent<RectTransform>();
  ASSERT_NE(rt, nullptr) << "a root canvas brings its rectangle";
  // The rectangle's size is the screen divided by the factor, and the corners multiply it back: at
  // 2 it is 500 x 1000 units, and 500 * 2 = 1000 pixels across.
  const struct {
    float scale;
    glm::vec2 size;
  } cases[] = {{1.0f, {1000, 2000}}, {2.0f, {500, 1000}}, {0.5f, {2000, 4000}}};
  for (const auto& c : cases) {
    canvas->SetScaleFactor(c.scale);
    EXPECT_EQ(rt->Rect().Size(), c.size) << c.scale;
    const auto corners = rt->GetWorldCorners();
    ExpectNear(corners[0], {0, 0, 0}, "bottom-left", "canvas");
    ExpectNear(corners[2], {1000, 2000, 0}, "top-right", "canvas");
  }
  // The factor divides the screen size, so zero and negative values are turned down and the last
  // accepted one, 0.5, stays.
  canvas->SetScaleFactor(0.0f);
  canvas->SetScaleFactor(-1.0f);
  EXPECT_EQ(canvas->ScaleFactor(), 0.5f) << "refused";

  // A resize reaches the canvas and the rectangles stretched inside it.
  auto* panel = world.CreateNode("panel", node)->AddComponent<RectTransform>();
  panel->SetAnchorMin({0, 0});
  panel->SetAnchorMax({1, 1});
  panel->SetSizeDelta({0, 0});
  int panelChanges = 0;
  auto token = panel->OnDimensionsChanged.Subscribe([&] { ++panelChanges; });
  canvas->SetScaleFactor(1.0f);
  Screen::Of(world).SetSize(2000, 1000);
  EXPECT_EQ(panel->Rect().Size(), glm::vec2(2000, 1000));
  // One report for the factor, which takes the panel from 2000 x 4000 to 1000 x 2000, and one for
  // the screen, which takes it to 2000 x 1000.
  EXPECT_EQ(panelChanges, 2);
}

// The screen's size goes to a root canvas drawn over the screen. A canvas below another canvas is
// not a root and keeps its 10 x 10, and one in world space keeps its 3 x 4 although it is a root.
TEST(Canvas, NestedAndWorldSpaceCanvasesKeepTheirOwnRectangles) {
  World world;
  Node* root = world.CreateNode("root");
  root->AddComponent<Canvas>();
  Node* nestedNode = world.CreateNode("nested", root);
  auto* nestedRect = nestedNode->AddComponent<RectTransform>();
  nestedRect->SetSizeDelta({10, 10});
  auto* nested = nestedNode->AddComponent<Canvas>();
  EXPECT_FALSE(nested->IsRootCanvas());
  RectTransform* worldRect = nullptr;
  // The render mode has to be in place when the canvas wakes. Woken in its default mode, a root
  // canvas would size the rectangle to the screen and the 3 x 4 would be lost.
  world.Build([&] {  // set up before it wakes, as a scene builder does
    Node* worldNode = world.CreateNode("in the world");
    worldRect = worldNode->AddComponent<RectTransform>();
    worldRect->SetSizeDelta({3, 4});
    worldNode->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
  });
  Screen::Of(world).SetSize(640, 480);
  EXPECT_EQ(nestedRect->Rect().Size(), glm::vec2(10, 10));
  EXPECT_EQ(worldRect->Rect().Size(), glm::vec2(3, 4));
  EXPECT_EQ(root->GetComponent<RectTransform>()->Rect().Size(), glm::vec2(640, 480));
}

}  // namespace
}  // namespace Mirvel::Engine
