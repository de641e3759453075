/*
 * Checks how a view controller shows and hides itself, on a canvas or in a UI document: the order
 * of its events, the values it animates, the manager's animation count and open list, and its
 * scrolling state. Canvas tests add a view to a UiScene and collect events and callbacks as lines
 * in an EventLog; document tests build their view with AddDocumentView. A typical test makes a
 * request, checks what happened within that call, then runs frames and checks the end state.
 * Animations advance with the frames a test runs through Frames, RunFor or Settle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Screen.h"
#include "engine/ScrollRect.h"
#include "engine/ScrollView.h"
#include "engine/TypeName.h"
#include "engine/UIDocument.h"
#include "engine/VisualElement.h"
#include "ui/GenericViewController.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Testing {
namespace {

using Engine::CanvasGroup;
using Engine::DisplayStyle;
using Engine::Visibility;
using UI::AbstractViewController;
using UI::ViewAnimationMethod;

// Adds nothing to the base class, so what the tests see is the base's own behaviour. Its type name
// is also the one the analytics test expects.
class PlainView : public AbstractViewController {};

using Lines = std::vector<std::string>;

// Returns null when the node has no CanvasGroup, as for a document view, so it is meant for canvas
// views.
CanvasGroup* GroupOf(AbstractViewController* view) { return view->GetNode().GetComponent<CanvasGroup>(); }

// A new view is hidden through its group alone: alpha 0 and no input, with the node still active.
// That differs from the state after a finished hide, which also deactivates the node.
TEST(AbstractViewController, CanvasViewStartsInvisibleWithACanvasGroupAndStaysActive) {
  UiScene scene;
  auto* view = scene.AddCanvasView<PlainView>("Settings");
  CanvasGroup* group = GroupOf(view);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Alpha(), 0.0f);
  EXPECT_FALSE(group->Interactable());
  EXPECT_FALSE(group->BlocksRaycasts());
  EXPECT_TRUE(view->GetNode().ActiveSelf());
  EXPECT_FALSE(view->isVisible);
  EXPECT_FALSE(view->IsUIDocument());
}

// Will, callback, Did around every show and hide, whatever the animation.
TEST(AbstractViewController, ShowAndHideRaiseWillThenCallbackThenDid) {
  for (ViewAnimationMethod method :
       {ViewAnimationMethod::Fade, ViewAnimationMethod::Instant, ViewAnimationMethod::SlideFromBottom}) {
    SCOPED_TRACE(static_cast<int>(method));
    // A fresh scene for each method, so no view or animation count carries over from the round
    // before.
    UiScene scene;
    auto* view = scene.AddCanvasView<PlainView>("Settings", method);
    EventLog log;
    log.Attach(*view);

    view->Show(true, log.Callback("shown"));
    // Instant finishes inside Show, so all three lines are there before any frame runs. The
    // animated methods have raised only "will show" by then, and isVisible turns true with the
    // completion.
    const bool instant = method == ViewAnimationMethod::Instant;
    EXPECT_EQ(log.lines, instant ? Lines({"will show", "shown", "did show"}) : Lines({"will show"}));
    EXPECT_EQ(view->isVisible, instant);
    scene.Settle();
    EXPECT_EQ(log.lines, Lines({"will show", "shown", "did show"}));
    EXPECT_TRUE(view->isVisible);
    EXPECT_FALSE(view->IsShowing());
    EXPECT_EQ(GroupOf(view)->Alpha(), 1.0f);
    EXPECT_TRUE(GroupOf(view)->Interactable());
    EXPECT_TRUE(GroupOf(view)->BlocksRaycasts());

    // Emptied so that the hide's lines are compared on their own.
    log.Clear();
    view->Hide(log.Callback("hidden"));
    EXPECT_EQ(log.lines, instant ? Lines({"will hide", "hidden", "did hide"}) : Lines({"will hide"}));
    scene.Settle();
    EXPECT_EQ(log.lines, Lines({"will hide", "hidden", "did hide"}));
    EXPECT_FALSE(view->isVisible);
    EXPECT_FALSE(view->IsHiding());
    EXPECT_EQ(GroupOf(view)->Alpha(), 0.0f);
    EXPECT_FALSE(GroupOf(view)->BlocksRaycasts());
    // A canvas view's own node is its _view: the hide deactivates it, the next show brings it back.
    EXPECT_FALSE(view->GetNode().ActiveSelf());
    // No frame runs after this call: the node must be active again as soon as Show returns, even
    // for the animated methods.
    view->Show();
    EXPECT_TRUE(view->GetNode().ActiveSelf());
  }
}

TEST(AbstractViewController, RequestForTheStateAlreadyReachedOnlyRunsItsCallback) {
  UiScene scene;
  auto* view = scene.AddCanvasView<PlainView>("Settings");
  EventLog log;
  log.Attach(*view);
  // A new view is already hidden, so this hide has nothing to do. Its callback still runs, but no
  // will or did event is raised and the animation count stays 0.
  view->Hide(log.Callback("hidden"));
  EXPECT_EQ(log.lines, Lines({"hidden"}));
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);

  view->Show();
  scene.Settle();
  log.Clear();
  view->Show(true, log.Callback("shown"));
  EXPECT_EQ(log.lines, Lines({"shown"}));
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
}

// An opposite request neither cancels the running animation nor waits for its end. Its callback
// runs at once, and the first request still decides the final state, so a caller cannot take
// "hidden" as proof that the view is hidden.
TEST(AbstractViewController, OppositeRequestDuringAnAnimationRunsOnlyItsCallback) {
  UiScene scene;
  auto* view = scene.AddCanvasView<PlainView>("Settings");
  EventLog log;
  log.Attach(*view);

  view->Show(true, log.Callback("shown"));
  // Three frames leave the fade under way, which the log confirms: "shown" is still missing when
  // the hide is requested.
  scene.Frames(3);
  view->Hide(log.Callback("hidden"));
  EXPECT_EQ(log.lines, Lines({"will show", "hidden"}));
  scene.Settle();
  EXPECT_EQ(log.lines, Lines({"will show", "hidden", "shown", "did show"}));
  EXPECT_TRUE(view->isVisible);

  log.Clear();
  view->Hide(log.Callback("hidden"));
  scene.Frames(3);
  view->Show(true, log.Callback("shown"));
  EXPECT_EQ(log.lines, Lines({"will hide", "shown"}));
  scene.Settle();
  EXPECT_EQ(log.lines, Lines({"will hide", "shown", "hidden", "did hide"}));
  EXPECT_FALSE(view->isVisible);
}

// Unlike an opposite request, a repeated one loses its callback for good: "second" appears neither
// at once nor after the animation ends.
TEST(AbstractViewController, SecondRequestInTheRunningDirectionIsDroppedWithItsCallback) {
  for (bool show : {true, false}) {
    SCOPED_TRACE(show ? "show" : "hide");
    UiScene scene;
    auto* view = scene.AddCanvasView<PlainView>("Settings");
    // A hide needs a visible view to start from. The show that prepares it comes before the log is
    // attached, so its events are not recorded.
    if (!show) {
      view->Show();
      scene.Settle();
    }
    EventLog log;
    log.Attach(*view);
    view->Show(show, log.Callback("first"));
    view->Show(show, log.Callback("second"));
    // One animation, not two: the repeated request must not raise the count, or the single
    // completion would leave it at 1.
    EXPECT_EQ(scene.manager->ViewControllersAnimating(), 1);
    scene.Settle();
    const std::string will = show ? "will show" : "will hide";
    const std::string did = show ? "did show" : "did hide";
    EXPECT_EQ(log.lines, Lines({will, "first", did}));
    EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  }
}

TEST(AbstractViewController, FadeShowWithAlphaAlreadyOneCompletesInTheSameCall) {
  UiScene scene;
  auto* view = scene.AddCanvasView<PlainView>("Settings");
  // With the alpha at its target beforehand the fade has nothing to change. The show then
  // completes without a tween, and the count is back at 0 when the call returns.
  GroupOf(view)->SetAlpha(1.0f);
  EventLog log;
  log.Attach(*view);
  view->Show(true, log.Callback("shown"));
  EXPECT_EQ(log.lines, Lines({"will show", "shown", "did show"}));
  EXPECT_TRUE(view->isVisible);
  EXPECT_TRUE(GroupOf(view)->Interactable());
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  EXPECT_EQ(scene.world.Tweens().ActiveCount(), 0u);
}

TEST(AbstractViewController, FadeTweensTheAlphaOverAQuarterSecond) {
  UiScene scene;
  auto* view = scene.AddCanvasView<PlainView>("Settings");
  view->Show();
  // Half of the 0.25 seconds, so the alpha must lie strictly between its two ends.
  scene.world.RunFor(0.125, kFrame);
  const float half = GroupOf(view)->Alpha();
  EXPECT_GT(half, 0.0f);
  EXPECT_LT(half, 1.0f);
  // Interactivity comes with the end of the fade, not before.
  EXPECT_FALSE(GroupOf(view)->Interactable());
  EXPECT_FALSE(view->isVisible);
  // 0.125 + 0.15 = 0.275 seconds in all, a little past the end of the fade, so the last frame need
  // not fall exactly on 0.25.
  scene.world.RunFor(0.15, kFrame);
  EXPECT_TRUE(view->isVisible);
  EXPECT_EQ(GroupOf(view)->Alpha(), 1.0f);
}

TEST(AbstractViewController, SlideFromBottomMovesTheRectangleFromOneScreenHeightBelow) {
  UiScene scene;
  Engine::Screen::Of(scene.world).SetSize(1000, 1999);
  auto* view = scene.AddCanvasView<PlainView>("Sheet", ViewAnimationMethod::SlideFromBottom);
  auto* rect = view->GetNode().GetComponent<Engine::RectTransform>();
  // A leftover position that the show must overwrite on both axes: {37, 5} becomes {0, -1999}, one
  // screen height below the resting place at 0.
  rect->SetAnchoredPosition({37.0f, 5.0f});

  view->Show();
  EXPECT_EQ(rect->AnchoredPosition(), glm::vec2(0.0f, -1999.0f));
  EXPECT_EQ(GroupOf(view)->Alpha(), 1.0f);  // visible at once, it slides in
  // The strict bounds say two things: the slide has moved by the first frame, and it has not
  // arrived by the twelfth.
  for (int frame = 0; frame < 12; ++frame) {
    scene.Frames(1);
    const float y = rect->AnchoredPosition().y;
    EXPECT_GT(y, -1999.0f);
    EXPECT_LT(y, 0.0f);
    EXPECT_EQ(y, std::round(y)) << "snapped to whole units";
  }
  EXPECT_FALSE(view->isVisible);
  scene.Settle();
  EXPECT_EQ(rect->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
  EXPECT_TRUE(view->isVisible);

  view->Hide();
  scene.world.RunFor(0.1, kFrame);
  EXPECT_LT(rect->AnchoredPosition().y, 0.0f);
  EXPECT_EQ(GroupOf(view)->Alpha(), 1.0f);  // stays visible while it slides out
  scene.Settle();
  // Only the end of the slide hides the view. The rectangle is then back at the place where the
  // next show starts, with alpha 0.
  EXPECT_EQ(rect->AnchoredPosition().y, -1999.0f);
  EXPECT_EQ(GroupOf(view)->Alpha(), 0.0f);
  EXPECT_FALSE(view->isVisible);
}

// The manager's count is shared by its views, whatever method they animate with, so a fade and a
// slide running together give 2.
TEST(AbstractViewController, AnimationCounterFollowsEveryAnimationAndNeverGoesBelowZero) {
  UiScene scene;
  auto* a = scene.AddCanvasView<PlainView>("A");
  auto* b = scene.AddCanvasView<PlainView>("B", ViewAnimationMethod::SlideFromBottom);
  a->Show();
  b->Show();
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 2);
  // Someone resets the count while both animate: their completions must not drive it negative.
  scene.manager->SetViewControllersAnimating(0);
  scene.Settle();
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  // A negative value is stored as 0, so the lower bound holds for direct calls as well as for
  // completions.
  scene.manager->SetViewControllersAnimating(-3);
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);

  // A view destroyed mid-animation gives its count back.
  a->Hide();
  // The settle above left this view shown, so the hide really starts an animation and there is a
  // count to give back.
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 1);
  scene.world.DestroyImmediate(&a->GetNode());
  // No frame has run since the destruction, so the count is returned by the destruction itself and
  // not by a later completion.
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
}

TEST(AbstractViewController, OpenFromTheStartOfTheShowToTheEndOfTheHide) {
  UiScene scene;
  auto* a = scene.AddCanvasView<PlainView>("A");
  auto* b = scene.AddCanvasView<PlainView>("B");
  EXPECT_FALSE(scene.manager->IsOpen(*a));
  a->Show();
  // The entry is made when the show is requested, before the fade has run a single frame.
  EXPECT_TRUE(scene.manager->IsOpen(*a));
  b->Show();
  scene.Settle();
  // Stops the test here on a wrong size, as the next lines index into the list. The views stand in
  // the order they were shown.
  ASSERT_EQ(scene.manager->openViewControllers.size(), 2u);
  EXPECT_EQ(scene.manager->openViewControllers[0].Get(), a);
  EXPECT_EQ(scene.manager->openViewControllers[1].Get(), b);

  a->Hide();
  scene.Frames(3);
  // A view that is still fading out counts as open; its entry goes when the hide has finished.
  EXPECT_TRUE(scene.manager->IsOpen(*a));
  scene.Settle();
  EXPECT_FALSE(scene.manager->IsOpen(*a));
  EXPECT_TRUE(scene.manager->IsOpen(*b));

  // Shown again from inside its own hide callback: the new show keeps its entry.
  b->Hide([b] { b->Show(); });
  scene.Settle();
  EXPECT_TRUE(b->isVisible);
  EXPECT_TRUE(scene.manager->IsOpen(*b));
  // Exactly one entry: `a` is closed, and showing `b` again from its callback must neither lose
  // its entry nor add a second one.
  EXPECT_EQ(scene.manager->openViewControllers.size(), 1u);
}

TEST(AbstractViewController, WithoutAUIManagerNothingAnimatesAndCallbacksAreDropped) {
  // The world is put together by hand, because a UiScene has a manager from the start and this
  // test needs none.
  Engine::World world;
  Engine::World::Scope scope(world);
  Engine::Node* node = world.CreateNode("Settings");
  node->AddComponent<Engine::RectTransform>();
  auto* view = node->AddComponent<PlainView>();
  // Instant would complete inside Show, so an empty log below means that the show was refused, not
  // that frames are missing.
  view->animationMethod = ViewAnimationMethod::Instant;
  EventLog log;
  log.Attach(*view);
  view->Show(true, log.Callback("shown"));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(view->isVisible);
  // The test never adds a CanvasGroup, yet one is there: the view adds its own, and the refused
  // show leaves its alpha at 0.
  EXPECT_EQ(GroupOf(view)->Alpha(), 0.0f);
  // A request for the state it is in still runs its callback.
  view->Hide(log.Callback("hidden"));
  EXPECT_EQ(log.lines, Lines({"hidden"}));

  // A manager that is gone counts as none.
  auto* manager = world.CreateNode("UIManager")->AddComponent<UI::UIManager>();
  EXPECT_EQ(UI::UIManager::Of(world), manager);
  // After this the lookup returns null rather than the destroyed manager, and the show that
  // follows is refused like the first one.
  world.DestroyImmediate(&manager->GetNode());
  EXPECT_EQ(UI::UIManager::Of(world), nullptr);
  view->Show();
  EXPECT_FALSE(view->isVisible);
}

TEST(AbstractViewController, CompletedShowSendsTheScreenViewWithTheFullTypeName) {
  UiScene scene;
  auto* analytics = scene.world.CreateNode("Analytics")->AddComponent<FakeAnalytics>();
  General::IAnalytics::Register(scene.world, analytics->Weak<General::IAnalytics>());
  auto* logged = scene.AddCanvasView<PlainView>("Logged", ViewAnimationMethod::Instant);
  auto* silent = scene.AddCanvasView<PlainView>("Silent", ViewAnimationMethod::Instant);
  // This view completes its show like the other one but must send nothing.
  silent->disableViewNameLogging = true;
  logged->Show();
  silent->Show();
  logged->Hide();
  // Three requests, one event: the silent view's show and the hide add none. The event carries the
  // type's full name, not the node name "Logged".
  ASSERT_EQ(analytics->sent.size(), 1u);
  EXPECT_EQ(analytics->sent[0].first, "screen_view");
  EXPECT_EQ(analytics->sent[0].second, Engine::FullTypeName(typeid(PlainView)));
}

// The requests here pass no callbacks, so the log holds only the events. The manager's report
// comes last, after "did show" or "did hide", when the view is already in its new state.
TEST(AbstractViewController, ManagerReportsFinishedShowsAndHidesAfterTheViewsOwnEvents) {
  UiScene scene;
  auto* view = scene.AddCanvasView<PlainView>("Settings");
  EventLog log;
  log.Attach(*view);
  Engine::EventToken shown = scene.manager->OnViewShown.Subscribe(
      [&](AbstractViewController& v) { log.lines.push_back("manager: " + v.ScreenName() + " shown"); });
  Engine::EventToken hidden = scene.manager->OnViewHidden.Subscribe(
      [&](AbstractViewController& v) { log.lines.push_back("manager: " + v.ScreenName() + " hidden"); });
  view->Show();
  scene.Settle();
  view->Hide();
  scene.Settle();
  EXPECT_EQ(log.lines, Lines({"will show", "did show", "manager: Settings shown", "will hide", "did hide",
                              "manager: Settings hidden"}));
  // The handlers refer to `log`, which is destroyed before the scene and its manager, so they are
  // detached while it still exists.
  shown.Remove();
  hidden.Remove();
}

TEST(AbstractViewController, GenericViewControllerForwardsTheFourEvents) {
  UiScene scene;
  // With Instant each request raises both of its events before it returns, so the test needs no
  // frames.
  auto* view = scene.AddCanvasView<UI::GenericViewController>("Generic", ViewAnimationMethod::Instant);
  Lines lines;
  Engine::EventToken tokens[] = {
      view->onViewWillAppear.Subscribe([&] { lines.push_back("will appear"); }),
      view->onViewDidAppear.Subscribe([&] { lines.push_back("did appear"); }),
      view->onViewWillDisappear.Subscribe([&] { lines.push_back("will disappear"); }),
      view->onViewDidDisappear.Subscribe([&] { lines.push_back("did disappear"); }),
  };
  view->Show();
  view->Hide();
  EXPECT_EQ(lines, Lines({"will appear", "did appear", "will disappear", "did disappear"}));
  // The handlers write into `lines`, which goes out of scope before the view does.
  for (auto& t : tokens) t.Remove();
}

TEST(AbstractViewController, CanvasViewIsScrollingWhileItsScrollAreaMoves) {
  UiScene scene;
  Engine::Node* node = scene.world.CreateNode("List", scene.canvasNode);
  node->AddComponent<Engine::RectTransform>();
  // A plain node between the view and the scroll area, so the search has to look deeper than the
  // direct children.
  Engine::Node* inner = scene.world.CreateNode("Inner", node);
  Engine::Node* scrollNode = scene.world.CreateNode("Scroll", inner);
  scrollNode->AddComponent<Engine::RectTransform>();
  auto* scroll = scrollNode->AddComponent<Engine::ScrollRect>();
  scrollNode->SetActive(false);  // inactive scroll areas count too
  auto* view = node->AddComponent<PlainView>();
  EXPECT_TRUE(view->HasScroller());
  EXPECT_FALSE(view->IsScrolling());
  // Any speed left in the scroll area counts as scrolling. The answer follows the velocity
  // directly, without a frame in between.
  scroll->SetVelocity({0.0f, 120.0f});
  EXPECT_TRUE(view->IsScrolling());
  scroll->StopMovement();
  EXPECT_FALSE(view->IsScrolling());

  auto* plain = scene.AddCanvasView<PlainView>("NoScroll");
  EXPECT_FALSE(plain->HasScroller());
  EXPECT_FALSE(plain->IsScrolling());
}

// Plain pointers to parts that the scene's world owns, valid as long as the scene. `scrollView`
// stays null unless it was asked for, and Root() needs `document` to be set.
struct DocumentView {
  PlainView* view = nullptr;
  Engine::UIDocument* document = nullptr;
  Engine::ScrollView* scrollView = nullptr;
  Engine::VisualElement& Root() const { return document->Root(); }
};

// Builds a document view under the scene's canvas node, the UIDocument first and the view after
// it, with the animation method set within the same Build call.
DocumentView AddDocumentView(UiScene& scene, ViewAnimationMethod method, bool withScrollView = false) {
  DocumentView out;
  Engine::Node* node = scene.world.CreateNode("Document", scene.canvasNode);
  scene.world.Build([&] {
    out.document = node->AddComponent<Engine::UIDocument>();
    out.document->SetEnabled(false);  // the view turns it on
    if (withScrollView) {
      auto* panel = out.document->Root().Add(std::make_unique<Engine::VisualElement>("panel"));
      // The element added is the ScrollView made right here, so the downcast matches its real
      // type. It sits under a panel, not directly under the root.
      out.scrollView = static_cast<Engine::ScrollView*>(panel->Add(std::make_unique<Engine::ScrollView>("list")));
    }
    out.view = node->AddComponent<PlainView>();
    out.view->animationMethod = method;
  });
  return out;
}

TEST(AbstractViewController, DocumentViewDrivesItsRootElement) {
  UiScene scene;
  DocumentView doc = AddDocumentView(scene, ViewAnimationMethod::Fade);
  Engine::VisualElement& root = doc.Root();
  EXPECT_TRUE(doc.view->IsUIDocument());
  EXPECT_TRUE(doc.document->Enabled());
  EXPECT_EQ(root.style.visibility, Visibility::Hidden);
  EXPECT_EQ(root.style.opacity, 0.0f);
  // A document view works through its root element's style and gets no CanvasGroup, so GroupOf
  // would return null for it.
  EXPECT_EQ(doc.view->GetNode().GetComponent<CanvasGroup>(), nullptr);

  // Set by hand to the value a finished hide leaves behind, so the show has to undo it.
  root.style.display = DisplayStyle::None;
  doc.view->Show();
  // Displayed at once, at the opacity it has; the fade brings the opacity.
  EXPECT_EQ(root.style.display, DisplayStyle::Flex);
  EXPECT_EQ(root.style.visibility, Visibility::Visible);
  EXPECT_EQ(root.style.opacity, 0.0f);
  scene.world.RunFor(0.125, kFrame);
  EXPECT_GT(root.style.opacity, 0.0f);
  EXPECT_LT(root.style.opacity, 1.0f);
  scene.Settle();
  EXPECT_TRUE(doc.view->isVisible);
  EXPECT_TRUE(root.Visible());
  EXPECT_EQ(root.style.opacity, 1.0f);

  doc.view->Hide();
  scene.Settle();
  EXPECT_FALSE(doc.view->isVisible);
  // A finished hide sets visibility, opacity and display together, so the next show has to restore
  // all three.
  EXPECT_FALSE(root.Visible());
  EXPECT_EQ(root.style.visibility, Visibility::Hidden);
  EXPECT_EQ(root.style.opacity, 0.0f);
  EXPECT_EQ(root.style.display, DisplayStyle::None);
  // A document view has no _view of its own: its node stays active.
  EXPECT_TRUE(doc.view->GetNode().ActiveSelf());
}

TEST(AbstractViewController, DocumentViewSlidesItsRootPosition) {
  UiScene scene;
  Engine::Screen::Of(scene.world).SetSize(800, 1600);
  DocumentView doc = AddDocumentView(scene, ViewAnimationMethod::SlideFromBottom);
  Engine::VisualElement& root = doc.Root();
  // The show replaces the whole position, so x = 12 and z = 3 are cleared along with the new y of
  // -1600.
  root.position = {12.0f, 0.0f, 3.0f};
  doc.view->Show();
  EXPECT_EQ(root.position, glm::vec3(0.0f, -1600.0f, 0.0f));
  EXPECT_EQ(root.style.opacity, 1.0f);
  scene.Settle();
  EXPECT_EQ(root.position, glm::vec3(0.0f, 0.0f, 0.0f));
  // The hide moves only y. This x is put in after the show and must still be 5 while the root
  // slides out.
  root.position.x = 5.0f;
  doc.view->Hide();
  scene.world.RunFor(0.1, kFrame);
  EXPECT_TRUE(root.Visible());
  EXPECT_EQ(root.position.x, 5.0f);
  scene.Settle();
  EXPECT_EQ(root.position.y, -1600.0f);
  EXPECT_EQ(root.style.display, DisplayStyle::None);
}

TEST(AbstractViewController, DocumentViewScrollsUntilAQuarterSecondAfterTheLastChange) {
  UiScene scene;
  DocumentView doc = AddDocumentView(scene, ViewAnimationMethod::Instant, true);
  ASSERT_TRUE(doc.view->HasScroller());
  EXPECT_FALSE(doc.view->IsScrolling());
  Engine::Scroller& scroller = doc.scrollView->VerticalScroller();
  scroller.SetValue(10.0f);
  EXPECT_TRUE(doc.view->IsScrolling());
  // The changes come at 0 and 0.2 seconds. At 0.4 the first is past its quarter second but the
  // last is only 0.2 old, so the view still scrolls. At 0.5 the last change is 0.3 old and
  // scrolling has ended.
  scene.world.RunFor(0.2, kFrame);
  scroller.SetValue(20.0f);  // extends the watch
  scene.world.RunFor(0.2, kFrame);
  EXPECT_TRUE(doc.view->IsScrolling());
  scene.world.RunFor(0.1, kFrame);
  EXPECT_FALSE(doc.view->IsScrolling());
  scroller.SetValue(30.0f);  // a new watch starts
  EXPECT_TRUE(doc.view->IsScrolling());
}

}  // namespace
}  // namespace Mirvel::Testing
