// The hideable button, the page menu, the bigger touch area, tap-to-focus
// fields and drags handed to an outer scroller.
#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Log.h"
#include "engine/PageSwiper.h"
#include "engine/PointerEventData.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "ui/ButtonWidgets.h"
#include "ui/ScrollWidgets.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Testing::UiTestWorld;

// Holds one button whose clicks are counted, with the hide widget on the same node. Hold and Tap
// call the widget's pointer handlers directly, so clicks rises only when the widget passes a click
// on to the button.
class SquigglyTest : public ::testing::Test {
 protected:
  SquigglyTest() {
    auto settings = std::make_shared<General::ProjectConfiguration>();
    settings->allowHidingGlimoBackButton = true;
    // The settings that allow hiding are published before the widget is added, so they are in
    // place from its first moment.
    t.world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Engine::Node* canvas = t.Canvas();
    Engine::Node* n = t.Rect(canvas, "Back", {100, 100})->GetNode().Weak().Get();
    group = n->AddComponent<Engine::CanvasGroup>();
    button = n->AddComponent<Engine::Button>();
    token = button->OnClick().Subscribe([this] { ++clicks; });
    hide = n->AddComponent<SquigglyUIShowHide>();
  }
  // Sends no OnPointerClick after the release, so a hold alone tests the press duration and
  // nothing else.
  void Hold(double seconds) {
    hide->OnPointerDown(data);
    t.Run(seconds);
    hide->OnPointerUp(data);
  }
  // Sends press, release and click in that order, with 0.1 s between press and release.
  void Tap() {
    hide->OnPointerDown(data);
    t.Run(0.1);
    hide->OnPointerUp(data);
    hide->OnPointerClick(data);
  }
  UiTestWorld t;
  // Declared after t, because members are built in order and destroyed in reverse: the scope needs
  // the world to exist first and must end before it.
  Engine::World::Scope scope{t.world};
  Engine::CanvasGroup* group = nullptr;
  Engine::Button* button = nullptr;
  SquigglyUIShowHide* hide = nullptr;
  Engine::EventToken token;
  Engine::PointerEventData data;
  int clicks = 0;
};

// The first hold starts the wiggle, a tap during it hides the button, and a hold on the hidden
// button brings it back at full alpha with the wiggle off. The tap that hides must not count as a
// click.
TEST_F(SquigglyTest, HoldToWiggleTapToHideAndHoldAgainToShow) {
  Hold(1.0);
  EXPECT_TRUE(hide->IsSquiggly());
  t.Run(0.3);
  Tap();
  t.Run(0.6);
  EXPECT_FALSE(hide->IsSquiggly());
  EXPECT_FALSE(hide->IsVisible());
  EXPECT_EQ(clicks, 0);
  Tap();  // hidden: nothing
  t.Run(1);
  EXPECT_EQ(clicks, 0);
  Hold(1.0);
  t.Run(0.6);
  EXPECT_TRUE(hide->IsVisible());
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
  EXPECT_FALSE(hide->IsSquiggly());
}

// The first two clicks come about 0.1 s apart and give one forwarded click. After the 0.5 s pause
// the third comes about 0.6 s after the second, so it is forwarded again.
TEST_F(SquigglyTest, TwoTapsWithinHalfASecondForwardOneClick) {
  Tap();
  Tap();
  EXPECT_EQ(clicks, 1);
  t.Run(0.5);
  Tap();
  EXPECT_EQ(clicks, 2);
}

TEST_F(SquigglyTest, WiggleModeEndsByItselfAfterItsTimeout) {
  Hold(1.0);
  ASSERT_TRUE(hide->IsSquiggly());
  // No pointer event is sent during this time, so the mode can end only through its own timer.
  t.Run(10.5);
  EXPECT_FALSE(hide->IsSquiggly());
}

// On a screen 1000 pixels wide the centre is at x 500. With pages at 200, 600 and 1000, page 1
// starts out nearest to it, 100 away.
class PageMenuTest : public ::testing::Test {
 protected:
  PageMenuTest() {
    t.Device().SetScreen(1000, 2000, 400.0f);
    t.Frames(2);
    Engine::Node* strip = t.world.CreateNode("Strip");
    menu = strip->AddComponent<HorizontalScrollMenu>();
    menu->enableScrolling = true;
    for (float x : {200.0f, 600.0f, 1000.0f}) {
      Engine::Node* page = t.world.CreateNode("Page", strip);
      page->SetPosition({x, 500, 0});
      HorizontalScrollMenu::Page p;
      p.selectionTransform = page->Weak();
      // The three pages share one counter, so selects tells how often a page was selected, not
      // which one.
      tokens.push_back(p.onSelectEvent->Subscribe([this] { ++selects; }));
      // The subscription was made on p before this copy, so the count relies on the stored page
      // raising the same event.
      menu->pages.push_back(p);
    }
    tokens.push_back(menu->OnPageChanged.Subscribe([this] { ++changes; }));
  }
  UiTestWorld t;
  Engine::World::Scope scope{t.world};
  HorizontalScrollMenu* menu = nullptr;
  std::vector<Engine::EventToken> tokens;
  int selects = 0, changes = 0;
};

TEST_F(PageMenuTest, ATapPicksThePageUnderTheFingerASwipeTheOneNearestTheCentre) {
  menu->OnFingerDown({590, 500});
  menu->OnFingerDrag({593, 500});  // moved 3 pixels: a tap
  ASSERT_TRUE(menu->SelectPageItem());
  EXPECT_EQ(menu->currentlySelectedPage, 1);
  t.Run(0.3);  // centred in 0.25 s
  EXPECT_NEAR(menu->pages[1].selectionTransform.Get()->Position().x, 500.0f, 0.01f);
  // Page 0 is not the selected one, so it is dimmed to half alpha.
  EXPECT_FLOAT_EQ(menu->pages[0]._canvasGroup.Get()->Alpha(), 0.5f);
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(menu->SelectPageItem(1));
  t.Run(0.3);
  EXPECT_EQ(changes, 1) << "the current page again raises nothing";
  EXPECT_EQ(selects, 1);
  menu->OnFingerDown({800, 500});
  // Centring page 1 left the pages near 100, 500 and 900. Moving 700 to the left puts them near
  // -600, -200 and 200, so page 2 is nearest to 500.
  menu->OnFingerDrag({100, 500});  // a swipe: the strip moved 700 to the left
  ASSERT_TRUE(menu->SelectPageItem());
  EXPECT_EQ(menu->currentlySelectedPage, 2);
}

// A strip that does not scroll stays put, but a swipe over it is still a
// swipe: the page nearest the screen's centre is chosen, not the one under
// the finger's start.
TEST_F(PageMenuTest, OnAFixedStripASwipeIsNotATap) {
  menu->enableScrolling = false;
  menu->OnFingerDown({190, 500});
  menu->OnFingerDrag({600, 500});
  EXPECT_FLOAT_EQ(menu->GetNode().Position().x, 0.0f) << "the strip stays put";
  ASSERT_TRUE(menu->SelectPageItem());
  EXPECT_EQ(menu->currentlySelectedPage, 1) << "nearest the centre (500), not under the start (200)";
  // This moves only 2 pixels. Page 1 is still nearer the centre, so the answer 2 can come only
  // from the tap rule.
  menu->OnFingerDown({990, 500});
  menu->OnFingerDrag({992, 500});
  ASSERT_TRUE(menu->SelectPageItem());
  EXPECT_EQ(menu->currentlySelectedPage, 2) << "a tap still picks the page under the finger";
}

TEST_F(PageMenuTest, AnIndexOutsideThePagesFailsClearly) {
  // Three pages have the indexes 0 to 2, so 3 is the first one past the end. A refused call leaves
  // the selection as it was, here still -1.
  EXPECT_FALSE(menu->SelectPageItem(3));
  EXPECT_FALSE(menu->SelectPageItem(-2));
  EXPECT_EQ(menu->currentlySelectedPage, -1);
  EXPECT_TRUE(Engine::Log::Sink().Contains("page 3 does not exist (it has 3)"));
}

TEST(ButtonHitAreaExpander, AnInvisibleFrameFiftyPixelsWiderPassesClicksOn) {
  UiTestWorld t;
  Engine::World::Scope scope(t.world);
  Engine::RectTransform* rect = t.Rect(t.Canvas(), "Go", {100, 60});
  auto* button = rect->GetNode().AddComponent<Engine::Button>();
  int clicks = 0;
  auto token = button->OnClick().Subscribe([&] { ++clicks; });
  rect->GetNode().AddComponent<ButtonHitAreaExpander>();
  Engine::Node* collider = rect->GetNode().Find("ButtonHitCollider");
  ASSERT_TRUE(collider);
  auto* frame = collider->GetComponent<Engine::RectTransform>();
  // Fifty pixels are added on each side: 100 + 2 * 50 = 200 wide and 60 + 2 * 50 = 160 high.
  EXPECT_EQ(frame->Rect().Size(), glm::vec2(200, 160));
  Engine::PointerEventData data;
  // The click is given to the child's graphic, not to the button, and must still reach the
  // button's OnClick.
  collider->GetComponent<ButtonHitAreaExpander::EmptyGraphic>()->OnPointerClick(data);
  EXPECT_EQ(clicks, 1);
}

// Focus comes on release, not on press, and a release during a drag is ignored. The field is not
// interactable while the drag lasts.
TEST(CustomTextInputField, FocusesOnATapButNotWhileTheListMoves) {
  UiTestWorld t;
  Engine::World::Scope scope(t.world);
  Engine::RectTransform* view = t.Rect(t.Canvas(), "List", {500, 500});
  auto* scroller = view->GetNode().AddComponent<Engine::ScrollRect>();
  auto* field = t.Rect(&view->GetNode(), "Field", {400, 60})->GetNode().AddComponent<CustomTextInputField>();
  t.Frames(2);
  Engine::PointerEventData data;
  field->OnPointerDown(data);
  EXPECT_FALSE(field->IsFocused());
  field->OnBeginDrag(data);
  EXPECT_FALSE(field->Interactable());
  field->OnPointerUp(data);
  EXPECT_FALSE(field->IsFocused()) << "a drag does not focus";
  field->OnEndDrag(data);
  // No new press precedes this release, so it is OnEndDrag alone that lets the field take focus
  // again.
  field->OnPointerUp(data);
  EXPECT_TRUE(field->IsFocused());
  // The test never sets parentScrollRect; the field found the list above it by itself.
  EXPECT_EQ(field->parentScrollRect.Get(), scroller);
}

TEST(PassScrollEventToParentScrollRect, AMostlyHorizontalDragOnAListMovesThePager) {
  UiTestWorld t;
  Engine::World::Scope scope(t.world);
  Engine::Node* pagerNode = t.Rect(t.Canvas(), "Pager", {1000, 1000})->GetNode().Weak().Get();
  auto* pager = pagerNode->AddComponent<Engine::PageSwiper>();
  Engine::Node* listNode = t.Rect(pagerNode, "List", {1000, 1000})->GetNode().Weak().Get();
  listNode->SetActive(false);  // woken once wired
  auto* list = listNode->AddComponent<Engine::ScrollRect>();
  list->horizontal = false;
  auto* pass = listNode->AddComponent<PassScrollEventToParentScrollRect>();
  pass->searchForPageSwiperUpHierarchy = true;
  listNode->SetActive(true);
  t.Frames(1);
  EXPECT_EQ(pass->otherPageSwiper.Get(), pager);
  Engine::PointerEventData data;
  data.pressPosition = {500, 500};
  // The drag goes 100 to the left and 10 up or down, so the pager takes it and the list is
  // disabled until the drag ends.
  data.position = {400, 510};
  pass->OnBeginDrag(data);
  EXPECT_TRUE(pass->scrollOther);
  EXPECT_FALSE(list->Enabled());
  pass->OnEndDrag(data);
  EXPECT_TRUE(list->Enabled());
  // Measured from the same press at (500, 500), this is 10 across and 100 along y, so the list
  // keeps the drag and stays enabled.
  data.position = {510, 400};
  pass->OnBeginDrag(data);
  EXPECT_FALSE(pass->scrollOther);
  EXPECT_TRUE(list->Enabled());
}

}  // namespace
}  // namespace Mirvel::UI
