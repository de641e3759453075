// The bottom sheet on a simulated phone: bounds, damped overshoot, the
// release rule, the animation queue (also behind flings and snaps), layout
// per device class and orientation, and the handle's click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestWorld.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/ContentSizeFitter.h"
#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/InputState.h"
#include "engine/VerticalLayoutGroup.h"
#include "ui/ClickHandler.h"
#include "ui/IPoiPanelEnvironment.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiScrollRect.h"

namespace Mirvel::UI {
namespace {

using Engine::Node;
using Engine::PointerEventData;
using Engine::RectTransform;

// The sizes differ from one another, so a missing or doubled part shows up in a sum. With two rows
// the bar is (40 + 10) + (60 + 10) + 8 + 4 = 132 high, and 162 with the handle.
constexpr float kHandle = 30.0f;
constexpr float kRow1 = 40.0f;
constexpr float kRow2 = 60.0f;
constexpr float kSpacing = 10.0f;
constexpr int kPadTop = 8;
constexpr int kPadBottom = 4;
// (row + spacing) per row plus the padding.
constexpr float kNavBar = (kRow1 + kSpacing) + (kRow2 + kSpacing) + kPadTop + kPadBottom;
constexpr float kEps = 1e-3f;

// Passes the drags the event system finds on the handle on to the sheet, as
// the scene does for its handle.
class DragForwarder : public Engine::Component,
                      public Engine::IBeginDragHandler,
                      public Engine::IDragHandler,
                      public Engine::IEndDragHandler {
 public:
  // A weak pointer, so the forwarder neither keeps the sheet alive nor calls into one that is
  // gone; Get() is checked before each use.
  Engine::WeakPtr<PoiPanelLayoutController> target;
  // Nothing to pass on here: the sheet is driven by drag steps and the release alone. The handler
  // is still part of the interface the event system uses to start a drag.
  void OnBeginDrag(PointerEventData&) override {}
  void OnDrag(PointerEventData& d) override {
    if (auto* t = target.Get()) t->OnPanelDrag(d);
  }
  void OnEndDrag(PointerEventData& d) override {
    if (auto* t = target.Get()) t->OnPanelReleaseDrag(d);
  }
};

// Builds the sheet by hand: a panel with a handle, a navigation bar and a scrolling list stacked
// vertically, plus a collider node, all wired to a real controller. The tests then call the
// controller directly or feed touches, and read the result as heights in canvas units.
class SheetFixture {
 public:
  // `rows` fills or empties the navigation bar, and `contentHeight` sets the list's length.
  // `configure` gets the controller after its references are set but before it is activated, which
  // is the place for layouts and environments that must be there at start-up.
  explicit SheetFixture(bool rows = true, float contentHeight = 300.0f, bool tablet = false,
                        std::function<void(PoiPanelLayoutController&)> configure = {}) {
    // The device class is switched, and given time to take effect, before the canvas is made, so
    // the sheet is built on the tablet's canvas from the start.
    if (tablet) {
      w.Tablet();
      w.Run(0.5);
    }
    canvasNode = w.Canvas();
    w.Frames(1);
    Node* panelNode = w.world.CreateNode("sheet", canvasNode);
    // Stays inactive until the last line of the constructor. Otherwise the controller could start
    // while its references are still empty.
    panelNode->SetActive(false);
    auto* panelRt = panelNode->AddComponent<RectTransform>();
    panelRt->SetAnchorMin({0.5f, 0.0f});
    panelRt->SetAnchorMax({0.5f, 0.0f});
    // Anchored to the bottom edge of the canvas with the pivot at the panel's top. The vertical
    // position is therefore the height of the sheet's top edge above the bottom of the screen,
    // which is what the bounds and heights below measure.
    panelRt->SetPivot({0.5f, 1.0f});
    panelRt->SetSizeDelta({600.0f, 0.0f});
    group = panelNode->AddComponent<Engine::CanvasGroup>();
    auto* panelLayout = panelNode->AddComponent<Engine::VerticalLayoutGroup>();
    // The group only places its children and leaves their sizes alone, so the handle and the
    // viewport keep the heights given here.
    panelLayout->SetChildControlHeight(false);
    panelLayout->SetChildControlWidth(false);
    panelLayout->SetChildForceExpandHeight(false);
    panelLayout->SetChildForceExpandWidth(false);

    handle = w.Rect(panelNode, "handle", {100.0f, kHandle});
    handle->GetNode().AddComponent<Engine::Image>();
    Node* iconNode = w.world.CreateNode("icon", &handle->GetNode());
    iconNode->AddComponent<RectTransform>()->SetSizeDelta({20.0f, 20.0f});
    auto* icon = iconNode->AddComponent<ProceduralImage>();

    navBar = w.Rect(panelNode, "navbar", {600.0f, 0.0f});
    auto* navLayout = navBar->GetNode().AddComponent<Engine::VerticalLayoutGroup>();
    navLayout->SetSpacing(kSpacing);
    navLayout->SetPadding(Engine::RectOffset{0, 0, kPadTop, kPadBottom});
    navLayout->SetChildControlHeight(false);
    navLayout->SetChildForceExpandHeight(false);
    if (rows) {
      w.Rect(&navBar->GetNode(), "row1", {600.0f, kRow1});
      w.Rect(&navBar->GetNode(), "row2", {600.0f, kRow2});
    }

    // The viewport is 100 high whatever the content's height, so the list's length is measured on
    // the content node, not here.
    auto* viewport = w.Rect(panelNode, "scroll", {600.0f, 100.0f});
    scroll = viewport->GetNode().AddComponent<PoiScrollRect>();
    content = w.Rect(&viewport->GetNode(), "content", {600.0f, contentHeight});
    content->GetNode().AddComponent<Engine::ContentSizeFitter>();
    scroll->content = content->Weak<RectTransform>();
    scroll->horizontal = false;

    collider = w.world.CreateNode("collider", panelNode);
    // Starts switched off, so a test that finds it active knows the sheet turned it on during a
    // drag.
    collider->SetActive(false);

    sheet = panelNode->AddComponent<PoiPanelLayoutController>();
    sheet->panel = panelRt->Weak<RectTransform>();
    sheet->canvas = canvasNode->GetComponent<RectTransform>()->Weak<RectTransform>();
    sheet->navBarHandle = handle->Weak<RectTransform>();
    sheet->navBarContent = navBar->Weak<RectTransform>();
    sheet->scrollRect = scroll->Weak<PoiScrollRect>();
    sheet->ScrollCollider = collider->Weak();
    sheet->dragHandleIcon = icon->Weak<ProceduralImage>();
    if (configure) configure(*sheet);
    panelNode->SetActive(true);
  }

  // Lets the layout settle, then opens the sheet fully.
  void Settle() { w.Run(0.5); }
  void Open() {
    Settle();
    // The show is animated. Running 0.75 s lets it finish, so the sheet is at its upper bound and
    // idle when the test goes on.
    sheet->Show();
    w.Run(0.75);
  }

  // These three ask the sheet anew on each call. A test that needs an earlier value has to copy it
  // first, because both the height and the bounds can change during the test.
  float H() const { return sheet->SheetHeight(); }
  float L() const { return sheet->GetLowerBound(); }
  float U() const { return sheet->GetUpperBound(); }

  // One drag step of `dy` screen pixels (dx sideways).
  void DragStep(float dy, float dx = 0.0f) {
    PointerEventData d;
    d.delta = {dx, dy};
    // Goes straight to the sheet, past the event system. There is no drag threshold here, so
    // within the bounds a step of 20 moves the sheet by the full 20.
    sheet->OnPanelDrag(d);
  }
  void Release() {
    PointerEventData d;
    sheet->OnPanelReleaseDrag(d);
  }
  // A sheet still, at height h, not animating.
  void PlaceAt(float h) {
    sheet->SetPositionAbsolute(h);
    // Clearing the speed matters when a release follows: without it, leftover motion could start a
    // fling and hide the rule that applies to a sheet at rest.
    sheet->SetVelocity(0.0f);
  }

  // Owns the simulated world. The raw pointers below refer to nodes and components in it and are
  // valid only as long as it lives.
  Testing::UiTestWorld w;
  Node* canvasNode = nullptr;
  Engine::CanvasGroup* group = nullptr;
  RectTransform* handle = nullptr;
  RectTransform* navBar = nullptr;
  RectTransform* content = nullptr;
  PoiScrollRect* scroll = nullptr;
  Node* collider = nullptr;
  PoiPanelLayoutController* sheet = nullptr;
};

// ---- bounds ----

struct BoundsCase {
  const char* name;
  bool rows;
  float contentHeight;
  float lowerOffset;
  float upperOffset;
  float expectL;
  float expectU;
};

class SheetBounds : public ::testing::TestWithParam<BoundsCase> {};

// Sets the offsets on the portrait phone layout, the one that applies to the fixture's default
// device, and reads both bounds once the layout has settled.
TEST_P(SheetBounds, LowerAndUpperFollowRowsContentAndOffsets) {
  const BoundsCase& c = GetParam();
  SheetFixture f(c.rows, c.contentHeight, false, [&](PoiPanelLayoutController& s) {
    s._phoneLayout._portrait.lowerBoundOffset = c.lowerOffset;
    s._phoneLayout._portrait.upperBoundOffset = c.upperOffset;
  });
  f.Settle();
  EXPECT_NEAR(f.L(), c.expectL, kEps);
  EXPECT_NEAR(f.U(), c.expectU, 0.01f);
}

// Canvas 1170 x 2532; a screen share of 0.55 gives A = 1392.6. The nav bar's
// top padding (8) joins the upper offset when a layout is applied.
const float kA = 2532.0f * 0.55f;
// The lower bound is the handle plus its offset. The upper bound adds up content, handle, bar and
// offsets: "short" gives 300 + 30 + 132 + 8 = 470. "long" would reach 2162 before the offset, so
// the screen share caps it and 1392.6 + 8 = 1400.6 remains. In the last row the sum is only 170,
// less than the lower bound of 2030, so the lower bound wins.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetBounds,
    ::testing::Values(
        BoundsCase{"short", true, 300, 0, 0, kHandle, 300 + kHandle + kNavBar + kPadTop},
        BoundsCase{"shortWithOffsets", true, 300, 20, 5, kHandle + 20, 300 + kHandle + kNavBar + 5 + kPadTop},
        BoundsCase{"long", true, 2000, 0, 0, kHandle, kA + kPadTop},
        // Without rows the lower offset is ignored and the bar is only its padding.
        BoundsCase{"noRows", false, 300, 50, 0, kHandle, 300 + kHandle + kPadTop + kPadBottom + kPadTop},
        BoundsCase{"upperNeverBelowLower", true, 0, 2000, 0, kHandle + 2000, kHandle + 2000}),
    [](const auto& info) { return std::string(info.param.name); });

// Skips Settle on purpose. Until the first layout pass both bounds are 30, the handle's height; a
// moment later the same sheet has an upper bound of 470. Code that asks too early gets a closed
// range, not a wrong height.
TEST(SheetBoundsBeforeLayout, UpperEqualsLowerUntilALayoutIsApplied) {
  SheetFixture f;
  // Activated this frame: the layout refresh has not run yet.
  EXPECT_NEAR(f.U(), f.L(), kEps);
  EXPECT_NEAR(f.L(), kHandle, kEps);
}

// ---- overshoot, release, swipe ----

TEST(SheetDrag, OvershootPastEitherBoundIsDampedAndResetOnRelease) {
  SheetFixture f;
  f.Open();
  const float u = f.U();
  ASSERT_NEAR(f.H(), u, kEps);
  std::vector<float> steps;
  // The finger moves 50 each time, but only the first step, which starts exactly at the bound, is
  // taken in full. From the second on the sheet moves 20 and then half as much each time, 87.5 in
  // total instead of 250.
  for (int i = 0; i < 5; ++i) {
    float before = f.H();
    f.DragStep(50.0f);
    steps.push_back(f.H() - before);
  }
  // The step that crosses U is whole; after it 20, 10, 5 ... whatever the finger does.
  EXPECT_NEAR(steps[0], 50.0f, kEps);
  EXPECT_NEAR(steps[1], 20.0f, kEps);
  EXPECT_NEAR(steps[2], 10.0f, kEps);
  EXPECT_NEAR(steps[3], 5.0f, kEps);
  EXPECT_NEAR(steps[4], 2.5f, kEps);

  f.Release();
  // The damping must start afresh with the next drag. Otherwise the downward overshoot below would
  // continue from the tiny steps reached here.
  EXPECT_FLOAT_EQ(f.sheet->dragFactor, PoiPanelLayoutController::kInitialDragFactor);
  f.w.Run(0.5);
  EXPECT_NEAR(f.H(), u, 0.01f);
  EXPECT_FALSE(f.sheet->isClosed);
  EXPECT_FALSE(f.sheet->IsAnimating());

  // Downwards below L: the same damped steps, and the release hides to L.
  f.PlaceAt(f.L() + 10.0f);
  // Starts 10 above the lower bound, so the first step of 40 crosses it whole and ends 30 below.
  // The first damped step is again 20, although the finger now moves 40 rather than 50.
  std::vector<float> down;
  for (int i = 0; i < 4; ++i) {
    float before = f.H();
    f.DragStep(-40.0f);
    down.push_back(f.H() - before);
  }
  EXPECT_NEAR(down[0], -40.0f, kEps);
  EXPECT_NEAR(down[1], -20.0f, kEps);
  EXPECT_NEAR(down[2], -10.0f, kEps);
  EXPECT_NEAR(down[3], -5.0f, kEps);
  f.Release();
  f.w.Run(0.75);
  EXPECT_NEAR(f.H(), f.L(), 0.01f);
  EXPECT_TRUE(f.sheet->isClosed);
  // The handle's icon must follow the closed state when a release closes the sheet, not only after
  // an explicit hide.
  EXPECT_FALSE(f.sheet->IconShowsOpen());
}

struct ReleaseCase {
  float aboveL;
  bool staysOpen;
};

class SheetRelease : public ::testing::TestWithParam<ReleaseCase> {};

// The limit belongs to the closing side: with the lower bound at 30, a release at 55 closes the
// sheet and one at 56 leaves it exactly where it is.
TEST_P(SheetRelease, StillReleaseHidesAtOrBelowTwentyFiveAboveL) {
  SheetFixture f;
  f.Open();
  // Closes the sheet first, so that `isClosed` starts out true. The rows that stay open then show
  // that the release itself marks the sheet as open, not that the flag was never touched.
  f.sheet->Hide(false);
  f.w.Run(0.75);
  ASSERT_TRUE(f.sheet->isClosed);
  const float target = f.L() + GetParam().aboveL;
  f.PlaceAt(target);
  f.Release();
  f.w.Run(0.75);
  if (GetParam().staysOpen) {
    EXPECT_NEAR(f.H(), target, kEps);
    EXPECT_FALSE(f.sheet->isClosed);
    EXPECT_TRUE(f.sheet->IconShowsOpen());
  } else {
    EXPECT_NEAR(f.H(), f.L(), 0.01f);
    EXPECT_TRUE(f.sheet->isClosed);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SheetRelease,
                         ::testing::Values(ReleaseCase{25.0f, false}, ReleaseCase{26.0f, true},
                                           ReleaseCase{0.0f, false}, ReleaseCase{120.0f, true}));

TEST(SheetDrag, SidewaysSwipeAndClosedInputNeverMoveTheSheet) {
  SheetFixture f;
  f.Open();
  f.PlaceAt(f.L() + 100.0f);
  const float h = f.H();
  // Sideways movement (30) outweighs the upward movement (20), so the step counts as a swipe and
  // its vertical part is dropped too.
  f.DragStep(20.0f, 30.0f);
  EXPECT_FLOAT_EQ(f.H(), h);
  // A sheet that does not take input ignores drags.
  f.group->SetInteractable(false);
  f.DragStep(20.0f);
  EXPECT_FLOAT_EQ(f.H(), h);
  f.group->SetInteractable(true);
  // The same step now moves the sheet by the full 20, so it was the missing input, not the step,
  // that stopped it before.
  f.DragStep(20.0f);
  EXPECT_NEAR(f.H(), h + 20.0f, kEps);
}

// Checks who gets a drag that begins on the list: the sheet or the list. `vertical` shows the
// decision, since the sheet switches the list's scrolling off while it takes the movement itself.
// The content of 2000 is far longer than the viewport, so the list really can scroll.
TEST(SheetDrag, RoutingLetsTheListScrollWhenItIsNotAtItsTopOrTheSheetIsFullyOpen) {
  SheetFixture f(true, 2000.0f);
  f.Open();
  PointerEventData up;
  up.delta = {0.0f, 15.0f};
  // Fully open: moving up scrolls the list, the sheet stays.
  float h = f.H();
  f.sheet->OnPanelDragFromScrollRect(up);
  EXPECT_FLOAT_EQ(f.H(), h);
  EXPECT_TRUE(f.scroll->vertical);
  // At the list's top, moving down moves the sheet and stops the list.
  f.scroll->SetVerticalNormalizedPosition(1.0f);
  // With the normalized position at 1 the list is at its top and has nothing left to reveal in
  // this direction, so the downward drag is free to pull the sheet.
  PointerEventData down;
  down.delta = {0.0f, -15.0f};
  f.sheet->OnPanelDragFromScrollRect(down);
  EXPECT_NEAR(f.H(), h - 15.0f, kEps);
  EXPECT_FALSE(f.scroll->vertical);
  // Scrolled away from the top: moving down scrolls the list.
  f.w.Frames(1);
  // Halfway down the list. The sheet is now 15 below fully open, yet the list still takes the
  // drag, because it can scroll back towards its top.
  f.scroll->SetVerticalNormalizedPosition(0.5f);
  h = f.H();
  f.sheet->OnPanelDragFromScrollRect(down);
  EXPECT_FLOAT_EQ(f.H(), h);
  EXPECT_TRUE(f.scroll->vertical);
}

TEST(SheetDrag, TouchesOnTheHandleDragTheSheetThroughTheEventSystem) {
  SheetFixture f;
  auto* fwd = f.handle->GetNode().AddComponent<DragForwarder>();
  fwd->target = f.sheet->Weak<PoiPanelLayoutController>();
  f.Open();
  f.PlaceAt(f.L() + 100.0f);
  f.w.Frames(1);
  const float h0 = f.H();
  // The handle is the panel's top 30 units; press in its middle.
  const float x = 50.0f;  // the panel lays the 100-wide handle out at its left
  // Plays one frame of touch input. The new touch state must be in place before the world steps,
  // because the event system reads it during that step.
  auto feed = [&](Engine::TouchPhase phase, float y) {
    auto& in = f.w.world.Service<Engine::InputState>();
    in.BeginFrame();
    in.SetTouches({Engine::Touch{1, {x, y}, phase}});
    f.w.world.Step(Testing::UiTestWorld::kFrame);
  };
  // The sheet's top edge is at 130, so the press lands at 115, halfway down the 30-unit handle.
  float y = h0 - kHandle / 2.0f;
  EXPECT_FALSE(f.sheet->fingerIsDown);
  feed(Engine::TouchPhase::Began, y);
  EXPECT_TRUE(f.sheet->fingerIsDown) << "the sheet follows the fingers";
  // Four moves of 20 make 80 in all. Since some of that goes into the drag threshold, the check
  // below accepts a range: more than 40, at most 80.
  for (int i = 0; i < 4; ++i) feed(Engine::TouchPhase::Moved, y += 20.0f);
  // The first 20 px only pass the drag threshold; the others move the sheet.
  EXPECT_GT(f.H(), h0 + 40.0f);
  EXPECT_LE(f.H(), h0 + 80.0f + kEps);
  EXPECT_TRUE(f.collider->ActiveSelf());  // steps of at least 5 units
  feed(Engine::TouchPhase::Ended, y);
  EXPECT_FALSE(f.sheet->fingerIsDown);
  // Time for any movement after the release to end. After that the collider must be off again, so
  // that it does not stay in the way of the list.
  f.w.Run(1.0);
  EXPECT_FALSE(f.sheet->IsAnimating());
  EXPECT_FALSE(f.sheet->isClosed);
  EXPECT_FALSE(f.collider->ActiveSelf());
  EXPECT_EQ(Engine::EventSystem::Of(f.w.world).CurrentSelected(), &f.sheet->GetNode());
}

// The flag follows a finger anywhere on the screen: the touch at height 500 lies above the open
// sheet, whose top edge is at 470.
TEST(SheetDrag, AFingerDownCountsOnlyWhileTheSheetTakesInputAndNotAfterADisable) {
  SheetFixture f;
  f.Settle();
  auto feed = [&](Engine::TouchPhase phase) {
    auto& in = f.w.world.Service<Engine::InputState>();
    in.BeginFrame();
    in.SetTouches({Engine::Touch{1, {500.0f, 500.0f}, phase}});
    f.w.world.Step(Testing::UiTestWorld::kFrame);
  };
  feed(Engine::TouchPhase::Began);
  EXPECT_FALSE(f.sheet->fingerIsDown) << "a hidden sheet takes no input";
  feed(Engine::TouchPhase::Ended);
  f.Open();
  feed(Engine::TouchPhase::Began);
  EXPECT_TRUE(f.sheet->fingerIsDown);
  // Disabling clears the flag in the middle of a touch. The end of that touch arrives while the
  // sheet is not listening, so without the reset the flag would stay set.
  f.sheet->SetEnabled(false);
  EXPECT_FALSE(f.sheet->fingerIsDown);
  feed(Engine::TouchPhase::Ended);
  f.sheet->SetEnabled(true);
  feed(Engine::TouchPhase::Began);
  EXPECT_TRUE(f.sheet->fingerIsDown) << "subscribed again when enabled";
  feed(Engine::TouchPhase::Ended);
  EXPECT_FALSE(f.sheet->fingerIsDown);
}

// ---- animation queue ----

TEST(SheetQueue, CallsMadeDuringAnAnimationRunOneAfterAnotherInOrder) {
  // The first hide starts at once and the other three wait. Each completion records the height at
  // which it was called, so the log shows both the order and that each movement had reached its
  // goal before the next began. Heights are cut to whole units to compare them as text.
  SheetFixture f;
  f.Open();
  std::vector<std::string> log;
  f.sheet->Hide(false, [&] { log.push_back("hide@" + std::to_string(static_cast<int>(f.H()))); });
  ASSERT_TRUE(f.sheet->IsAnimating());
  f.sheet->Show(false, false, 0.0f, [&] { log.push_back("show@" + std::to_string(static_cast<int>(f.H()))); });
  f.sheet->ScrollToPosition(200.0f, 0.25f, [&] { log.push_back("pos@" + std::to_string(static_cast<int>(f.H()))); });
  f.sheet->Hide(false, [&] { log.push_back("hide2@" + std::to_string(static_cast<int>(f.H()))); });
  EXPECT_EQ(f.sheet->QueuedCallCount(), 3u);
  // Enough for one animation but not for two, so a call that ran alongside the hide instead of
  // after it would already be in the log.
  f.w.Run(0.55);
  // Only the running hide is done; the show started after it.
  ASSERT_EQ(log.size(), 1u);
  f.w.Run(3.0);
  const int l = static_cast<int>(f.L());
  const int u = static_cast<int>(f.U());
  EXPECT_EQ(log, (std::vector<std::string>{"hide@" + std::to_string(l), "show@" + std::to_string(u), "pos@200",
                                           "hide2@" + std::to_string(l)}));
  EXPECT_TRUE(f.sheet->isClosed);
  EXPECT_EQ(f.sheet->QueuedCallCount(), 0u);
}

TEST(SheetQueue, ACallMadeDuringAFlingRunsWhenTheFlingEnds) {
  SheetFixture f(true, 2000.0f);
  f.Open();
  f.PlaceAt(f.L() + 200.0f);
  // A drag step just before the release gives the sheet speed, which turns the release into a
  // fling. Starting at 230 with an upper bound of about 1400 leaves it room to coast.
  f.DragStep(30.0f);
  f.Release();
  ASSERT_TRUE(f.sheet->IsAnimating());
  bool shown = false;
  f.sheet->Show(false, false, 0.0f, [&] { shown = true; });
  EXPECT_EQ(f.sheet->QueuedCallCount(), 1u);
  f.w.Run(3.0);
  EXPECT_TRUE(shown);
  // The fling could have ended anywhere in between. Standing at the upper bound shows that the
  // waiting show really ran afterwards.
  EXPECT_NEAR(f.H(), f.U(), 0.01f);
  EXPECT_EQ(f.sheet->QueuedCallCount(), 0u);
}

TEST(SheetQueue, ACallMadeDuringTheSnapBackRunsWhenTheSnapEnds) {
  SheetFixture f;
  f.Open();
  // Carries the sheet 50 + 20 + 10 = 80 past the upper bound, so the release has something to snap
  // back from.
  for (int i = 0; i < 3; ++i) f.DragStep(50.0f);
  f.Release();
  // The fling stops at once above U; the snap back runs for 0.25 s.
  f.w.Frames(2);
  ASSERT_TRUE(f.sheet->IsAnimating());
  bool hidden = false;
  f.sheet->Hide(false, [&] { hidden = true; });
  // A snap back counts as an animation like any other: the hide must wait for it rather than fight
  // over the height.
  EXPECT_EQ(f.sheet->QueuedCallCount(), 1u);
  f.w.Run(1.5);
  EXPECT_TRUE(hidden);
  EXPECT_NEAR(f.H(), f.L(), 0.01f);
  EXPECT_TRUE(f.sheet->isClosed);
}

// Clearing affects just the waiting calls, while the hide already running goes on to its end. The
// dropped callers are answered in their queue order on the next frame, which puts "show" and "pos"
// ahead of the running "hide" in the log.
TEST(SheetQueue, EmptyingTheQueueDropsTheCallsButAnswersTheirCallers) {
  SheetFixture f;
  f.Open();
  std::vector<std::string> log;
  f.sheet->Hide(false, [&] { log.push_back("hide"); });
  f.sheet->Show(false, false, 0.0f, [&] { log.push_back("show"); });
  f.sheet->ScrollToPosition(200.0f, 0.25f, [&] { log.push_back("pos"); });
  ASSERT_EQ(f.sheet->QueuedCallCount(), 2u);
  f.sheet->ClearAnimationQueue();
  EXPECT_EQ(f.sheet->QueuedCallCount(), 0u);
  EXPECT_TRUE(log.empty()) << "answered in the next frame, not inside the clear";
  f.w.Run(2.0);
  EXPECT_EQ(log, (std::vector<std::string>{"show", "pos", "hide"}));
  EXPECT_NEAR(f.H(), f.L(), 0.01f) << "the dropped show and position never ran";
}

// Only what the sheet asks of its environment: the placement event.
class PlacementEnvironment : public Engine::Component, public IPoiPanelEnvironment {
 public:
  // The one member with a role in the test. The answers below are fixed values that satisfy the
  // interface and describe a normal, started tour.
  Engine::Event<> placed;
  bool HasContentManager() const override { return true; }
  bool IsGuest() const override { return false; }
  bool IsOnboardingVisible() const override { return false; }
  bool IsCalibrationRunning() const override { return false; }
  bool IsTourStarted() const override { return true; }
  bool HasCurrentStation() const override { return true; }
  std::optional<SceneContent> CurrentScene() const override { return std::nullopt; }
  std::vector<bool> MapMarkersFreePlacement() const override { return {}; }
  StationDisplayType MapStationDisplayType() const override { return StationDisplayType::All; }
  bool IsLocationPermissionDenied() const override { return false; }
  bool IsObjectPickedUp() const override { return false; }
  void CancelNextSceneNudge() override {}
  void ScheduleNextSceneNudge(Engine::Node&) override {}
  void StartAudioAutoplay() override {}
  Engine::Event<>* SceneContentPlaced() override { return &placed; }
};

// A hide left waiting from before the placement would close the sheet just after the content was
// placed. The event therefore empties the queue, with the same promise as an explicit clear: the
// dropped caller still gets its answer.
TEST(SheetQueue, AFinishedTapToPlaceEmptiesTheQueueSoStaleCallsCannotCloseTheSheet) {
  PlacementEnvironment* env = nullptr;
  SheetFixture f(true, 300.0f, false, [&](PoiPanelLayoutController& s) {
    // Created inside the configure step, so the environment is registered before the sheet is
    // activated and can look for the placement event. `env` is declared before the fixture because
    // the fixture's constructor already runs this function.
    env = s.GetWorld().CreateNode("PanelEnv")->AddComponent<PlacementEnvironment>();
    IPoiPanelEnvironment::Register(s.GetWorld(), env->Weak<IPoiPanelEnvironment>());
  });
  f.Open();
  bool hidden = false;
  // The sheet is already open, but the show still runs as an animation. That is what keeps the
  // following hide waiting in the queue.
  f.sheet->Show(false, false, 0.0f, {});
  f.sheet->Hide(true, [&] { hidden = true; });
  ASSERT_EQ(f.sheet->QueuedCallCount(), 1u) << "the hide waits behind the running show";
  env->placed.Raise();
  EXPECT_EQ(f.sheet->QueuedCallCount(), 0u);
  f.w.Run(2.0);
  EXPECT_TRUE(hidden) << "the dropped call's caller is still answered";
  EXPECT_FALSE(f.sheet->isClosed) << "the stale hide never ran";
}

TEST(SheetQueue, ARefusedCallStillCallsItsCompletion) {
  SheetFixture f;
  f.Settle();
  f.sheet->SetEnabled(false);
  int calls = 0;
  f.sheet->Show(false, false, 0.0f, [&] { ++calls; });
  f.sheet->Hide(true, [&] { ++calls; });
  f.sheet->ScrollToPosition(100.0f, 0.2f, [&] { ++calls; });
  // Checked without running a frame: a disabled sheet answers its callers inside the call itself
  // and starts nothing that would have to finish later.
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(f.sheet->IsAnimating());
}

// Tweens can be ended from outside, and the queue moves on only when the running call reports its
// end. A killed animation must therefore count as finished, or the waiting hide would never start.
TEST(SheetQueue, AKilledShowStillReleasesTheQueue) {
  SheetFixture f;
  f.Settle();
  bool showDone = false, hideDone = false;
  f.sheet->Show(false, false, 0.0f, [&] { showDone = true; });
  f.sheet->Hide(false, [&] { hideDone = true; });
  // A few frames put the show in mid-movement, so there is a running tween to kill.
  f.w.Frames(3);
  f.w.world.Tweens().KillAll();
  // The kill answers the show's caller at once, with no further frame needed. The queued hide
  // still needs time to run.
  EXPECT_TRUE(showDone);
  f.w.Run(1.0);
  EXPECT_TRUE(hideDone);
  EXPECT_FALSE(f.sheet->IsAnimating());
}

TEST(SheetQueue, HideFullyMakesTheSheetInvisibleAndDeaf) {
  SheetFixture f;
  f.Open();
  EXPECT_TRUE(f.group->Interactable());
  f.sheet->Hide(true);
  f.w.Run(0.75);
  // The sheet goes below its lower bound by the height of the handle and the bar: 30 - 162 = -132.
  // Its top edge is then under the bottom of the screen, with nothing left to see.
  EXPECT_NEAR(f.H(), f.L() - (kHandle + kNavBar), 0.01f);
  EXPECT_FALSE(f.group->Interactable());
  // Besides ignoring input, the hidden sheet must let touches through to whatever lies behind it.
  EXPECT_FALSE(f.group->BlocksRaycasts());
  EXPECT_TRUE(f.sheet->isClosed);
}

// ---- layout ----

struct LayoutCase {
  const char* name;
  bool tablet;
  bool landscape;
  float expectLower;  // tells which preference was applied
};

class SheetLayoutByDevice : public ::testing::TestWithParam<LayoutCase> {};

// Each of the four layouts carries a different lower offset, from 1 to 4, so the value found on
// the sheet tells which one was chosen. The lower bounds follow as 31 to 34.
TEST_P(SheetLayoutByDevice, AppliesThePreferenceOfTheDeviceClassAndOrientation) {
  const LayoutCase& c = GetParam();
  SheetFixture f(true, 300.0f, c.tablet, [](PoiPanelLayoutController& s) {
    s._phoneLayout._portrait.lowerBoundOffset = 1;
    s._phoneLayout._landscape.lowerBoundOffset = 2;
    s._tabletLayout._portrait.lowerBoundOffset = 3;
    s._tabletLayout._landscape.lowerBoundOffset = 4;
    s._tabletLayout._landscape.upperBoundOffset = 7;
  });
  // The turn happens after the sheet was built in portrait, so the landscape rows check a change
  // of orientation on a live sheet, not just the choice at start-up.
  if (c.landscape) f.w.Turn();
  f.w.Run(1.0);
  EXPECT_FLOAT_EQ(f.sheet->lowerBoundOffset, c.expectLower);
  EXPECT_FLOAT_EQ(f.sheet->_currentLayout.lowerBoundOffset, c.expectLower);
  EXPECT_NEAR(f.L(), kHandle + c.expectLower, kEps);
  // The nav bar's top padding joins the copies, never the device layouts.
  EXPECT_FLOAT_EQ(f.sheet->_tabletLayout._landscape.upperBoundOffset, 7.0f);
  // The landscape copy is prepared in the portrait rows as well: 7 + 8 = 15 on the tablet and 0 +
  // 8 = 8 on the phone. If the padding were added to the device layout itself, it would pile up
  // each time the layout is applied.
  EXPECT_FLOAT_EQ(f.sheet->_landscape.upperBoundOffset, (c.tablet ? 7.0f : 0.0f) + kPadTop);
}

INSTANTIATE_TEST_SUITE_P(Table, SheetLayoutByDevice,
                         ::testing::Values(LayoutCase{"phonePortrait", false, false, 1},
                                           LayoutCase{"phoneLandscape", false, true, 2},
                                           LayoutCase{"tabletPortrait", true, false, 3},
                                           LayoutCase{"tabletLandscape", true, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// `x` is the value expected for the pivot and both anchors, because the sheet must line up the
// same point of itself and of the canvas.
struct AlignCase {
  LayoutPreference::alignment align;
  float x;
  float pivotY;
};

class SheetAlignment : public ::testing::TestWithParam<AlignCase> {};

// The alignment names the side that stays empty: `left` gives x = 1 and puts the sheet against the
// right edge, while `right` gives 0 and puts it against the left edge. Reading the names the other
// way round swaps the two.
TEST_P(SheetAlignment, NamesSayWhereTheFreeSpaceGoes) {
  const AlignCase c = GetParam();
  SheetFixture f(true, 300.0f, false, [&](PoiPanelLayoutController& s) {
    s._phoneLayout._portrait.align = c.align;
    s._phoneLayout._portrait.stretchToWidth = false;
    s._phoneLayout._portrait.maxWidth = 500.0f;
    s._phoneLayout._portrait.paddingLeft = 12;
    s._phoneLayout._portrait.paddingRight = 14;
  });
  // Tilt the pivot first so the centre case shows it moves to the top.
  f.sheet->panel.Get()->SetPivot({0.2f, 0.3f});
  f.w.Run(1.0);
  RectTransform* p = f.sheet->panel.Get();
  // The horizontal pivot is replaced in each of the three cases. The vertical one keeps the tilted
  // 0.3 for `left` and `right`, and only `center` sets it to 1.
  EXPECT_FLOAT_EQ(p->Pivot().x, c.x);
  EXPECT_FLOAT_EQ(p->AnchorMin().x, c.x);
  EXPECT_FLOAT_EQ(p->AnchorMax().x, c.x);
  EXPECT_FLOAT_EQ(p->Pivot().y, c.pivotY);
  // With pivot and anchors at the same x, an offset of 0 means flush with the canvas edge, or
  // exactly in the middle for `center`.
  EXPECT_FLOAT_EQ(p->AnchoredPosition().x, 0.0f);
  // Not stretched, canvas wider than the limit: current width 600 clamped to 500.
  EXPECT_FLOAT_EQ(p->Rect().width, 500.0f);
  auto* g = p->GetNode().GetComponent<Engine::LayoutGroup>();
  EXPECT_EQ(g->Padding().left, 12);
  EXPECT_EQ(g->Padding().right, 14);
}

INSTANTIATE_TEST_SUITE_P(Table, SheetAlignment,
                         ::testing::Values(AlignCase{LayoutPreference::alignment::left, 1.0f, 0.3f},
                                           AlignCase{LayoutPreference::alignment::right, 0.0f, 0.3f},
                                           AlignCase{LayoutPreference::alignment::center, 0.5f, 1.0f}));

struct WidthCase {
  bool stretch;
  float maxWidth;
  float expect;
};

class SheetWidth : public ::testing::TestWithParam<WidthCase> {};

// A limit of 0 means no limit, so a stretched sheet takes the full 1170. A limit of 800.7 is cut
// down to 800, not rounded. Without stretching, a limit wider than the canvas still yields 1170,
// whereas a limit of 400 clamps the starting width of 600 to 400.
TEST_P(SheetWidth, FollowsStretchAndLimit) {
  const WidthCase c = GetParam();
  SheetFixture f(true, 300.0f, false, [&](PoiPanelLayoutController& s) {
    s._phoneLayout._portrait.stretchToWidth = c.stretch;
    s._phoneLayout._portrait.maxWidth = c.maxWidth;
  });
  f.w.Run(1.0);
  EXPECT_FLOAT_EQ(f.sheet->panel.Get()->Rect().width, c.expect);
}

// Canvas 1170 wide; the panel starts 600 wide.
INSTANTIATE_TEST_SUITE_P(Table, SheetWidth,
                         ::testing::Values(WidthCase{true, 0.0f, 1170.0f}, WidthCase{true, 800.7f, 800.0f},
                                           WidthCase{true, 2000.0f, 1170.0f}, WidthCase{false, 2000.0f, 1170.0f},
                                           WidthCase{false, 400.0f, 400.0f}));

// Nothing tells the sheet that its content has changed; it has to notice the new size by itself.
// The first second, with no change, shows that the watch does not measure again needlessly.
TEST(SheetLayout, ContentGrowthIsPickedUpByTheSizeWatch) {
  SheetFixture f;
  f.Open();
  const float u = f.U();
  int refreshed = 0;
  auto token = f.sheet->OnPoiContentRefreshed.Subscribe([&] { ++refreshed; });
  f.w.Run(1.0);
  EXPECT_EQ(refreshed, 0);  // nothing changed: no re-measuring
  // The list grows from 300 to 400, so the upper bound must rise by the same 100, from 470 to 570.
  f.content->SetSizeDelta({600.0f, 400.0f});
  f.w.Run(1.0);
  // Only a minimum is required, because one change of size may lead to more than one round of
  // measuring.
  EXPECT_GE(refreshed, 1);
  EXPECT_NEAR(f.U(), u + 100.0f, 0.01f);
  // The handler refers to the local counter, which is destroyed before the fixture, so it is
  // removed while both still exist.
  token.Remove();
}

// ---- handle click ----

TEST(SheetHandle, ClickTogglesUnlessTheSceneListensForIt) {
  SheetFixture f;
  f.Settle();
  // The fixture puts no click handler on the handle, so finding one shows that the sheet added it
  // during start-up.
  auto* click = f.handle->GetNode().GetComponent<ClickHandler>();
  ASSERT_NE(click, nullptr);
  PointerEventData d;
  click->OnPointerClick(d);
  f.w.Run(0.75);
  EXPECT_NEAR(f.H(), f.U(), 0.01f);
  EXPECT_TRUE(f.sheet->IconShowsOpen());
  // The same click now closes the sheet, because the handler goes by the current state. The icon
  // has to change along with it.
  click->OnPointerClick(d);
  f.w.Run(0.75);
  EXPECT_NEAR(f.H(), f.L(), 0.01f);
  EXPECT_FALSE(f.sheet->IconShowsOpen());

  // Once someone subscribes, the click belongs to them: the event is raised once and the sheet
  // stays at its lower bound instead of opening.
  int heard = 0;
  auto token = f.sheet->onDragHandleClickedEvent.Subscribe([&] { ++heard; });
  click->OnPointerClick(d);
  f.w.Run(0.75);
  EXPECT_EQ(heard, 1);
  EXPECT_NEAR(f.H(), f.L(), 0.01f);
  // Removed before the counter goes out of scope, since the sheet and its event outlive it.
  token.Remove();
}

}  // namespace
}  // namespace Mirvel::UI
