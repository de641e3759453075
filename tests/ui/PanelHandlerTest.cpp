// The floating panel: default places, the on-screen correction, drags of
// static and movable panels, resize steps, double taps and queued folds.
#include <gtest/gtest.h>

#include "engine/InputState.h"
#include "ui/PanelHandler.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Testing::UiTestWorld;

// A 200 x 300 panel on a 1000 x 2000 screen. Anchors and pivot are at the top left, so an anchored
// position is the distance of the panel's top left corner from that of the canvas, and y becomes
// more negative further down.
class PanelHandlerTest : public ::testing::Test {
 protected:
  PanelHandlerTest() {
    t.Device().SetScreen(1000, 2000, 400.0f);
    t.Frames(2);
    canvas = t.Canvas();
    rect = t.Rect(canvas, "Panel", {200, 300});
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
  }
  // Places the component on the prepared rectangle. The fields are set before the two frames run,
  // and in those frames the panel moves to its default place, so a test that wants another
  // position must set it afterwards.
  PanelHandler* Add(positionEnum where, glm::vec2 offset = {0, 0}, bool isStatic = false) {
    panel = rect->GetNode().AddComponent<PanelHandler>();
    panel->defaultPosition = where;
    panel->offset = offset;
    panel->isStatic = isStatic;
    t.Frames(2);
    return panel;
  }
  void Pointer(glm::vec2 p) { t.world.Service<Engine::InputState>().SetMousePosition(p); }
  glm::vec2 At() const { return rect->AnchoredPosition(); }

  UiTestWorld t;
  // Initialised after t and before the constructor's body, so the scope is already open while the
  // canvas is made; it closes before the world is destroyed.
  Engine::World::Scope scope{t.world};
  Engine::Node* canvas = nullptr;
  Engine::RectTransform* rect = nullptr;
  PanelHandler* panel = nullptr;
};

// The margins are 1 % of the screen. Left is 0.01 * 1000 = 10, right 990 - 200 = 790, centred
// (1000 - 200) / 2 = 400. Top is -0.01 * 2000 = -20, bottom 300 - 1980 = -1680, middle -(2000 -
// 300) / 2 = -850.
TEST_F(PanelHandlerTest, DefaultPlacesFollowTheTableAndAddTheOffset) {
  struct Case {
    positionEnum where;
    glm::vec2 expected;
  };
  // W = 1000, H = 2000, w = 200, h = 300.
  const Case cases[] = {
      {positionEnum::Center, {400, -850}},     {positionEnum::LowerCenter, {400, -1680}},
      {positionEnum::UpperCenter, {400, -20}}, {positionEnum::LowerLeft, {10, -1680}},
      {positionEnum::MiddleLeft, {10, -850}},  {positionEnum::UpperLeft, {10, -20}},
      {positionEnum::MiddleRight, {790, -850}}, {positionEnum::UpperRight, {790, -20}},
  };
  Add(positionEnum::Center);
  for (const Case& c : cases) {
    panel->defaultPosition = c.where;
    panel->SetDefaultPosition();
    EXPECT_NEAR(At().x, c.expected.x, 0.01f) << static_cast<int>(c.where);
    EXPECT_NEAR(At().y, c.expected.y, 0.01f) << static_cast<int>(c.where);
  }
}

TEST_F(PanelHandlerTest, LowerRightWithOffsetKeepsItsMarginsOnScreen) {
  Add(positionEnum::LowerRight, {-20, 40});
  EXPECT_NEAR(At().x, 0.99f * 1000 - 200 - 20, 0.01f);
  EXPECT_NEAR(At().y, 300 - 0.99f * 2000 + 40, 0.01f);
  // Pushed past the right edge: with a right margin it moves back, keeping it.
  rect->SetAnchoredPosition({950, -1000});
  panel->CheckIfWindowOffScreen();
  EXPECT_NEAR(At().x, 0.99f * 1000 + 20 - 200, 0.01f);
  EXPECT_FLOAT_EQ(rect->SizeDelta().x, 200.0f);
}

// At x = 850 the right edge lies at 1050, beyond the 1000 wide screen. Without an offset the panel
// gives up width instead of moving; the test fixes only the limits of the new width.
TEST_F(PanelHandlerTest, PastTheRightEdgeWithoutMarginShrinksDownToTheMinimum) {
  Add(positionEnum::Center);
  panel->minimumWidth = 100;
  rect->SetAnchoredPosition({850, -1000});
  panel->CheckIfWindowOffScreen();
  EXPECT_LT(rect->SizeDelta().x, 200.0f);
  EXPECT_GE(rect->SizeDelta().x, 100.0f);
  EXPECT_NEAR(At().x, 850.0f, 0.01f);
}

// The pointer goes 50 right and 40 down, so a movable panel ends at (150, -540). The start event
// comes for a static panel too, whose position is checked only after the drag has ended.
TEST_F(PanelHandlerTest, DragMovesAMovablePanelAndLeavesAStaticOneWhereItIs) {
  for (bool isStatic : {false, true}) {
    SCOPED_TRACE(isStatic);
    rect->SetAnchoredPosition({100, -500});
    if (!panel) Add(positionEnum::Center, {0, 0}, false);
    panel->isStatic = isStatic;
    // Needed again because Add() lets the panel go to its default place in the first round.
    rect->SetAnchoredPosition({100, -500});
    int started = 0;
    auto token = panel->OnDraggingStarted().Subscribe([&] { ++started; });
    Pointer({300, 1000});
    panel->SetDragState(true);
    Pointer({350, 960});
    panel->Drag();
    panel->SetDragState(false);
    EXPECT_EQ(started, 1);
    const glm::vec2 expected = isStatic ? glm::vec2(100, -500) : glm::vec2(150, -540);
    EXPECT_NEAR(At().x, expected.x, 0.01f);
    EXPECT_NEAR(At().y, expected.y, 0.01f);
    // The handler refers to a local of this round while the panel lives on into the next, so it
    // has to be unsubscribed here.
    token.Remove();
  }
}

// The ignored step does not lose the pointer's movement. The last step takes it in full: 240 - 140
// = 100 is raised to the minimum of 150, and 330 - 230 = 100 to 250.
TEST_F(PanelHandlerTest, ResizeStepsAreLimitedAndClampedToTheMinimum) {
  Add(positionEnum::Center);
  panel->minimumWidth = 150;
  panel->minimumHeight = 250;
  Pointer({500, 1000});
  panel->SetDragState(true);
  t.Run(0.1);
  Pointer({540, 970});  // right 40, down 30
  panel->Resize();
  EXPECT_FLOAT_EQ(rect->SizeDelta().x, 240.0f);
  EXPECT_FLOAT_EQ(rect->SizeDelta().y, 330.0f);
  Pointer({400, 1200});  // within 0.05 s: ignored
  panel->Resize();
  EXPECT_FLOAT_EQ(rect->SizeDelta().x, 240.0f);
  t.Run(0.1);
  panel->Resize();  // left 140, up 230: clamped
  EXPECT_FLOAT_EQ(rect->SizeDelta().x, 150.0f);
  EXPECT_FLOAT_EQ(rect->SizeDelta().y, 250.0f);
}

// The shorter gap puts the panel back to its default (10, -20) and stores that place as the
// portrait position; after the longer one it stays at (300, -700).
TEST_F(PanelHandlerTest, DoubleTapWithinPointThreeSecondsResetsThePanel) {
  for (double gap : {0.28125, 0.3125}) {  // exact in binary, either side of 0.3 s
    SCOPED_TRACE(gap);
    if (!panel) Add(positionEnum::UpperLeft);
    rect->SetAnchoredPosition({300, -700});
    panel->numberOfTaps = 0;
    panel->CountTap();
    t.Run(gap);
    panel->CountTap();
    const bool reset = gap < 0.3;
    EXPECT_EQ(At() == glm::vec2(10, -20), reset);
    if (reset) EXPECT_EQ(panel->portraitPosition, rect->GetNode().Position());
    // Lets the last tap grow old, so that it cannot pair with the first tap of the next round.
    t.Run(1);
  }
}

// The node starts inactive so that opening has something to do. The close request arrives in the
// same frame and waits in the queue, so both events come, in the order requested.
TEST_F(PanelHandlerTest, AFoldRequestedWhileOneRunsWaitsForIt) {
  Add(positionEnum::Center);
  rect->GetNode().SetActive(false);
  std::vector<std::string> events;
  panel->Listen(panel->OnViewOpened, [&] { events.push_back("opened"); });
  panel->Listen(panel->OnViewClosed, [&] { events.push_back("closed"); });
  panel->FoldOut(true);
  panel->FoldOut(false);
  // Opening starts from a height scale of 0, set within the call.
  EXPECT_EQ(rect->GetNode().LocalScale().y, 0.0f);
  EXPECT_EQ(panel->QueuedFoldRequests(), 1u);
  t.Run(0.3);
  EXPECT_EQ(events, std::vector<std::string>{"opened"});
  t.Run(0.3);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "closed"}));
  EXPECT_FALSE(rect->GetNode().ActiveSelf());
  EXPECT_FALSE(panel->isOpen);
}

// Under ASan the layout event would reach the freed panel if it still held it.
TEST_F(PanelHandlerTest, ADestroyedPanelHearsNoMoreLayoutChanges) {
  Add(positionEnum::Center);
  auto& changed = t.Detector().OnDimensionsChanged;
  const std::size_t before = changed.Count();
  t.world.DestroyImmediate(&rect->GetNode());
  // Exactly one subscriber less, so the panel had subscribed once and was removed as it was
  // destroyed, without waiting for a frame.
  EXPECT_EQ(changed.Count(), before - 1);
  t.Turn();
  t.Run(1);
  changed.Raise();
}

}  // namespace
}  // namespace Mirvel::UI
