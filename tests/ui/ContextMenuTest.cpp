/*
 * Drives a context menu through its whole cycle: showing it hides the panel, rebuilds the
 * navigation bar from the entry and separator templates, and then opens the panel to fit. Most
 * tests run on a scene whose log collects the layout calls together with the menu's open and close
 * events, so one comparison checks both what happened and in which order. The work is spread over
 * frames, so each test runs the scene for a while before it looks at the result. The last test
 * repeats the cycle on a real layout controller and checks the sheet itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/ContentSizeFitter.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/VerticalLayoutGroup.h"
#include "ui/ContextMenuBehaviour.h"
#include "ui/IconRepository.h"
#include "ui/PoiPanelLayoutBinding.h"
#include "ui/PoiSheetBuilder.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiScrollRect.h"
#include "ui/PoiSheetTestSupport.h"
#include "ui/ProceduralImage.h"
#include "ui/UiTestWorld.h"

namespace Mirvel::Testing {
namespace {

using General::Icon;
using Lines = std::vector<std::string>;
using Item = UI::ContextMenuBehaviour::ContextItem;

struct ContextMenuTest : ::testing::Test {
  SheetScene scene;
  UI::ContextMenuBehaviour* menu = nullptr;
  // Declared after scene, so the listeners that write to scene.log are unsubscribed before the
  // scene is destroyed.
  std::vector<Engine::EventToken> tokens;

  void SetUp() override {
    menu = scene.Make<UI::ContextMenuBehaviour>();
    // A template is a name and a function that fills the new root node. The entry offers a button
    // for the click, a text for the title and a raw image for the icon.
    menu->contextItemTemplate = {"Entry", [](Engine::World& w, Engine::Node& root) {
                                   root.AddComponent<Engine::RectTransform>();
                                   root.AddComponent<Engine::Button>();
                                   w.CreateNode("Label", &root)->AddComponent<Engine::Text>();
                                   w.CreateNode("Icon", &root)->AddComponent<Engine::RawImage>();
                                 }};
    menu->separatorTemplate = {"Separator", [](Engine::World&, Engine::Node& root) {
                                 root.AddComponent<Engine::RectTransform>();
                               }};
    tokens.push_back(menu->onContextMenuOpen.Subscribe([this] { scene.log.push_back("open"); }));
    tokens.push_back(menu->onContextMenuClose.Subscribe([this] { scene.log.push_back("close"); }));
    scene.Frames(1);  // Start
  }

  // The index counts separators too: item n sits at child 2n, so the second item is Entry(2).
  Engine::Node* Entry(std::size_t index) const { return scene.layout->navBar->GetNode().Child(index); }
  std::string TitleOf(std::size_t index) const {
    return Entry(index)->GetComponentInChildren<Engine::Text>(true)->GetText();
  }
  Engine::RawImage* IconOf(std::size_t index) const {
    // The true argument includes inactive nodes. An entry without an icon has its icon node
    // switched off, and the search would otherwise miss it.
    return Entry(index)->GetComponentInChildren<Engine::RawImage>(true);
  }
};

TEST_F(ContextMenuTest, ShowHidesFullyRebuildsAndShowsTheNavigationBarPlusFifty) {
  menu->ShowContextMenu({{"Delete", Icon::Trashcan, nullptr}, {"Rename", Icon::None, nullptr}});
  scene.Run(2.0);
  // "close" is logged although nothing was open yet, because every show starts with a full hide.
  // The panel is shown only after the new content has been refreshed and measured.
  EXPECT_EQ(scene.log, (Lines{"hide(full)", "close", "refresh", "measured", "show(1,0,50)", "open"}));
  EXPECT_TRUE(menu->GetNode().ActiveSelf());
  EXPECT_EQ(scene.NavNames(), (Lines{"Entry", "Separator", "Entry", "Separator"}));
  EXPECT_EQ(TitleOf(0), "Delete");
  EXPECT_EQ(TitleOf(2), "Rename");
  EXPECT_TRUE(IconOf(0)->GetNode().ActiveSelf());
  EXPECT_EQ(IconOf(0)->Texture(), menu->iconRepository->GetIcon(Icon::Trashcan));
  // Without this check the comparison above would also pass if both textures were null.
  EXPECT_NE(IconOf(0)->Texture(), nullptr);
  EXPECT_FALSE(IconOf(2)->GetNode().ActiveSelf());
}

TEST_F(ContextMenuTest, ShowingAgainReplacesTheEntries) {
  menu->ShowContextMenu({{"One", Icon::None, nullptr}, {"Two", Icon::None, nullptr}});
  scene.Run(2.0);
  scene.log.clear();
  menu->ShowContextMenu({{"Three", Icon::None, nullptr}});
  scene.Run(2.0);
  EXPECT_EQ(scene.log, (Lines{"hide(full)", "close", "refresh", "measured", "show(1,0,50)", "open"}));
  // The four children of the first menu are gone and one entry with its separator remains, so
  // showing again replaces the content and does not append to it.
  ASSERT_EQ(scene.NavNames(), (Lines{"Entry", "Separator"}));
  EXPECT_EQ(TitleOf(0), "Three");
}

TEST_F(ContextMenuTest, ClickingAnEntryRunsItsActionThenHidesTheMenuFully) {
  menu->ShowContextMenu({{"Delete", Icon::Trashcan, [this] { scene.log.push_back("deleted"); }},
                         {"Nothing", Icon::None, nullptr}});
  scene.Run(2.0);
  // Child 0 is the entry with an action, child 2 the one whose action is null. Child 1 is the
  // separator between them.
  for (std::size_t entry : {0u, 2u}) {
    SCOPED_TRACE(entry);
    // The first click leaves the menu hidden, so the second round has to show it again before it
    // can click.
    if (!menu->GetNode().ActiveSelf()) {
      menu->ShowContextMenu({{"Delete", Icon::Trashcan, [this] { scene.log.push_back("deleted"); }},
                             {"Nothing", Icon::None, nullptr}});
      scene.Run(2.0);
    }
    scene.log.clear();
    Entry(entry)->GetComponent<Engine::Button>()->OnClick().Raise();
    scene.Run(1.0);
    // The action runs before the hide begins. A null action is skipped, but the click still closes
    // the menu.
    Lines expected = entry == 0 ? Lines{"deleted", "hide(full)", "close"} : Lines{"hide(full)", "close"};
    EXPECT_EQ(scene.log, expected);
    EXPECT_FALSE(menu->GetNode().ActiveSelf());
  }
}

TEST_F(ContextMenuTest, AnEntryTemplateWithoutButtonIsSkippedWithItsSeparator) {
  // This template has a label but no button, so its entries could not be clicked.
  menu->contextItemTemplate = {"Broken", [](Engine::World& w, Engine::Node& root) {
                                 root.AddComponent<Engine::RectTransform>();
                                 w.CreateNode("Label", &root)->AddComponent<Engine::Text>();
                               }};
  menu->ShowContextMenu({{"Delete", Icon::Trashcan, nullptr}});
  scene.Run(2.0);
  EXPECT_TRUE(scene.NavNames().empty());
  // The half-built entry must not stay behind in the world either, not even outside the navigation
  // bar.
  EXPECT_EQ(scene.world.FindNode("Broken"), nullptr);
}

TEST_F(ContextMenuTest, EveryHideIsFullAndClosesTheMenu) {
  menu->ShowContextMenu({{"Delete", Icon::None, nullptr}});
  scene.Run(2.0);
  scene.log.clear();
  bool done = false;
  // Passing false makes no difference for this menu: the log still shows a full hide, and the
  // callback runs as usual.
  menu->Hide(false, [&] { done = true; });
  scene.Run(1.0);
  EXPECT_EQ(scene.log, (Lines{"hide(full)", "close"}));
  EXPECT_TRUE(done);
  EXPECT_FALSE(menu->GetNode().ActiveSelf());
}

TEST_F(ContextMenuTest, TheDragHandleAndTheEditorScreenClosingHideTheMenu) {
  // Source 0 is a click on the drag handle, source 1 the editor screen being hidden. Both must end
  // in the same full hide.
  for (int source = 0; source < 2; ++source) {
    SCOPED_TRACE(source);
    menu->ShowContextMenu({{"Delete", Icon::None, nullptr}});
    scene.Run(2.0);
    scene.log.clear();
    (source == 0 ? scene.layout->handleClicked : scene.env->editorHidden).Raise();
    scene.Run(1.0);
    EXPECT_EQ(scene.log, (Lines{"hide(full)", "close"}));
    EXPECT_FALSE(menu->GetNode().ActiveSelf());
  }
}

TEST_F(ContextMenuTest, WhileARIsUncalibratedTheMenuIsRebuiltButNotShown) {
  // AR is enabled and the app is in its AR state while nothing has been calibrated. The sequence
  // then stops after "measured": neither the show call nor the open event follows.
  scene.ar->enabled = true;
  General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::AR);
  bool opened = false;
  tokens.push_back(menu->onContextMenuOpen.Subscribe([&] { opened = true; }));
  menu->ShowContextMenu({{"Delete", Icon::None, nullptr}});
  scene.Run(2.0);
  EXPECT_EQ(scene.log, (Lines{"hide(full)", "close", "refresh", "measured"}));
  EXPECT_FALSE(opened);
}

// The menu on a real layout controller, reached through the binding.

TEST(ContextMenuOnLayoutController, OpensToItsEntriesAndClosesFully) {
  UI::Testing::UiTestWorld w;
  Engine::World::Scope scope(w.world);
  // The map state keeps the AR condition of the test above from holding the menu back.
  General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::map);
  Engine::Node* canvasNode = w.Canvas();
  w.Frames(1);
  const UI::PoiSheetNodes sheet = UI::BuildPoiSheet(w.world, *canvasNode, "menu", 600.0f);
  Engine::Node* panelNode = sheet.root;
  UI::PoiPanelLayoutController* controller = sheet.controller;
  Engine::RectTransform* navBar = sheet.navigationBar;
  panelNode->AddComponent<UI::PoiPanelLayoutBinding>();
  auto* menu = panelNode->AddComponent<UI::ContextMenuBehaviour>();
  menu->contextItemTemplate = {"Entry", [](Engine::World& world, Engine::Node& root) {
                                 // Entry and separator get explicit sizes, 80 and 2 units high, so
                                 // the single item brings 82 units of content for the real layout
                                 // to work with.
                                 root.AddComponent<Engine::RectTransform>()->SetSizeDelta({600.0f, 80.0f});
                                 root.AddComponent<Engine::Button>();
                                 world.CreateNode("Label", &root)->AddComponent<Engine::Text>();
                               }};
  menu->separatorTemplate = {"Separator", [](Engine::World&, Engine::Node& root) {
                               root.AddComponent<Engine::RectTransform>()->SetSizeDelta({600.0f, 2.0f});
                             }};
  // Activated only now, when the binding, the menu and both templates are in place.
  panelNode->SetActive(true);
  w.Run(0.5);
  // Stops the test here if the menu found no controller, since everything below depends on it.
  ASSERT_NE(menu->PanelLayoutController(), nullptr);

  Lines log;
  std::vector<Engine::EventToken> tokens;
  tokens.push_back(menu->onContextMenuOpen.Subscribe([&] { log.push_back("open"); }));
  tokens.push_back(menu->onContextMenuClose.Subscribe([&] { log.push_back("close"); }));
  menu->ShowContextMenu({{"Delete", Icon::Trashcan, [&] { log.push_back("deleted"); }}});
  w.Run(3.0);
  // The first "close" again comes from the hide that starts every show. Layout calls are absent
  // because the real controller does not write to this log.
  EXPECT_EQ(log, (Lines{"close", "open"}));
  ASSERT_EQ(navBar->GetNode().ChildCount(), 2u);
  EXPECT_FALSE(controller->isClosed);
  // Open to the navigation bar plus 50 units above the closed height.
  EXPECT_GT(controller->SheetHeight(), controller->GetLowerBound() + 50.0f);

  navBar->GetNode().Child(0)->GetComponent<Engine::Button>()->OnClick().Raise();
  w.Run(2.0);
  // The action comes before the second "close", in the same order as on the test scene.
  EXPECT_EQ(log, (Lines{"close", "open", "deleted", "close"}));
  EXPECT_TRUE(controller->isClosed);
  EXPECT_FALSE(panelNode->ActiveSelf());
}

}  // namespace
}  // namespace Mirvel::Testing
