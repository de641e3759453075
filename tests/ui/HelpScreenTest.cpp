/*
 * Opens help windows through the opener or directly and checks what they show and how they close.
 * The opener passes its terms or pages to the window, which translates them and shows either a
 * single screen or a swipe screen with a fixed number of pages. Opening and closing are animated,
 * so tests read a state at once and again after waiting. The shared scene registers the
 * translator, the analytics and the configuration before it builds the window that uses them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeTerms.h"
#include "../ui/UiTestSupport.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/PageSwiper.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "ui/HelpScreenOpener.h"
#include "ui/HelpScreenSwipeController.h"
#include "ui/HelpScreenSwipePage.h"
#include "ui/HelpScreenViewController.h"
#include "ui/PromptWindowReferenceHandler.h"

namespace Mirvel::UI {
namespace {

using General::Icon;

using Terms = Mirvel::Testing::FakeTerms;

// A help window with three swipe pages, an opener, terms, analytics and the
// project configuration.
struct HelpScene : Testing::UiScene {
  Terms* terms = nullptr;
  Testing::FakeAnalytics* analytics = nullptr;
  // The same object is published to the world, so a test can change a setting after the scene has
  // been built.
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  HelpScreenViewController* window = nullptr;
  HelpScreenOpener* opener = nullptr;

  explicit HelpScene(bool withWindow = true) {
    terms = world.CreateNode("Terms")->AddComponent<Terms>();
    // Some terms have no entry, among them Help.Bullet.2, Page.Sub.1 and the Page.Bullet terms.
    // The tests use these gaps to see what happens without a translation.
    terms->table = {{"Button.OK", "OK"},          {"Help.Title", "Calibrate"}, {"Help.Message", "Point at the marker"},
                    {"Help.Bullet.1", "Hold still"}, {"Help.Bullet.3", "Stay close"}, {"Page.Title.0", "Look"},
                    {"Page.Title.1", "Find"},      {"Page.Title.2", "Aim"},     {"Page.Sub.0", "Around you"}};
    General::ITermTranslator::Register(world, terms->Weak<General::ITermTranslator>());
    analytics = world.CreateNode("Analytics")->AddComponent<Testing::FakeAnalytics>();
    General::IAnalytics::Register(world, analytics->Weak<General::IAnalytics>());
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    // With withWindow false the pointer stays null, and none of the accessors below that go
    // through window may be called.
    if (withWindow) window = HelpScreenViewController::BuildDefault(world, canvasNode, 3);
    opener = world.CreateNode("HelpButton", canvasNode)->AddComponent<HelpScreenOpener>();
  }

  PromptWindowReferenceHandler& Parts() { return *window->ReferenceHandler(); }
  HelpScreenSwipeController& Swipe() { return *Parts().swipeController.Get(); }
  Engine::PageSwiper& Swiper() { return *Swipe().pageSwiper.Get(); }
  HelpScreenSwipePage& Page(std::size_t i) { return *Swipe().pages.at(i).Get(); }
  Engine::CanvasGroup& ContentGroup() { return *Parts().GetNode().GetComponent<Engine::CanvasGroup>(); }
  Engine::CanvasGroup& Dots() { return *Swipe().paginationCanvasGroup.Get(); }
  // The offset is negative when the top edge lies below its anchor, so the sign is turned: 0 means
  // the content is in place.
  float TopInset() { return -Parts().ContentRectTransform.Get()->OffsetMax().y; }
  bool ContentShown() { return Parts().GetNode().ActiveInHierarchy(); }

  // Builds n pages with numbered terms. Page 3 and later have no translated title, as the table
  // ends at Page.Title.2.
  static std::vector<HelpScreenPage> InfoPages(int n) {
    std::vector<HelpScreenPage> pages;
    for (int i = 0; i < n; ++i)
      pages.push_back({"Page.Title." + std::to_string(i), "Page.Sub." + std::to_string(i), nullptr,
                       "Page.Bullet." + std::to_string(i)});
    return pages;
  }
  // Advances in single frames, so animations pass through their intermediate states.
  void Wait(double seconds) { world.RunFor(seconds, Testing::kFrame); }
};

TEST(HelpScreenOpener, OnePageContentIsTranslatedAndBulletsWithoutTranslationAreLeftOut) {
  HelpScene s;
  s.opener->title = "Help.Title";
  s.opener->message = "Help.Untranslated";
  s.opener->bulletPoints = {"Help.Bullet.1", "Help.Bullet.2", "Help.Bullet.3"};
  s.opener->Show();

  EXPECT_EQ(s.window->ShownTitle(), "Calibrate");
  EXPECT_EQ(s.window->ShownMessage(), "Help.Untranslated") << "an untranslated term shows itself";
  // The second bullet has no translation and is dropped, while a message without one is shown as
  // its term.
  EXPECT_EQ(s.window->ShownBulletPoints(), (std::vector<std::string>{"Hold still", "Stay close"}));
  EXPECT_EQ(s.window->ShownButtonLabels(), (std::vector<std::string>{"OK"})) << "the default button closes it";
  EXPECT_FALSE(s.Parts().swipeScreenContainer.Get()->ActiveSelf());

  // It slides down from far above while fading in.
  EXPECT_FLOAT_EQ(s.TopInset(), HelpScreenViewController::kOffscreenTop);
  EXPECT_FLOAT_EQ(s.ContentGroup().Alpha(), 0.0f);
  s.Wait(0.6);
  EXPECT_FLOAT_EQ(s.TopInset(), 0.0f);
  EXPECT_FLOAT_EQ(s.ContentGroup().Alpha(), 1.0f);

  ASSERT_TRUE(s.window->PressButton("OK"));
  // Pressing the button hides the content at once, without a closing animation to wait for.
  EXPECT_FALSE(s.ContentShown());
}

TEST(HelpScreenOpener, OpensNothingWithoutAWindowOrWithSwipeableContentWithoutPages) {
  {
    HelpScene s(false);
    s.opener->title = "Help.Title";
    s.opener->Show();  // no window in the scene: nothing, and nothing breaks
    EXPECT_EQ(s.world.FindComponent<HelpScreenViewController>(true), nullptr);
  }
  HelpScene s;
  // Swipeable content needs pages: the title alone does not open the window.
  s.opener->swipeable = true;
  s.opener->title = "Help.Title";
  s.opener->Show();
  EXPECT_FALSE(s.window->currentlyActive);
  s.opener->pages = HelpScene::InfoPages(2);
  s.opener->Show();
  EXPECT_TRUE(s.window->currentlyActive);
  EXPECT_TRUE(s.Parts().swipeScreenContainer.Get()->ActiveInHierarchy());
  EXPECT_FALSE(s.Parts().singleScreenContainer.Get()->ActiveSelf());
}

TEST(HelpScreenSwipeController, FillsAsManyPagesAsTheLayoutHasAndShowsTheStartButtonOnTheLastInfoPageOnly) {
  struct Case {
    int infoPages;
    std::vector<bool> startShown;  // per swipe page
    std::vector<std::string> titles;
  };
  // The layout has three swipe pages. With four info pages the last one finds no place, so no
  // start button appears. With three it is on the last page, and with two on the second, while the
  // third stays empty.
  const std::vector<Case> cases = {
      {4, {false, false, false}, {"Look", "Find", "Aim"}},
      {3, {false, false, true}, {"Look", "Find", "Aim"}},
      {2, {false, true, false}, {"Look", "Find", ""}},
  };
  for (const Case& c : cases) {
    HelpScene s;
    auto picture = std::make_shared<Engine::Texture2D>(4, 4);
    std::vector<HelpScreenPage> pages = HelpScene::InfoPages(c.infoPages);
    pages[0].image = picture;
    s.window->Show(pages);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(s.Page(i).startButton.Get()->ActiveSelf(), c.startShown[i]) << c.infoPages << " pages, page " << i;
      EXPECT_EQ(s.Page(i).titleText.Get()->GetText(), c.titles[i]) << c.infoPages << " pages, page " << i;
    }
    EXPECT_EQ(s.Page(0).messageText.Get()->GetText(), "Around you");
    EXPECT_EQ(s.Page(1).messageText.Get()->GetText(), "Page.Sub.1") << "untranslated: the term";
    EXPECT_EQ(s.Page(0).infoImage.Get()->Texture(), picture);
  }
}

TEST(HelpScreenSwipeController, ThePageDotsHideOnTheLastPageAndReturnWhenSwipingBack) {
  HelpScene s;
  s.window->Show(HelpScene::InfoPages(3));
  s.Swiper().GoToPage(1);
  EXPECT_FLOAT_EQ(s.Dots().Alpha(), 1.0f);
  s.Swiper().GoToPage(2);
  EXPECT_FLOAT_EQ(s.Dots().Alpha(), 0.0f);
  // Invisible dots must not catch input either, so both flags go off together with the alpha.
  EXPECT_FALSE(s.Dots().Interactable());
  EXPECT_FALSE(s.Dots().BlocksRaycasts());
  s.Swiper().GoToPage(1);
  EXPECT_FLOAT_EQ(s.Dots().Alpha(), 1.0f) << "at once, no fade";
  EXPECT_TRUE(s.Dots().Interactable());
}

TEST(HelpScreenViewController, ClosingFadesOutPutsTheSwiperOnItsFirstPageAndThenClosesThePrompt) {
  HelpScene s;
  int closed = 0;
  // The window owns the subscription, so it lasts as long as the window and the test need not keep
  // a token.
  s.window->Own(s.window->OnPromptClosed.Subscribe([&] { ++closed; }));
  s.window->Show(HelpScene::InfoPages(3));
  s.Wait(0.3);
  // Starts from the last page, with the dots hidden, so the reset to the first page can be seen.
  s.Swiper().GoToPage(2, false);
  ASSERT_FLOAT_EQ(s.Dots().Alpha(), 0.0f);

  s.window->CloseWindow();
  s.window->CloseWindow();  // a second close while closing does nothing
  // 0.1 seconds into closing, the fade is halfway and the swiper has not moved yet.
  s.Wait(0.1);
  EXPECT_GT(s.ContentGroup().Alpha(), 0.0f);
  EXPECT_LT(s.ContentGroup().Alpha(), 1.0f);
  EXPECT_EQ(s.Swiper().CurrentPage(), 2);
  // At 0.3 seconds the content is invisible and back on its first page, but still active. It is
  // gone by 0.8 seconds, and the window counts as closed by 1.1.
  s.Wait(0.2);
  EXPECT_FLOAT_EQ(s.ContentGroup().Alpha(), 0.0f);
  EXPECT_EQ(s.Swiper().CurrentPage(), 0) << "back on the first page before the window goes";
  EXPECT_FLOAT_EQ(s.Dots().Alpha(), 1.0f);
  EXPECT_TRUE(s.ContentShown());
  s.Wait(0.5);
  EXPECT_FALSE(s.ContentShown());
  s.Wait(0.3);
  EXPECT_FALSE(s.window->currentlyActive);
  // Two calls to CloseWindow() still raise the closed event only once.
  EXPECT_EQ(closed, 1);
}

TEST(HelpScreenViewController, ARequestThatWaitsShowsAfterTheOpenOneWithoutItsIcon) {
  HelpScene s;
  s.window->Show("Help.Title", "", {}, Icon::Warning);
  EXPECT_TRUE(s.Parts().iconObject.Get()->ActiveSelf());
  // The window is in use, so this request goes into the queue and the first title stays.
  s.window->Show("Help.Message", "", {}, Icon::Question);
  EXPECT_EQ(s.window->promptQueue.size(), 1u);
  EXPECT_EQ(s.window->ShownTitle(), "Calibrate");
  ASSERT_TRUE(s.window->PressButton("OK"));
  EXPECT_EQ(s.window->ShownTitle(), "Point at the marker");
  // The waiting request asked for the Question icon, but it is shown without one.
  EXPECT_FALSE(s.Parts().iconObject.Get()->ActiveSelf());
}

TEST(HelpScreenViewController, ACalibrationHelpReportsWhichKindOfCalibrationItExplains) {
  struct Case {
    bool calibrationHelp;
    bool cloudAnchors;
    bool markers;
    std::vector<std::string> sent;
  };
  // Cloud anchors take precedence when markers are in use as well. Without either, or when the
  // content is not calibration help, no such event is sent.
  const std::vector<Case> cases = {
      {true, true, true, {"calibrate_help_cloud_anchors_opened"}},
      {true, false, true, {"calibrate_help_markers_opened"}},
      {true, false, false, {}},
      {false, true, true, {}},
  };
  for (const Case& c : cases) {
    HelpScene s;
    s.settings->useMarkersForCalibration = c.markers;
    // Replaces the window's own way of finding out. The capture by reference is valid because c
    // outlives the scene of its round.
    s.window->usesCloudAnchors = [&c] { return c.cloudAnchors; };
    s.opener->isCalibrationHelp = c.calibrationHelp;
    s.opener->title = "Help.Title";
    s.opener->Show();
    std::vector<std::string> sent;
    // Keeps only names that begin with "calibrate_help", so other events the window may send do
    // not matter.
    for (const auto& [name, value] : s.analytics->sent)
      if (name.rfind("calibrate_help", 0) == 0) sent.push_back(name);
    EXPECT_EQ(sent, c.sent) << c.calibrationHelp << c.cloudAnchors << c.markers;
    EXPECT_EQ(s.window->isCalibrationHelp, c.calibrationHelp) << "the opener hands its flag on";
  }
}

}  // namespace
}  // namespace Mirvel::UI
