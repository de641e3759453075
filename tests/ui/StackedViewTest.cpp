/*
 * Checks a stack of pages: a push slides a page in from the right border, a pop sends it back out,
 * and the manager holds the current page. StackScene supplies one visible page as the bottom of
 * the stack; PushedScene adds a settled second page and records its callbacks in order. The
 * animated tests look at the state part way, then let it settle and look again, using the
 * manager's count of animating views to tell whether a transition is running. Later tests cover
 * the edge swipe that pops a page and the setters for single rectangle edges.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "platform/gestures/SwipeDetector.h"
#include "ui/RectTransformExtensions.h"
#include "ui/StackedView.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Testing {
namespace {

using Engine::Node;
using Engine::RectTransform;
using UI::StackedView;

// Narrower than the 585 unit screen, so a page that left to the left (x -400) cannot be mistaken
// for one waiting at the right border (x 585).
constexpr float kPageWidth = 400.0f;
constexpr float kScale = 2.0f;  // canvas scale factor: 1170 px wide screen -> 585 units

Engine::Template PageTemplate(const std::string& name, bool withStackedView = true) {
  // The flag is captured by value, because the builder runs after this function has returned.
  return {name, [withStackedView](Engine::World&, Node& root) {
            auto* rect = root.AddComponent<RectTransform>();
            rect->SetSizeDelta({kPageWidth, 800.0f});
            if (withStackedView) root.AddComponent<StackedView>();
          }};
}

struct StackScene : UiScene {
  StackedView* first = nullptr;

  StackScene() {
    canvasNode->GetComponent<Engine::Canvas>()->SetScaleFactor(kScale);
    Node* page = world.CreateNode("Start", canvasNode);
    page->AddComponent<RectTransform>()->SetSizeDelta({kPageWidth, 800.0f});
    // The pop tests rely on this y of 30: the page must come back to x 0 with its own height kept.
    page->SetLocalPosition({0.0f, 30.0f, 0.0f});
    first = page->AddComponent<StackedView>();
    // Must come before SetCurrentStackedView, since the manager ignores a page that is not
    // visible.
    first->isVisible = true;
    manager->SetCurrentStackedView(first);
    Frames(1);  // pages measure the screen when they start
  }
  // The x at which a page sits just before it slides in and to which a pop sends it.
  float Border() const { return first->rightBorderX; }
};

float AnchoredX(Node& n) { return n.GetComponent<RectTransform>()->AnchoredPosition().x; }

TEST(StackedView, RightBorderIsTheScreenWidthInCanvasUnits) {
  StackScene scene;
  EXPECT_FLOAT_EQ(scene.Border(), 1170.0f / kScale);
}

TEST(StackedView, AnimatedPushSlidesTheNewPageInAndMakesItCurrentWhenThisPageIsOut) {
  StackScene scene;
  Node* pushed = scene.first->PushView(PageTemplate("Detail"), false);
  ASSERT_NE(pushed, nullptr);
  EXPECT_EQ(pushed->Parent(), scene.first->GetNode().Parent());
  auto* page = pushed->GetComponent<StackedView>();
  EXPECT_EQ(page->previousView.Get(), &scene.first->GetNode());
  EXPECT_FLOAT_EQ(AnchoredX(*pushed), scene.Border());
  // Two pages move, but a push counts as one animation.
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 1);

  scene.world.RunFor(0.27, kFrame);  // the new page (0.25 s) is in, this one (0.3 s) not yet out
  EXPECT_FLOAT_EQ(AnchoredX(*pushed), 0.0f);
  EXPECT_GT(AnchoredX(scene.first->GetNode()), -kPageWidth);
  // The new page has already arrived, yet the change of current page and visibility waits for the
  // old page to finish leaving.
  EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);
  EXPECT_FALSE(page->isVisible);

  scene.Settle();
  EXPECT_FLOAT_EQ(AnchoredX(scene.first->GetNode()), -kPageWidth);
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  EXPECT_FALSE(scene.first->isVisible);
  EXPECT_TRUE(page->isVisible);
  EXPECT_EQ(scene.manager->CurrentStackedView(), page);
}

TEST(StackedView, DeferredPushWaitsOffScreenUntilItsAnimationIsStarted) {
  StackScene scene;
  const Engine::Template templ = {"Detail", [](Engine::World&, Node& root) {
                                    root.AddComponent<RectTransform>()->SetSizeDelta({kPageWidth, 800.0f});
                                    // Each coordinate shows a different rule: the push replaces x
                                    // with the border, keeps y at 70 and resets z to 0.
                                    root.SetLocalPosition({-50.0f, 70.0f, 9.0f});
                                  }};
  Node* pushed = scene.first->PushView(templ, true);
  ASSERT_NE(pushed, nullptr);
  auto* page = pushed->GetComponent<StackedView>();  // added, the template has none
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->previousView.Get(), &scene.first->GetNode());
  EXPECT_EQ(pushed->LocalPosition(), glm::vec3(scene.Border(), 70.0f, 0.0f));
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  // Time alone must not start the slide; a deferred page stays at the border until
  // StartPushViewAnimation is called.
  scene.Settle();
  EXPECT_EQ(pushed->LocalPosition().x, scene.Border());
  EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);

  // Called on the page underneath, which owns the push, with the waiting page as its argument.
  scene.first->StartPushViewAnimation(pushed);
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 1);
  scene.Settle();
  EXPECT_FLOAT_EQ(AnchoredX(*pushed), 0.0f);
  EXPECT_EQ(scene.manager->CurrentStackedView(), page);
}

TEST(StackedView, PushWithoutATemplateReturnsNoneAndChangesNothing) {
  StackScene scene;
  const std::size_t children = scene.canvasNode->ChildCount();
  // The cast selects the overload that takes a node pointer, as PushView also accepts an
  // Engine::Template.
  EXPECT_EQ(scene.first->PushView(static_cast<const Node*>(nullptr), false), nullptr);
  EXPECT_EQ(scene.canvasNode->ChildCount(), children);
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);
}

// Starts from a finished push, so the second page is visible and current before a test begins.
// Both onPopView and the completion callback write to lines, which makes their order and number
// checkable.
struct PushedScene : StackScene {
  Node* pushed = nullptr;
  StackedView* page = nullptr;
  std::vector<std::string> lines;
  Engine::EventToken popToken;

  PushedScene() {
    pushed = first->PushView(PageTemplate("Detail"), false);
    Settle();
    page = pushed->GetComponent<StackedView>();
    popToken = page->onPopView.Subscribe([this] { lines.push_back("onPopView"); });
  }
  // The world belongs to the base and outlives lines, so the handler that writes to lines is
  // removed before lines is destroyed.
  ~PushedScene() { popToken.Remove(); }
  // The returned callback captures this, so the scene has to outlive the pop it is passed to.
  std::function<void()> Done() {
    return [this] { lines.push_back("done"); };
  }
};

TEST(StackedView, AnimatedPopSlidesBothPagesAndFinishesWhenThisPageIsOut) {
  PushedScene scene;
  // A weak handle shows whether the node was destroyed without touching it afterwards.
  auto weakPage = scene.pushed->Weak();
  scene.page->PopView(true, scene.Done());
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 1);
  EXPECT_TRUE(scene.lines.empty());
  // At 0.27 s the page below is back in place, while the popped one is still short of the border,
  // so neither callback may have run.
  scene.world.RunFor(0.27, kFrame);
  EXPECT_EQ(scene.first->GetNode().LocalPosition(), glm::vec3(0.0f, 30.0f, 0.0f));
  EXPECT_LT(scene.pushed->LocalPosition().x, scene.Border());
  EXPECT_TRUE(scene.lines.empty());

  scene.Settle();
  EXPECT_EQ(scene.lines, std::vector<std::string>({"onPopView", "done"}));
  EXPECT_FALSE(weakPage);
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  EXPECT_TRUE(scene.first->isVisible);
  EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);
}

TEST(StackedView, PopWithoutAnimationMovesBothPagesAtOnceAndRaisesOnPopViewFirst) {
  PushedScene scene;
  auto weakPage = scene.pushed->Weak();
  // The pop must send x to the border, keep y at 15 and reset z from 4 to 0.
  scene.pushed->SetLocalPosition({0.0f, 15.0f, 4.0f});
  scene.page->PopView(false, scene.Done());
  // No frame has run since PopView, so both callbacks were called before it returned.
  EXPECT_EQ(scene.lines, std::vector<std::string>({"onPopView", "done"}));
  EXPECT_EQ(scene.pushed->LocalPosition(), glm::vec3(scene.Border(), 15.0f, 0.0f));
  EXPECT_EQ(scene.first->GetNode().LocalPosition(), glm::vec3(0.0f, 30.0f, 0.0f));
  EXPECT_FALSE(scene.page->isVisible);
  EXPECT_TRUE(scene.first->isVisible);
  EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
  // The popped node is still readable in the checks above; it is gone only after a frame.
  scene.Frames(1);
  EXPECT_FALSE(weakPage);
}

// A second pop joins the one in progress, even when it asks for no animation. onPopView is raised
// once, then the completion callbacks run in the order the pops were made.
TEST(StackedView, ASecondPopWhileOneAnimatesFinishesThePageOnceAndEveryCallbackOnce) {
  struct Case {
    const char* name;
    bool secondAnimated;
  };
  for (const Case c : {Case{"animated twice", true}, Case{"then without animation", false}}) {
    SCOPED_TRACE(c.name);
    PushedScene scene;
    scene.page->PopView(true, scene.Done());
    // Well inside the 0.3 s slide, so the first pop is still running when the second arrives.
    scene.world.RunFor(0.1, kFrame);
    scene.page->PopView(c.secondAnimated, [&scene] { scene.lines.push_back("done 2"); });
    EXPECT_TRUE(scene.lines.empty()) << "the second pop waits for the first";
    EXPECT_EQ(scene.manager->ViewControllersAnimating(), 1);
    scene.Settle();
    EXPECT_EQ(scene.lines, std::vector<std::string>({"onPopView", "done", "done 2"}));
    EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
    EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);
  }
}

TEST(StackedView, PopToAPreviousObjectWithoutAPageClearsTheCurrentView) {
  StackScene scene;
  Node* plain = scene.world.CreateNode("Plain", scene.canvasNode);
  // This node has no StackedView, so the pop has no page to hand to the manager. The empty
  // callback passed below must be accepted too.
  scene.first->previousView = plain->Weak();
  scene.first->PopView(false, {});
  EXPECT_EQ(scene.manager->CurrentStackedView(), nullptr);
}

TEST(StackedView, PopAtTheStartOfTheStackLogsAndClearsTheCurrentView) {
  StackScene scene;
  bool done = false;
  // A pop with nothing beneath it fails: its callback never runs and the page stays active, but
  // the manager's current view is still cleared. A caller must not count on the callback to learn
  // of this.
  scene.first->PopView(true, [&] { done = true; });
  EXPECT_TRUE(scene.world.GetLog().Contains("StackedView has no previous view set, can't close start of stack"));
  EXPECT_EQ(scene.manager->CurrentStackedView(), nullptr);
  scene.Settle();
  EXPECT_FALSE(done);
  EXPECT_TRUE(scene.first->GetNode().ActiveSelf());
  EXPECT_EQ(scene.manager->ViewControllersAnimating(), 0);
}

TEST(StackedView, CurrentStackedViewAcceptsOnlyNoneOrAVisiblePage) {
  StackScene scene;
  Node* other = scene.world.CreateNode("Other", scene.canvasNode);
  auto* hidden = other->AddComponent<StackedView>();
  // A hidden page is refused and the current one stays, whereas null is accepted below and clears
  // it.
  scene.manager->SetCurrentStackedView(hidden);
  EXPECT_EQ(scene.manager->CurrentStackedView(), scene.first);
  hidden->isVisible = true;
  scene.manager->SetCurrentStackedView(hidden);
  EXPECT_EQ(scene.manager->CurrentStackedView(), hidden);
  scene.manager->SetCurrentStackedView(nullptr);
  EXPECT_EQ(scene.manager->CurrentStackedView(), nullptr);
}

// Only x counts: the start must be below 100 and the travel to the right above 300. From 99 to
// 400.5 is 301.5, which pops, and so does 0 to 301 despite 900 of vertical movement.
TEST(UIManager, EdgeSwipeStartsLeftOfOneHundredPixelsAndTravelsMoreThanThreeHundred) {
  const struct {
    glm::vec2 start, end;
    bool pops;
  } cases[] = {
      {{99.0f, 500.0f}, {400.5f, 480.0f}, true},  {{0.0f, 0.0f}, {301.0f, 900.0f}, true},
      {{100.0f, 500.0f}, {450.0f, 500.0f}, false},  // starts exactly at 100
      {{50.0f, 500.0f}, {350.0f, 500.0f}, false},   // travels exactly 300
      {{50.0f, 500.0f}, {-400.0f, 500.0f}, false},  // to the left
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.start.x) + " -> " + std::to_string(k.end.x));
    EXPECT_EQ(UI::UIManager::IsEdgeSwipe(k.start, k.end), k.pops);
  }
}

TEST(UIManager, EdgeSwipeOfTheSwipeDetectorPopsTheCurrentPage) {
  PushedScene scene;
  Node* detectorNode = scene.world.CreateNode("FingerSwipe");
  auto* detector = detectorNode->AddComponent<Platform::Gestures::SwipeDetector>();
  // A manager picks its detector up when it starts.
  Node* managerNode = scene.world.CreateNode("UIManager2", scene.canvasNode);
  UI::UIManager* manager = nullptr;
  // The component is added and given its detector inside one Build, so fingerSwipe is set by the
  // time the manager starts.
  scene.world.Build([&] {
    manager = managerNode->AddComponent<UI::UIManager>();
    manager->fingerSwipe = detector->Weak<Platform::Gestures::SwipeDetector>();
  });
  scene.page->isVisible = true;
  // The page was pushed before this manager existed, so it has to be told which page is current.
  manager->SetCurrentStackedView(scene.page);
  scene.Frames(1);

  Platform::Gestures::SwipeGesture gesture;
  gesture.startScreenPosition = {20.0f, 800.0f};
  gesture.screenPosition = {700.0f, 820.0f};
  // From 20 to 700 the positions would pass as an edge swipe, so this flag is the only reason the
  // gesture is ignored.
  gesture.isSwipe = false;  // not a swipe by the detector's settings
  detector->OnFingerGesture.Raise(gesture);
  scene.Settle();
  EXPECT_TRUE(scene.lines.empty());

  gesture.isSwipe = true;
  detector->OnFingerGesture.Raise(gesture);
  scene.Settle();
  EXPECT_EQ(scene.lines, std::vector<std::string>({"onPopView"}));
  EXPECT_EQ(manager->CurrentStackedView(), scene.first);

  // The first page has no previous page: an edge swipe leaves it alone.
  detector->OnFingerGesture.Raise(gesture);
  // PopView on the first page would log this text, so its absence shows that the manager did not
  // call it.
  EXPECT_FALSE(scene.world.GetLog().Contains("can't close start of stack"));
  EXPECT_EQ(manager->CurrentStackedView(), scene.first);
}

TEST(RectTransformExtensions, EachSetterMovesOneEdgeOnly) {
  UiScene scene;
  auto* rt = scene.world.CreateNode("Box", scene.canvasNode)->AddComponent<RectTransform>();
  rt->SetAnchorMin({0.0f, 0.0f});
  rt->SetAnchorMax({1.0f, 1.0f});
  // Four different starting values make it visible if a setter disturbs an edge other than its
  // own.
  rt->SetOffsetMin({1.0f, 2.0f});
  rt->SetOffsetMax({-3.0f, -4.0f});
  UI::RectTransformExtensions::SetLeft(*rt, 10.0f);
  EXPECT_EQ(rt->OffsetMin(), glm::vec2(10.0f, 2.0f));
  UI::RectTransformExtensions::SetBottom(*rt, 20.0f);
  EXPECT_EQ(rt->OffsetMin(), glm::vec2(10.0f, 20.0f));
  // Right and top take an inset, which is stored with its sign turned: 30 becomes an offset of
  // -30. Left and bottom are stored as given.
  UI::RectTransformExtensions::SetRight(*rt, 30.0f);
  EXPECT_EQ(rt->OffsetMax(), glm::vec2(-30.0f, -4.0f));
  UI::RectTransformExtensions::SetTop(*rt, 40.0f);
  EXPECT_EQ(rt->OffsetMax(), glm::vec2(-30.0f, -40.0f));
  EXPECT_EQ(rt->OffsetMin(), glm::vec2(10.0f, 20.0f));
}

}  // namespace
}  // namespace Mirvel::Testing
