/*
 * Lays out canvases in a UiScene, feeds it touches or mouse positions and checks which node gets
 * which pointer event. GraphicRaycaster picks the topmost graphic under a point, and the event
 * goes to the first handler found from that node upward. The recorders append their calls to one
 * shared journal, so a test can compare the whole order across nodes. The last tests put Button
 * and ScrollRect on the same route to check clicks, drags and interactability.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/GraphicRaycaster.h"
#include "engine/ScrollRect.h"
#include "UiScene.h"
#include <algorithm>

namespace Mirvel::Engine {
namespace {

using Testing::DragRecorder;
using Testing::PointerRecorder;
using Testing::UiScene;
using Journal = std::vector<std::string>;

// Names the node on top at p, or gives "none" when nothing is hit, so that the tables can hold
// plain strings.
std::string TopHit(UiScene& s, glm::vec2 p) {
  RaycastResult hit = GraphicRaycaster::Raycast(s.world, p);
  return hit.IsValid() ? hit.GetNode()->Name() : "none";
}

TEST(GraphicRaycaster, TopmostHitFollowsSortOrderThenDrawingOrderAndSkipsWhatCannotBeHit) {
  UiScene s;
  // The high canvas comes first in the scene, so only its sort order can put it on top.
  Node* high = s.MakeCanvas("high", 5);
  s.MakeRect(high, "overlay", {700, 700}, {200, 200});

  Node* low = s.MakeCanvas("low", 0);
  // The floor lies beneath the rest of this canvas, so a graphic that is skipped gives "floor"
  // while a ray that meets nothing gives "none".
  s.MakeRect(low, "floor", {0, 0}, {1000, 2000});
  Node* back = s.MakeRect(low, "back", {0, 0}, {400, 400});
  s.MakeRect(back, "child", {50, 50}, {100, 100});
  s.MakeRect(low, "front", {200, 200}, {400, 400});
  // Covers the same area as overlay and comes later in the scene, so it would win at {800, 800} if
  // scene order alone decided between canvases.
  s.MakeRect(low, "under", {700, 700}, {200, 200});

  Node* blocked = s.MakeRect(low, "blocked", {0, 1000}, {300, 300});
  // The setting reaches down the hierarchy: blockedChild has an image and no group of its own, yet
  // a ray at {100, 1100} passes through both to the floor.
  blocked->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
  s.MakeRect(blocked, "blockedChild", {0, 0}, {300, 300});
  Node* looseGroup = s.MakeRect(low, "looseGroup", {400, 1000}, {100, 100});
  auto* disabledGroup = looseGroup->AddComponent<CanvasGroup>();
  disabledGroup->SetBlocksRaycasts(false);
  disabledGroup->SetEnabled(false);  // a disabled group blocks nothing

  s.MakeRect(low, "hidden", {600, 1000}, {100, 100})->SetActive(false);
  s.MakeRect(low, "label", {800, 1000}, {100, 100})->GetComponent<Image>()->SetRaycastTarget(false);
  s.MakeRect(low, "bare", {0, 1500}, {100, 100}, /*image=*/false);
  Node* off = s.MakeRect(low, "off", {200, 1500}, {100, 100});
  off->GetComponent<Image>()->SetEnabled(false);

  const struct {
    glm::vec2 point;
    const char* expected;
  } cases[] = {
      {{300, 300}, "front"},      // later sibling over earlier one
      {{100, 100}, "child"},      // child over its parent
      {{20, 20}, "back"},
      {{399, 100}, "back"},       // min edge in, max edge out
      {{400, 100}, "floor"},
      {{800, 800}, "overlay"},    // higher sort order over a later canvas
      {{100, 1100}, "floor"},     // group that does not block raycasts
      {{450, 1050}, "looseGroup"},
      {{650, 1050}, "floor"},     // inactive
      {{850, 1050}, "floor"},     // not a raycast target
      {{50, 1550}, "floor"},      // no graphic
      {{250, 1550}, "floor"},     // disabled graphic
      {{1000, 100}, "none"},      // off the screen
  };
  for (const auto& c : cases) EXPECT_EQ(TopHit(s, c.point), c.expected) << c.point.x << "," << c.point.y;

  // The only other canvas has its overlay at 700 to 900, so with this one inactive nothing is left
  // at the point.
  low->SetActive(false);
  EXPECT_EQ(TopHit(s, {300, 300}), "none");
}

TEST(GraphicRaycaster, ScreenPixelsMapToCanvasUnitsByTheScaleFactor) {
  UiScene s;
  Node* canvas = s.MakeCanvas("canvas", 0, 2.0f);
  s.MakeRect(canvas, "button", {10, 10}, {50, 50});  // pixels 20..120
  EXPECT_EQ(TopHit(s, {21, 21}), "button");
  // 119 / 2 = 59.5 lies inside the rect's 10..60 canvas units, while 121 / 2 = 60.5 below lies
  // outside. Without the scaling this point would miss.
  EXPECT_EQ(TopHit(s, {119, 119}), "button");
  EXPECT_EQ(TopHit(s, {121, 60}), "none");
  EXPECT_EQ(TopHit(s, {15, 60}), "none");
}

// Two rects side by side, left over x 0..200 and right over x 200..400, recording into one
// journal. A test crosses from one to the other by moving past x = 200.
class PointerRouting : public ::testing::Test {
 protected:
  PointerRouting() {
    canvas = s.MakeCanvas("canvas");
    // The recorders sit on parents: the graphic hit is a child without handlers.
    left = s.MakeRect(canvas, "left", {0, 0}, {200, 200}, false);
    left->AddComponent<DragRecorder>(&journal, "left");
    s.MakeRect(left, "leftFace", {0, 0}, {200, 200});
    right = s.MakeRect(canvas, "right", {200, 0}, {200, 200});
    right->AddComponent<PointerRecorder>(&journal, "right");
  }
  UiScene s;
  Journal journal;
  Node* canvas;
  Node* left;
  Node* right;
};

TEST_F(PointerRouting, ATapGoesToTheFirstHandlerUpTheHierarchy) {
  // The hit is leftFace, which has no recorder, so the events climb to left. A touch exists only
  // while it is down, so Enter comes with the press and Exit with the release.
  s.Tap({50, 50});
  EXPECT_EQ(journal, (Journal{"left.Enter", "left.Down", "left.Up", "left.Click", "left.Exit"}));
}

TEST_F(PointerRouting, MovingPastTheDragThresholdTurnsThePressIntoADrag) {
  const struct {
    float moveBy;
    bool clicks;
  } cases[] = {{9.9f, true}, {10.0f, false}, {40.0f, false}};
  // The threshold is inclusive: a move of 9.9 still clicks, and exactly 10 already drags.
  for (const auto& c : cases) {
    journal.clear();
    s.Down(1, {50, 50});
    s.Move(1, {50 + c.moveBy, 50});
    s.Up(1, {50 + c.moveBy, 50});
    const bool clicked = std::find(journal.begin(), journal.end(), "left.Click") != journal.end();
    const bool dragged = std::find(journal.begin(), journal.end(), "left.BeginDrag") != journal.end();
    EXPECT_EQ(clicked, c.clicks) << c.moveBy;
    EXPECT_EQ(dragged, !c.clicks) << c.moveBy;
    if (dragged) {
      // A drag replaces the click. Drop goes to left itself, since even the longest move ends at x
      // = 90, still inside it.
      EXPECT_EQ(journal, (Journal{"left.Enter", "left.Down", "left.BeginDrag", "left.Drag", "left.Up", "left.Drop",
                                  "left.EndDrag", "left.Exit"}))
          << c.moveBy;
    }
  }
}

TEST_F(PointerRouting, ReleasingOverAnotherNodeIsNoClickAndMovesEnterAndExit) {
  auto* drag = left->GetComponent<DragRecorder>();
  drag->SetEnabled(false);  // no drag handler: the press stays a press
  left->AddComponent<PointerRecorder>(&journal, "left");
  s.Down(1, {50, 50});
  s.Move(1, {250, 50});
  s.Up(1, {250, 50});
  // Up goes to the node that took the press, even with the pointer over right, and there is no
  // Click because press and release hit different nodes. Enter and Exit follow the pointer
  // instead.
  EXPECT_EQ(journal, (Journal{"left.Enter", "left.Down", "left.Exit", "right.Enter", "left.Up", "right.Exit"}));
}

TEST_F(PointerRouting, EnterAndExitStopAtTheAncestorBothNodesShare) {
  // Takes the right half of left, x 100..200, so the mouse can go from parent to child and back
  // without leaving left.
  Node* inner = s.MakeRect(left, "inner", {100, 0}, {100, 200});
  inner->AddComponent<PointerRecorder>(&journal, "inner");
  s.Input().SetMousePresent(true);
  s.Input().SetMousePosition({50, 50});
  s.world.Step(UiScene::kFrame);
  s.Input().SetMousePosition({150, 50});
  s.world.Step(UiScene::kFrame);
  s.Input().SetMousePosition({50, 50});
  s.world.Step(UiScene::kFrame);
  s.Input().SetMousePresent(false);
  s.world.Step(UiScene::kFrame);
  // Moving onto the child gives no left.Exit, and moving back gives no second left.Enter, because
  // left contains both nodes. Its Exit comes only when the mouse is gone.
  EXPECT_EQ(journal, (Journal{"left.Enter", "inner.Enter", "inner.Exit", "left.Exit"}));
}

TEST_F(PointerRouting, ATouchThatVanishesIsReleasedAndAnEndedTouchIsNotSeenTwice) {
  s.Down(1, {50, 50});
  // A move of 40 starts a drag; the journal is then cleared so that it holds only what the
  // vanishing touch causes.
  s.Move(1, {90, 50});
  journal.clear();
  // The touch disappears without an Ended phase, so the press and the drag have to be finished for
  // it, or left would stay pressed.
  s.Input().SetTouches({});
  s.world.Step(UiScene::kFrame);
  EXPECT_EQ(journal, (Journal{"left.Up", "left.Drop", "left.EndDrag", "left.Exit"}));

  journal.clear();
  s.Input().SetTouches({{2, {250, 50}, TouchPhase::Ended}});  // a tap within one frame
  s.world.Step(UiScene::kFrame);
  s.world.Step(UiScene::kFrame);  // the feeder forgot BeginFrame: the touch is still listed
  EXPECT_EQ(journal, (Journal{"right.Enter", "right.Down", "right.Up", "right.Click", "right.Exit"}));
}

TEST_F(PointerRouting, QuickTapsOnOneNodeCountUpTheClicks) {
  auto* rec = right->GetComponent<PointerRecorder>();
  s.Tap({250, 50});
  EXPECT_EQ(rec->lastClickCount, 1);
  s.Tap({250, 50});
  EXPECT_EQ(rec->lastClickCount, 2);
  // A pause of 0.5 s in world time ends the run of taps, so the next one counts as 1 again.
  s.world.RunFor(0.5, UiScene::kFrame);
  s.Tap({250, 50});
  EXPECT_EQ(rec->lastClickCount, 1);
}

TEST(ButtonRouting, AButtonInsideAScrollViewLetsGoWhenTheListIsDragged) {
  UiScene s;
  Node* canvas = s.MakeCanvas("canvas");
  Node* view = s.MakeRect(canvas, "view", {0, 0}, {400, 400});
  auto* scroll = view->AddComponent<ScrollRect>();
  // Content starts at y = -600, so the button at 700 inside it covers 100..200 in the view and the
  // touches at y = 150 land on it.
  Node* content = s.MakeRect(view, "content", {0, -600}, {400, 1000}, false);
  scroll->content = content->GetComponent<RectTransform>()->Weak<RectTransform>();
  scroll->horizontal = false;
  // Without inertia the content stays where the finger leaves it, so its final position can be
  // checked exactly.
  scroll->inertia = false;
  Node* buttonNode = s.MakeRect(content, "button", {0, 700}, {400, 100});
  auto* button = buttonNode->AddComponent<Button>();
  int clicks = 0;
  auto token = button->OnClick().Subscribe([&] { ++clicks; });

  s.Tap({100, 150});
  EXPECT_EQ(clicks, 1);

  s.Down(1, {100, 150});
  EXPECT_TRUE(button->IsPressed());
  // A move of 30 passes the drag threshold, and the drag goes to the ScrollRect further up, not to
  // the button that took the press.
  s.Move(1, {100, 180});
  EXPECT_FALSE(button->IsPressed()) << "the button gets its pointer up when the list takes the drag";
  s.Up(1, {100, 180});
  EXPECT_EQ(clicks, 1);
  // -600 + 30 = -570: the content follows the whole move, including the part below the threshold.
  EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->AnchoredPosition().y, -570.0f);
}

TEST(ButtonRouting, ClicksNeedAnInteractableButtonAndInteractableGroupsAbove) {
  UiScene s;
  Node* canvas = s.MakeCanvas("canvas");
  Node* panel = s.MakeRect(canvas, "panel", {0, 0}, {400, 400}, false);
  auto* group = panel->AddComponent<CanvasGroup>();
  auto* button = s.MakeRect(panel, "button", {0, 0}, {400, 400})->AddComponent<Button>();
  int clicks = 0;
  auto token = button->OnClick().Subscribe([&] { ++clicks; });

  // In the last row the group is not interactable but also disabled, so it has no say and the
  // clicks go through.
  const struct {
    bool buttonInteractable, groupInteractable, groupEnabled;
    int clicks;
  } cases[] = {{true, true, true, 1}, {false, true, true, 0}, {true, false, true, 0}, {true, false, false, 1}};
  for (const auto& c : cases) {
    clicks = 0;
    button->SetInteractable(c.buttonInteractable);
    group->SetInteractable(c.groupInteractable);
    group->SetEnabled(c.groupEnabled);
    s.Tap({100, 100});
    button->Press();
    // Each row presses twice, once by touch and once through Press, and both must obey the same
    // rule.
    EXPECT_EQ(clicks, 2 * c.clicks) << c.buttonInteractable << c.groupInteractable << c.groupEnabled;
  }
}

TEST(ButtonRouting, ReplaceOnClickHandsOverTheListeners) {
  UiScene s;
  auto* button = s.MakeRect(s.MakeCanvas("canvas"), "button", {0, 0}, {100, 100})->AddComponent<Button>();
  int old = 0;
  auto token = button->OnClick().Subscribe([&] { ++old; });
  // The caller now owns the old event with its listeners, and the button goes on with one that has
  // none. Press therefore reaches nobody until the old event is raised by hand.
  std::unique_ptr<Event<>> kept = button->ReplaceOnClick();
  button->Press();
  EXPECT_EQ(old, 0);
  kept->Raise();
  EXPECT_EQ(old, 1);
}

TEST(ButtonRouting, AHandlerMayDestroyTheNodeItWasCalledOn) {
  UiScene s;
  Node* node = s.MakeRect(s.MakeCanvas("canvas"), "button", {0, 0}, {100, 100});
  auto* button = node->AddComponent<Button>();
  // The node goes while its own click is still being delivered, and a tap normally has an Exit to
  // send after that. Neither the button nor the event routing may touch the node once the handler
  // returns.
  auto token = button->OnClick().Subscribe([&] { s.world.DestroyImmediate(node); });
  s.Tap({50, 50});
  EXPECT_EQ(s.world.FindNode("button"), nullptr);
  s.Tap({50, 50});  // nothing left to hit
}

}  // namespace
}  // namespace Mirvel::Engine
