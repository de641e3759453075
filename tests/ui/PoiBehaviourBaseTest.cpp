/*
 * Drives a sheet's content and visibility through a scene whose log records hooks, measurements
 * and completions as lines, so a test can compare their order. Populate() clears the named part,
 * runs its content hook and then has the layout controller measure the result; while one rebuild
 * is under way, further calls are deferred and start one after the other. The rules tested most
 * are that a completion runs exactly once, also when the sheet or the controller is disabled
 * meanwhile, and that rows placed in the scene survive. Later tests cover the conditions for
 * showing, the map pan and text styles, and one group repeats the completions on the real
 * controller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Text.h"
#include "platform/localization/LocalizationManager.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "ui/PoiComponentBase.h"
#include "ui/ThemeAssets.h"
#include "ui/ThemeConfiguration.h"
#include "ui/PoiPanelLayoutBinding.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiSheetBuilder.h"
#include "UiTestWorld.h"
#include "ui/PoiSheetTestSupport.h"

namespace Mirvel::Testing {
namespace {

using Location = UI::PoiBehaviourBase::Location;
using Lines = std::vector<std::string>;

// Counts RefreshData() calls, so a test can tell a row that was reached once from one that was
// missed or reached twice.
class RecordingRow : public UI::PoiComponentBase {
 public:
  int refreshed = 0;
  void RefreshData() override { ++refreshed; }
};

// The scene exists from the start but the sheet does not, so a test can put rows under the bars
// before MakeSheet() and have them treated as part of the scene.
struct PoiBehaviourBaseTest : ::testing::Test {
  SheetScene scene;
  TestSheet* sheet = nullptr;

  // Adds the sheet; rows already under the bars count as persistent.
  void MakeSheet() {
    sheet = scene.Make<TestSheet>();
    sheet->log = &scene.log;
    // These lists are read when a content hook runs, not when Populate() is called. Changing them
    // between two calls therefore changes what a deferred rebuild will show.
    sheet->navRows = {"nav1", "nav2"};
    sheet->scrollRows = {"item1"};
  }
};

// The first call runs its hook and starts measuring before it returns. When the measurement ends,
// the deferred rebuild starts first and only then is "done 1" reported, so a caller's completion
// may find the next rebuild already running.
TEST_F(PoiBehaviourBaseTest, ASecondPopulateWaitsForTheFirstMeasuringThenMeasuresItself) {
  MakeSheet();
  sheet->Populate(Location::NavigationBar, scene.Mark("done 1"));
  sheet->navRows = {"second"};
  sheet->Populate(Location::NavigationBar, scene.Mark("done 2"));
  EXPECT_EQ(scene.log, (Lines{"nav init", "refresh"}));
  EXPECT_EQ(sheet->DeferredPopulateCount(), 1u);
  scene.Frames(2);
  EXPECT_EQ(scene.log, (Lines{"nav init", "refresh", "measured", "nav init", "refresh", "done 1"}));
  scene.Frames(10);
  EXPECT_EQ(scene.log.back(), "done 2");
  // The point of deferring: two measurements never overlap.
  EXPECT_EQ(scene.layout->maxRefreshesInFlight, 1);
  EXPECT_FALSE(sheet->IsUpdatingContent());
  EXPECT_EQ(scene.NavNames(), (Lines{"second"}));
}

// Completions may come out of order: the second rebuild starts inside the end of the first, so
// "done 2" is reported before control returns to report "done 1".
TEST_F(PoiBehaviourBaseTest, ThreePopulatesInOneFrameEndWithTheLastContent) {
  MakeSheet();
  sheet->Populate(Location::NavigationBar, scene.Mark("done 1"));
  sheet->navRows = {"second"};
  sheet->Populate(Location::NavigationBar, scene.Mark("done 2"));
  sheet->navRows = {"third"};
  sheet->Populate(Location::NavigationBar, scene.Mark("done 3"));

  EXPECT_EQ(scene.log, (Lines{"nav init", "refresh"}));
  // Waiting calls are kept separately and not merged into one, since each has a completion of its
  // own to deliver.
  EXPECT_EQ(sheet->DeferredPopulateCount(), 2u);
  EXPECT_TRUE(sheet->IsUpdatingContent());

  scene.Frames(20);
  // The second rebuild starts just before the first one's completion; finding
  // the third waiting, it hands over without measuring (its rows are replaced
  // anyway) and completes as soon as the third has started.
  EXPECT_EQ(scene.log,
            (Lines{"nav init", "refresh", "measured", "nav init", "nav init", "refresh", "done 2", "done 1",
                   "measured", "done 3"}));
  EXPECT_EQ(scene.layout->maxRefreshesInFlight, 1);
  EXPECT_FALSE(sheet->IsUpdatingContent());
  // The last rebuild's rows, filled from the hooks as they stood when it ran.
  EXPECT_EQ(scene.NavNames(), (Lines{"third"}));
}

// The inner call arrives while the outer rebuild is still filling its rows, so it is deferred
// until the hook has returned. The action is used up by its first run; otherwise the inner rebuild
// would request yet another one.
TEST_F(PoiBehaviourBaseTest, APopulateFromInsideAContentActionRunsBeforeTheFirstIsMeasured) {
  MakeSheet();
  sheet->duringNextNavAction = [this] { sheet->Populate(Location::NavigationBar, scene.Mark("done inner")); };
  sheet->Populate(Location::NavigationBar, scene.Mark("done outer"));
  scene.Frames(10);
  // The outer rebuild hands over without measuring; only the inner one measures.
  EXPECT_EQ(scene.log, (Lines{"nav init", "nav init", "refresh", "done outer", "measured", "done inner"}));
  EXPECT_EQ(scene.NavNames(), (Lines{"nav1", "nav2"}));
}

// The content hooks expected to run for a location, and the rows expected under both parts
// afterwards, in order.
struct LocationCase {
  Location location;
  Lines hooks;
  Lines nav;
  Lines scroll;
};

// The first Populate() fills both parts with old rows and the second replaces only the named one.
// For ScrollList the bar keeps nav1 and nav2 while item1 gives way to new2; the placed rows stay
// in front throughout.
TEST_F(PoiBehaviourBaseTest, PopulateRebuildsOnlyTheNamedPartAndKeepsSceneRows) {
  const std::vector<LocationCase> cases = {
      {Location::NavigationBar, {"nav init"}, {"placedNav", "new1"}, {"placedItem", "item1"}},
      {Location::ScrollList, {"scroll init"}, {"placedNav", "nav1", "nav2"}, {"placedItem", "new2"}},
      {Location::All, {"nav init", "scroll init"}, {"placedNav", "new1"}, {"placedItem", "new2"}},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.location));
    SheetScene s;
    s.Rect(&s.layout->navBar->GetNode(), "placedNav");
    s.Rect(&s.layout->scrollContent->GetNode(), "placedItem");
    auto* t = s.Make<TestSheet>();
    t->navRows = {"nav1", "nav2"};
    t->scrollRows = {"item1"};
    t->Populate(Location::All);
    s.Frames(5);
    // Attached only now, so that the hooks of the preparing rebuild do not appear in the
    // comparison.
    t->log = &s.log;
    t->navRows = {"new1"};
    t->scrollRows = {"new2"};
    t->Populate(c.location);
    s.Frames(5);
    Lines hooks;
    // Keeps the hook lines and leaves out those about measuring, which do not depend on the
    // location.
    for (const std::string& line : s.log)
      if (line.find("init") != std::string::npos) hooks.push_back(line);
    EXPECT_EQ(hooks, c.hooks);
    EXPECT_EQ(s.NavNames(), c.nav);
    EXPECT_EQ(s.ScrollNames(), c.scroll);
  }
}

// Clear() has to destroy rows immediately: a rebuild adds new rows to the same parent straight
// away, and old ones left until the end of the frame would stand among them and be measured too.
TEST_F(PoiBehaviourBaseTest, ClearDestroysRowsAtOnceAndLeavesSceneRows) {
  // Created before the sheet, which is what makes it a row of the scene and not one of the sheet's
  // own.
  Engine::Node* placed = scene.Rect(&scene.layout->navBar->GetNode(), "placed")->GetNode().Weak().Get();
  auto placedHandle = placed->Weak();
  MakeSheet();
  sheet->Populate(Location::All);
  scene.Frames(5);
  // Child 0 is the placed row, so the first row made by the sheet is child 1. The weak handle
  // turns false once its node is destroyed.
  auto row = scene.layout->navBar->GetNode().Child(1)->Weak();
  ASSERT_EQ(row->Name(), "nav1");
  sheet->Clear(Location::All);
  EXPECT_FALSE(row);  // gone before the end of the frame
  EXPECT_TRUE(placedHandle);
  EXPECT_EQ(scene.NavNames(), (Lines{"placed"}));
  EXPECT_TRUE(scene.ScrollNames().empty());
}

// A selection replaces the content of the whole sheet: no hook runs, so nav1 never appears, but
// the rebuild is still measured like any other.
TEST_F(PoiBehaviourBaseTest, WithAnEditorSelectionEveryRebuildShowsOnlyTheObjectTitle) {
  // The title is what follows the last "==_" in the object's name, so "a==_b==_c" gives "c" and
  // not "b==_c"; a name without the separator is shown whole.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Lamp==_Table", "Table"}, {"a==_b==_c", "c"}, {"Plain", "Plain"}, {"Ends==_", ""}};
  for (const auto& [name, title] : cases) {
    SCOPED_TRACE(name);
    SheetScene s;
    auto* t = s.Make<TestSheet>();
    t->log = &s.log;
    t->navRows = {"nav1"};
    s.env->selected = name;
    t->Populate(Location::All);
    s.Frames(5);
    EXPECT_EQ(s.log, (Lines{"refresh", "measured"}));  // no content hook ran
    ASSERT_EQ(s.NavNames(), (Lines{"SelectedObjectTitle"}));
    auto* text = s.layout->navBar->GetNode().Child(0)->GetComponent<Engine::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), title);
    EXPECT_EQ(text->Font(), "EditorFont");
    // No theme: a light background, so black text.
    EXPECT_EQ(text->Color(), glm::vec4(0, 0, 0, 1));
  }
}

// Disabling ends the rebuild for the sheet, but the measurement it started goes on and reports
// later. That late report must still complete its own caller without marking the newer rebuild as
// finished.
TEST_F(PoiBehaviourBaseTest, DisablingDuringARebuildUnblocksLaterRebuilds) {
  MakeSheet();
  sheet->Populate(Location::All, scene.Mark("done 1"));
  sheet->SetEnabled(false);
  EXPECT_FALSE(sheet->IsUpdatingContent());
  sheet->SetEnabled(true);
  // Four frames outlast the two stepped below, so the first measurement ends while the second is
  // still running.
  scene.layout->refreshFrames = 4;
  sheet->Populate(Location::All, scene.Mark("done 2"));
  scene.Frames(2);
  // The stale measurement completes its caller but leaves the running rebuild alone.
  EXPECT_TRUE(sheet->IsUpdatingContent());
  // Deferred, which shows that the second rebuild still counts as running after the late report.
  sheet->Populate(Location::All, scene.Mark("done 3"));
  EXPECT_EQ(sheet->DeferredPopulateCount(), 1u);
  scene.Frames(20);
  Lines done;
  // rfind() with position 0 can match only at the start, so this picks the lines that begin with
  // "done".
  for (const std::string& line : scene.log)
    if (line.rfind("done", 0) == 0) done.push_back(line);
  EXPECT_EQ(done, (Lines{"done 1", "done 2", "done 3"}));
  EXPECT_FALSE(sheet->IsUpdatingContent());
}

// Unlike the test above, the sheet is never enabled again. The waiting call must not be stranded
// in the queue: it runs, replaces the rows, and both callers hear of their end.
TEST_F(PoiBehaviourBaseTest, APopulateDeferredBehindAnInterruptedRebuildStillRunsAndCompletesOnce) {
  MakeSheet();
  sheet->Populate(Location::All, scene.Mark("done 1"));
  sheet->navRows = {"second"};
  sheet->Populate(Location::NavigationBar, scene.Mark("done 2"));
  ASSERT_EQ(sheet->DeferredPopulateCount(), 1u);
  sheet->SetEnabled(false);
  scene.Frames(20);
  Lines done;
  for (const std::string& line : scene.log)
    if (line.rfind("done", 0) == 0) done.push_back(line);
  EXPECT_EQ(done, (Lines{"done 1", "done 2"})) << "every completion runs, once";
  EXPECT_EQ(sheet->DeferredPopulateCount(), 0u);
  EXPECT_EQ(scene.NavNames(), (Lines{"second"})) << "the deferred rebuild ran";
  EXPECT_FALSE(sheet->IsUpdatingContent());
}

// A disabled controller cannot be relied on to report the end of a measurement, so the sheet must
// not wait for one forever. The second step shows that the first left nothing blocked, the third
// that normal work resumes.
TEST_F(PoiBehaviourBaseTest, ARebuildWhileTheControllerIsInactiveCompletesAndLaterRebuildsRun) {
  MakeSheet();
  scene.Frames(1);
  struct Step {
    const char* name;
    bool controllerEnabled;
  };
  const Step steps[] = {{"controller disabled", false}, {"still disabled", false}, {"enabled again", true}};
  // Grows with the steps and is compared with the whole log, so an earlier completion that is
  // repeated in a later step is noticed as well.
  Lines expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    scene.layout->SetEnabled(step.controllerEnabled);
    sheet->Populate(Location::All, scene.Mark(std::string("done, ") + step.name));
    scene.Frames(5);
    expected.push_back(std::string("done, ") + step.name);
    Lines done;
    for (const std::string& line : scene.log)
      if (line.rfind("done", 0) == 0) done.push_back(line);
    EXPECT_EQ(done, expected) << "every completion, exactly once";
    EXPECT_FALSE(sheet->IsUpdatingContent());
  }
  // Disabled while measuring: the caller still hears of the end.
  sheet->Populate(Location::All, scene.Mark("done, disabled meanwhile"));
  // Disabled right after Populate() has returned and before a frame has passed, while the
  // measurement is still open.
  scene.layout->SetEnabled(false);
  scene.Frames(5);
  EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "done, disabled meanwhile"), 1);
  EXPECT_FALSE(sheet->IsUpdatingContent());
}

// The content base on the real layout controller, through the binding.
struct OnTheRealController {
  UI::Testing::UiTestWorld w;
  // Declared after the world, so it opens once the world exists and closes before the world is
  // destroyed.
  Engine::World::Scope scope{w.world};
  UI::PoiSheetNodes nodes;
  TestSheet* sheet = nullptr;
  Lines log;

  OnTheRealController() {
    General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::map);
    Engine::Node* canvasNode = w.Canvas();
    w.Frames(1);
    nodes = UI::BuildPoiSheet(w.world, *canvasNode, "sheet", 600.0f);
    nodes.root->AddComponent<UI::PoiPanelLayoutBinding>();
    sheet = nodes.root->AddComponent<TestSheet>();
    sheet->navRows = {"nav1"};
    // Comes after the binding, the sheet and its rows are in place, so they are all there when the
    // root becomes active. The half second that follows lets the opening work settle before a test
    // begins.
    nodes.root->SetActive(true);
    w.Run(0.5);
  }
  // The returned function keeps a pointer to this object and must not be called after it is gone;
  // the line itself is moved into the function.
  std::function<void()> Mark(std::string line) {
    return [this, line = std::move(line)] { log.push_back(line); };
  }
};

// Covers an inactive controller with two calls in a row, an active one, and one disabled while it
// measures. "after" comes last to show that the interruption left neither the sheet nor the
// controller stuck.
TEST(PoiBehaviourBaseOnTheController, EveryRebuildCompletesOnceWhetherTheControllerIsActiveOrNot) {
  OnTheRealController s;
  s.nodes.controller->SetEnabled(false);
  s.sheet->Populate(Location::All, s.Mark("inactive 1"));
  s.sheet->Populate(Location::All, s.Mark("inactive 2"));
  s.w.Run(0.5);
  EXPECT_EQ(s.log, (Lines{"inactive 1", "inactive 2"}));
  s.nodes.controller->SetEnabled(true);
  s.sheet->Populate(Location::All, s.Mark("active"));
  s.w.Run(0.5);
  s.sheet->Populate(Location::All, s.Mark("disabled meanwhile"));
  s.nodes.controller->SetEnabled(false);
  s.w.Run(0.5);
  s.nodes.controller->SetEnabled(true);
  s.sheet->Populate(Location::All, s.Mark("after"));
  s.w.Run(0.5);
  EXPECT_EQ(s.log, (Lines{"inactive 1", "inactive 2", "active", "disabled meanwhile", "after"}));
  EXPECT_FALSE(s.sheet->IsUpdatingContent());
}

// One state of the app and the log it should lead to; the first expected line also tells whether
// the sheet is really shown.
struct GateCase {
  const char* name;
  bool placing;
  bool dontAllow;
  bool arOn;
  bool calibrated;
  bool onMap;
  bool visible;
  Lines expected;
};

// Placing a station or dontAllowShowing refuses in every view, even on the map. Otherwise the
// sheet may show if AR is off, if it is calibrated or if the map is open. In an uncalibrated AR
// view it is refused and, if visible, hidden as well. The callback runs in every case and learns
// whether the sheet was refused.
TEST_F(PoiBehaviourBaseTest, ShowGate) {
  const std::vector<GateCase> cases = {
      {"ar off", false, false, false, false, false, false, {"show(1,0,10)", "shown"}},
      {"calibrated", false, false, true, true, false, false, {"show(1,0,10)", "shown"}},
      {"on the map", false, false, true, false, true, false, {"show(1,0,10)", "shown"}},
      {"placing a station", true, false, false, false, true, false, {"shown (refused)"}},
      {"not allowed", false, true, false, false, true, false, {"shown (refused)"}},
      {"ar uncalibrated, hidden", false, false, true, false, false, false, {"shown (refused)"}},
      {"ar uncalibrated, visible", false, false, true, false, false, true, {"hide(full)", "shown (refused)"}},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SheetScene s;
    auto* t = s.Make<TestSheet>();
    s.env->placing = c.placing;
    t->dontAllowShowing = c.dontAllow;
    s.ar->enabled = c.arOn;
    s.env->calibrated = c.calibrated;
    General::AppStatus::Instance()->SetAppUIState(c.onMap ? General::AppStatus::AppUIState::map
                                                          : General::AppStatus::AppUIState::AR);
    s.layout->closed = !c.visible;
    t->Show(true, false, 10.0f, s.MarkShown("shown"));
    s.Run(1.0);
    EXPECT_EQ(s.log, c.expected);
    // The searching state is entered only when the sheet is really shown; a refusal must leave it
    // alone.
    EXPECT_EQ(t->searchingEntered, c.expected[0] == "show(1,0,10)" ? 1 : 0);
  }
}

// No frame is stepped, so with nothing to animate the callback has to run inside Hide(), or a
// caller waiting for it would hang.
TEST_F(PoiBehaviourBaseTest, HideWithoutControllerCompletesAtOnce) {
  SheetScene s;
  s.world.DestroyImmediate(s.layout);
  auto* t = s.Make<TestSheet>();
  bool done = false;
  t->Hide(true, [&] { done = true; });
  EXPECT_TRUE(done);
}

// The hide takes 0.5 s and the block lasts one second more, so it ends at 1.5 s. The checks stand
// on both sides of that, at 1.4 s and 1.6 s.
TEST_F(PoiBehaviourBaseTest, ARInitWhileAROnBlocksShowingUntilASecondAfterTheHide) {
  MakeSheet();
  scene.ar->enabled = true;
  sheet->dontAllowShowing = false;
  // Going through calibrated first makes init a real change of state. The second half does the
  // same, because the state is still init from here.
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::calibrated);
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::init);
  EXPECT_TRUE(sheet->dontAllowShowing);
  EXPECT_EQ(scene.log, (Lines{"hide(full)"}));
  scene.Run(0.5 + 0.9);
  EXPECT_TRUE(sheet->dontAllowShowing);
  scene.Run(0.2);
  EXPECT_FALSE(sheet->dontAllowShowing);  // the value remembered before

  // With AR off the init state changes nothing.
  scene.log.clear();
  scene.ar->enabled = false;
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::calibrated);
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::init);
  EXPECT_TRUE(scene.log.empty());
}

// The flag is set again before each switch, so turning AR on and turning it off are both shown to
// clear it.
TEST_F(PoiBehaviourBaseTest, EveryARSwitchAllowsShowingAgain) {
  MakeSheet();
  for (bool on : {true, false}) {
    sheet->dontAllowShowing = true;
    scene.ar->Switch(on);
    EXPECT_FALSE(sheet->dontAllowShowing);
  }
}

// The log is compared without stepping a frame: both hooks run and the measurement starts inside
// the localization call.
TEST_F(PoiBehaviourBaseTest, ALanguageChangeRebuildsTheWholeSheet) {
  MakeSheet();
  Platform::Localization::LocalizationManager::Of(scene.world).LocalizeAll();
  EXPECT_EQ(scene.log, (Lines{"nav init", "scroll init", "refresh"}));
}

// One state of the sheet at the moment the map is panned, and whether the pan should reduce it.
struct PanCase {
  const char* name;
  bool navBarOnly;
  bool emptyNavBar;
  bool arOn;
  bool animating;
  float height;  // closed height 50, first row 40
  bool shows;
};

// The sheet must be higher than its closed height plus the first row, 50 + 40 = 90: at 91 it is
// reduced, at exactly 90 it is left alone. An empty bar, AR, a running animation or an already
// reduced sheet also prevents it, whatever the height.
TEST_F(PoiBehaviourBaseTest, MapPanReducesATallSheetToItsNavigationBar) {
  const std::vector<PanCase> cases = {
      {"tall", false, false, false, false, 91.0f, true},
      {"exactly closed plus first row", false, false, false, false, 90.0f, false},
      {"already reduced", true, false, false, false, 500.0f, false},
      {"empty navigation bar", false, true, false, false, 500.0f, false},
      {"ar on", false, false, true, false, 500.0f, false},
      {"animating", false, false, false, true, 500.0f, false},
  };
  for (const PanCase& c : cases) {
    SCOPED_TRACE(c.name);
    SheetScene s;
    auto* t = s.Make<TestSheet>();
    t->navRows = c.emptyNavBar ? Lines{} : Lines{"first", "second"};
    t->Populate(Location::All);
    s.Frames(5);
    s.log.clear();
    t->isPanelNavBarOnly = c.navBarOnly;
    s.ar->enabled = c.arOn;
    s.layout->animating = c.animating;
    // The panel's vertical position serves as the height of the sheet.
    s.layout->panel->SetAnchoredPosition({0.0f, c.height});
    s.env->mapPan.Raise();
    EXPECT_EQ(s.log, c.shows ? Lines{"show(0,1,125)"} : Lines{});
    if (!c.emptyNavBar && !c.navBarOnly) EXPECT_EQ(t->navBarFirstChild->GetNode().Name(), "first");
    if (!c.shows) continue;
    // The flag is set when the movement has finished, not when it starts, which is why it is still
    // false here and true after 0.6 s.
    EXPECT_FALSE(t->isPanelNavBarOnly);
    s.Run(0.6);
    EXPECT_TRUE(t->isPanelNavBarOnly);
    s.env->mapPan.Raise();  // ignored until the sheet moves
    EXPECT_EQ(s.log, Lines{"show(0,1,125)"});
    // Any later movement of the sheet ends the reduced state, so the next pan may reduce it again.
    s.layout->moved.Raise();
    EXPECT_FALSE(t->isPanelNavBarOnly);
  }
}

// The rows are added by hand, one in the list and one in the bar, and not through Populate().
// Finding the controller happens on activation, whereas Refresh() must also reach a row whose node
// is inactive, or it would show old data when it is switched on.
TEST_F(PoiBehaviourBaseTest, RowsFindTheirControllerAndRefreshReachesInactiveRows) {
  MakeSheet();
  Engine::Node* rowNode = scene.world.CreateNode("row", &scene.layout->scrollContent->GetNode());
  auto* row = rowNode->AddComponent<RecordingRow>();
  Engine::Node* hiddenNode = scene.world.CreateNode("hidden", &scene.layout->navBar->GetNode());
  hiddenNode->SetActive(false);
  auto* hidden = hiddenNode->AddComponent<RecordingRow>();
  EXPECT_EQ(row->poiPanelLayoutController.Get(), scene.layout);
  sheet->Refresh();
  EXPECT_EQ(row->refreshed, 1);
  EXPECT_EQ(hidden->refreshed, 1);
}

// The sheet enters its canvas in the scene's list when it is made and must take it out again when
// destroyed, so the list does not keep an entry for a sheet that is gone.
TEST_F(PoiBehaviourBaseTest, TheSheetCanvasGoesOnThePoiLayerAndIntoTheSceneCanvasList) {
  MakeSheet();
  Engine::Node& canvasNode = scene.layout->canvas->GetNode();
  EXPECT_EQ(canvasNode.Layer(), 8);
  ASSERT_EQ(scene.env->canvases.size(), 1u);
  EXPECT_EQ(scene.env->canvases[0].Get(), canvasNode.GetComponent<Engine::Canvas>());
  EXPECT_EQ(sheet->IsVisible(), false);
  scene.layout->closed = false;
  EXPECT_TRUE(sheet->IsVisible());

  scene.world.DestroyImmediate(sheet);
  EXPECT_TRUE(scene.env->canvases.empty());
  scene.env->mapPan.Raise();  // no longer subscribed: nothing to crash on
}

}  // namespace
}  // namespace Mirvel::Testing

namespace Mirvel::Testing {
namespace {

// The theme's panel style sheet reaches every active text of the sheet when
// it is rebuilt, so a row's <style="..."> shows the sheet's tags.
TEST(PoiPanelStyleSheet, ARebuildGivesTheThemesSheetToEveryActiveTextOfThePanel) {
  // The settings and the theme are registered before the sheet is made, so that its first rebuild
  // already finds them.
  SheetScene scene;
  auto settings = std::make_shared<General::ProjectConfiguration>();
  scene.world.Service<General::ActiveProjectConfiguration>().Publish(settings);
  auto theme = std::make_shared<UI::ThemeConfiguration>();
  theme->poiPanelStyleSheet.name = "Panel";
  auto sheetStyles = std::make_shared<Engine::TextStyleSheet>();
  sheetStyles->styles = {{"Title", "<b>", "</b>"}};
  theme->poiPanelStyles = sheetStyles;
  UI::ThemeAssets::Of(scene.world).Register("", theme);

  auto* sheet = scene.Make<TestSheet>();
  sheet->navRows = {"title"};
  Engine::Text* shown = nullptr;
  Engine::Text* hidden = nullptr;
  // The texts are created inside the content hook because styling is part of the rebuild: a text
  // has to be there before the rebuild reaches that step.
  sheet->duringNextNavAction = [&] {
    Engine::Node& bar = scene.layout->navBar->GetNode();
    // The last child is the newest row, here "title".
    Engine::Node* row = bar.Child(bar.ChildCount() - 1);
    shown = scene.world.CreateNode("Label", row)->AddComponent<Engine::Text>();
    shown->SetText(R"(<style="Title">Old town</style>)");
    Engine::Node* off = scene.world.CreateNode("Off", row);
    hidden = off->AddComponent<Engine::Text>();
    // Switched off before the hook returns, so the text is already inactive when the rebuild hands
    // out the styles.
    off->SetActive(false);
  };
  Engine::Text* outside = scene.world.CreateNode("Elsewhere")->AddComponent<Engine::Text>();
  sheet->Populate(Location::NavigationBar);
  scene.Frames(3);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->StyleSheet(), sheetStyles);
  // The style tag has been replaced by the opening and closing text of the "Title" style.
  EXPECT_EQ(shown->ShownText(), "<b>Old town</b>");
  EXPECT_EQ(hidden->StyleSheet(), nullptr) << "only active texts";
  EXPECT_EQ(outside->StyleSheet(), nullptr) << "only the sheet's texts";

  // A theme without a loaded sheet styles nothing.
  theme->poiPanelStyles = nullptr;
  sheet->navRows = {"plain"};
  Engine::Text* later = nullptr;
  sheet->duringNextNavAction = [&] {
    // Child 0 is the new row "plain", since clearing destroyed the old row at once. Its text is
    // new as well, so it cannot carry a style from the first rebuild.
    later = scene.world.CreateNode("Label", scene.layout->navBar->GetNode().Child(0))->AddComponent<Engine::Text>();
  };
  sheet->Populate(Location::NavigationBar);
  scene.Frames(3);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->StyleSheet(), nullptr);
}

}  // namespace
}  // namespace Mirvel::Testing
