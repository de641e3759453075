/*
 * Tests the debug log's screen side: the panel that keeps the last 1001 numbered rows of a
 * channel, the row view that expands on a tap, and the window that opens panels and stores their
 * ids. Lines written through the Logger reach a registered panel when frames run, and the panel
 * remembers in previousListSize how far it has read. The window reads the stored id list when it
 * starts and rewrites it when a panel is added or removed. Several expected row lists come from
 * WalkAndDrop, a plain model of the row limit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "LogFakes.h"
#include "engine/World.h"
#include "frame/LogCell.h"
#include "frame/LogController.h"
#include "frame/LogLogic.h"
#include "frame/Logger.h"
#include "frame/SavedLogs.h"

namespace Mirvel::General {
namespace {

using Engine::Node;
using Engine::World;
using LogType = Logger::LogType;
using Testing::FakeContent;
using Testing::FakeListView;
using Testing::FakePanelHandler;
using Testing::OpenTheLog;
using Testing::RowTexts;

// Binary mode keeps line ends as they are, which the byte-exact comparison needs. A file that
// can't be opened gives an empty string, so the caller's assertion fails.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::filesystem::path(MIRVEL_FIXTURES_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> MakeLines(std::size_t from, std::size_t to) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// The panel's rule written out plainly: walk every line from `from`, drop
// the oldest row while more than 1000 are held, append the numbered row.
void WalkAndDrop(std::vector<std::string>& rows, const std::vector<std::string>& list, std::size_t from) {
  for (std::size_t i = from; i < list.size(); ++i) {
    // The check comes before the append, so the list settles at 1001 rows, not 1000: at 1001 one
    // goes and one comes.
    if (rows.size() > 1000) rows.erase(rows.begin());
    char number[32];
    // The number is the line's index in the whole log, not its place among the rows, so it stays
    // with the line when older rows drop out.
    std::snprintf(number, sizeof number, "#%03zu ", i);
    rows.push_back(number + list[i] + "\n");
  }
}

void LogMany(LogType type, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) Logger::LogToUI(type, "line " + std::to_string(i));
}

// ------------------------------------------------------------------ LogController

TEST(LogController, The1002ndLineDropsTheFirstRow) {
  World world;
  LogController* panel = world.CreateNode("panel")->AddComponent<LogController>();
  const auto list = MakeLines(0, 1002);
  panel->UpdateScrollerWithLogStrings(std::span<const std::string>(list.data(), 1001));
  ASSERT_EQ(panel->Rows().size(), 1001u);
  EXPECT_EQ(panel->Rows().front().log, "#000 line 0\n");
  panel->UpdateScrollerWithLogStrings(list);
  ASSERT_EQ(panel->Rows().size(), 1001u);
  EXPECT_EQ(panel->Rows().front().log, "#001 line 1\n");
  EXPECT_EQ(panel->Rows().back().log, "#1001 line 1001\n") << "numbers grow past three digits";
  EXPECT_EQ(panel->previousListSize, 1002u);
}

TEST(LogController, RowsThroughTheLoggerMatchWalkingEveryLine) {
  struct Case {
    std::size_t beforeOpen;
    std::size_t afterOpen;
  };
  // The pairs make the limit be passed before the panel opens, after it, or just across the
  // opening. With 2500 and 700 lines, 3200 in all, the last 1001 remain and the first row is
  // number 2199.
  for (const Case c : {Case{0, 1002}, Case{1500, 0}, Case{999, 3}, Case{1001, 1}, Case{2500, 700}, Case{3, 0}}) {
    World world;
    OpenTheLog();
    world.CreateNode("Logger")->AddComponent<Logger>();
    LogMany(LogType::Logic, 0, c.beforeOpen);
    LogController* panel = world.CreateNode("panel")->AddComponent<LogController>();
    panel->Initialize();
    world.RunFor(1.0);
    LogMany(LogType::Logic, c.beforeOpen, c.beforeOpen + c.afterOpen);
    world.Step(1.0 / 60);

    std::vector<std::string> expected;
    const auto list = Logger::Lines(LogType::Logic);
    WalkAndDrop(expected, std::vector<std::string>(list.begin(), list.begin() + c.beforeOpen), 0);
    WalkAndDrop(expected, list, c.beforeOpen);
    EXPECT_EQ(RowTexts(*panel), expected) << c.beforeOpen << " + " << c.afterOpen;
    EXPECT_EQ(panel->previousListSize, list.size());
  }
}

TEST(LogController, InitializeFindsItsPartsRegistersAndEnablesLogging) {
  World world;
  Logger* logger = world.CreateNode("Logger")->AddComponent<Logger>();
  Node* floating = world.CreateNode("floating panel");
  floating->AddComponent<FakePanelHandler>();
  Node* panelNode = world.CreateNode("panel", floating);
  auto* panel = panelNode->AddComponent<LogController>();
  // The drag handler sits on the panel's parent and the list view on its child, so Initialize has
  // to search both upwards and downwards.
  auto* view = world.CreateNode("list", panelNode)->AddComponent<FakeListView>();
  panel->type = LogType::Scenes;
  panel->UpdateScrollerWithLogStrings(MakeLines(0, 2));

  panel->Initialize();
  EXPECT_TRUE(panel->Rows().empty());
  EXPECT_EQ(panel->logLabel, "Scenes");
  EXPECT_EQ(panel->logger.Get(), logger) << "taken from the scene";
  EXPECT_EQ(panel->listView.Get(), view);
  EXPECT_EQ(view->source.Get(), panel);
  EXPECT_EQ(panel->panelHandler.Get(), floating->GetComponent<FakePanelHandler>());
  EXPECT_EQ(logger->ScenesLogController.Get(), panel);
  EXPECT_EQ(logger->LogicLogController.Get(), nullptr);
  EXPECT_TRUE(logger->loggingEnabled);

  auto* valuePanel = world.CreateNode("value panel")->AddComponent<LogController>();
  valuePanel->type = LogType::StationID;
  valuePanel->Initialize();
  EXPECT_EQ(valuePanel->logLabel, "StationID");
  EXPECT_EQ(logger->ScenesLogController.Get(), panel) << "value types have no slot";
}

TEST(LogController, InitializeWithoutALoggerWarnsAndStaysUnregistered) {
  World world;
  auto* panel = world.CreateNode("panel")->AddComponent<LogController>();
  panel->Initialize();
  EXPECT_EQ(panel->logLabel, "Logic");
  EXPECT_TRUE(world.GetLog().Contains("no Logger"));
}

TEST(LogController, ReloadsItsViewAndJumpsToTheEndOnlyWhileTheViewIsActive) {
  World world;
  Node* node = world.CreateNode("panel");
  auto* panel = node->AddComponent<LogController>();
  auto* view = node->AddComponent<FakeListView>();
  panel->Initialize();
  panel->UpdateScrollerWithLogStrings(MakeLines(0, 1));
  EXPECT_EQ(view->reloads, 1);
  EXPECT_EQ(view->jumps, 1);
  view->active = false;
  panel->UpdateScrollerWithLogStrings(MakeLines(0, 2));
  EXPECT_EQ(view->reloads, 2);
  EXPECT_EQ(view->jumps, 1);
}

TEST(LogController, CellViewsGetTheirRowAlternatingBackgroundsAndComeBackCollapsed) {
  World world;
  Node* node = world.CreateNode("panel");
  auto* panel = node->AddComponent<LogController>();
  node->AddComponent<FakeListView>();
  panel->Initialize();
  panel->UpdateScrollerWithLogStrings(MakeLines(0, 3));
  EXPECT_EQ(panel->GetNumberOfCells(), 3);
  EXPECT_EQ(panel->GetCellViewSize(2), 40.0f);

  // The first argument picks the row's data, the second its place in the view, and the colour
  // follows the place: row 1 at place 0 gets the first colour.
  LogCell* even = panel->GetCellView(1, 0);
  LogCell* odd = panel->GetCellView(2, 1);
  ASSERT_TRUE(even && odd);
  EXPECT_EQ(even->logText.text, "#001 line 1\n");
  EXPECT_EQ(even->backgroundImage.color, panel->backgroundColor1);
  EXPECT_EQ(odd->backgroundImage.color, panel->backgroundColor2);
  EXPECT_EQ(even->layoutElement.minHeight, 40.0f);
  EXPECT_EQ(even->logController.Get(), panel);

  even->Expand();
  auto* view = node->GetComponent<FakeListView>();
  // The fake hands this view out on the next request, as a list does when it reuses a row that
  // scrolled away; its expanded state must not carry over to row 0.
  view->recycled = even;
  LogCell* reused = panel->GetCellView(0, 0);
  EXPECT_EQ(reused, even);
  EXPECT_FALSE(reused->isExpanded) << "a recycled expanded row comes back collapsed";
  EXPECT_EQ(reused->logText.text, "#000 line 0\n");
  EXPECT_EQ(reused->layoutElement.minHeight, 40.0f);

  EXPECT_EQ(panel->GetCellView(3, 0), nullptr) << "row out of range";
  EXPECT_EQ(panel->GetCellView(-1, 0), nullptr);
  panel->listView.Reset();
  EXPECT_EQ(panel->GetCellView(0, 0), nullptr) << "no view, no row view";
}

// ------------------------------------------------------------------ LogCell

TEST(LogCell, TapShowsEveryWrappedLineAndDraggingThePanelCollapsesIt) {
  World world;
  Node* floating = world.CreateNode("floating panel");
  auto* handler = floating->AddComponent<FakePanelHandler>();
  Node* node = world.CreateNode("panel", floating);
  auto* panel = node->AddComponent<LogController>();
  node->AddComponent<FakeListView>();
  panel->Initialize();
  // The panel puts #000 and a space before the 40 characters and a line break after them, 46 in
  // all. At ten to a line that is (46 + 9) / 10 = 5 lines, and 5 times 40 is the height expected
  // below.
  panel->UpdateScrollerWithLogStrings(std::vector<std::string>{"[00:00:00] a message long enough to wrap"});
  LogCell* cell = panel->GetCellView(0, 0);
  ASSERT_NE(cell, nullptr);
  // Ten characters to a line once wrapping is on.
  cell->layoutText = [](const LogCell::TextModel& t) {
    return t.enableWordWrapping ? static_cast<int>(t.text.size() + 9) / 10 : 1;
  };
  const int original = cell->logText.material;

  cell->ResizeCell();
  EXPECT_TRUE(cell->isExpanded);
  EXPECT_TRUE(cell->logText.enableWordWrapping);
  EXPECT_EQ(cell->layoutElement.minHeight, 5 * 40.0f) << cell->logText.text.size() << " characters";
  EXPECT_NE(cell->logText.material, original) << "a private copy of the material";
  cell->Expand();
  EXPECT_EQ(handler->dragging.Count(), 1u) << "expanding twice listens once";

  // Dragging has to undo all that Expand did: wrapping, height, the private material, and the
  // subscription itself, which ends while its own event is being raised.
  handler->dragging.Raise();
  EXPECT_FALSE(cell->isExpanded);
  EXPECT_FALSE(cell->logText.enableWordWrapping);
  EXPECT_EQ(cell->layoutElement.minHeight, 40.0f);
  EXPECT_EQ(cell->logText.material, original);
  EXPECT_EQ(handler->dragging.Count(), 0u);

  // Expanded once more so that the row is subscribed when it is destroyed; a listener left behind
  // would be called on a dead row by the last Raise.
  cell->ResizeCell();
  world.DestroyImmediate(&cell->GetNode());
  EXPECT_EQ(handler->dragging.Count(), 0u) << "a destroyed row stops listening";
  handler->dragging.Raise();
}

TEST(LogCell, DefaultLayoutCountsExplicitLines) {
  // A closing line break starts no new line, so "one" counts 1 with or without it, while an empty
  // line in the middle does count, which makes 3 for the last case. Empty text still takes one
  // line.
  const std::pair<const char*, int> cases[] = {{"", 1}, {"one", 1}, {"one\n", 1}, {"one\ntwo\n", 2}, {"a\n\nb", 3}};
  for (const auto& [text, lines] : cases) EXPECT_EQ(LogCell::CountExplicitLines({text}), lines) << text;
}

// ------------------------------------------------------------------ LogLogic

// A log window with a Logger, the log open with the admin flag on and, optionally, a stored
// "GuideLogs". Panels are children of `content`.
struct WindowRig {
  World world;
  Logger* logger = nullptr;
  LogLogic* window = nullptr;
  Node* content = nullptr;

  explicit WindowRig(std::optional<std::string> stored) {
    OpenTheLog();
    // Stored before the window's first frame, which reads it. Passing nullopt leaves the key
    // absent, which differs from storing an empty string.
    if (stored) world.Prefs().SetString("GuideLogs", *stored);
    logger = world.CreateNode("Logger")->AddComponent<Logger>();
    Node* node = world.CreateNode("LogWindow");
    content = world.CreateNode("Content", node);
    window = node->AddComponent<LogLogic>();
    // The template, content node and logger have to be set before the Step below, as the window
    // opens its panels in that frame.
    window->panelTemplate = Testing::PanelWithListView();
    window->logWindowContent = content->Weak();
    window->logger = logger->Weak<Logger>();
    world.Step(1.0 / 60);  // Start opens the panels
  }
  std::vector<LogController*> Panels() const {
    std::vector<LogController*> out;
    // A removed panel can still be a child until its node is really destroyed, so nodes on their
    // way out are skipped.
    for (Node* n : content->Children())
      if (!n->IsDestroying()) out.push_back(n->GetComponent<LogController>());
    return out;
  }
  std::vector<LogType> OpenTypes() const {
    std::vector<LogType> out;
    for (LogController* p : Panels()) out.push_back(p->type);
    return out;
  }
  std::string Stored() { return world.Prefs().GetString("GuideLogs", "<absent>"); }
};

TEST(LogLogic, FirstUseOpensEveryChannelPanelAndStoresTheirIds) {
  WindowRig rig(std::nullopt);
  EXPECT_EQ(rig.OpenTypes(), (std::vector<LogType>{LogType::Logic, LogType::ARTracking, LogType::Scenes}));
  EXPECT_EQ(rig.Stored(), R"({"savedLogIds":[0,1,2]})");
  EXPECT_EQ(rig.window->logDropdown.value, 0);
  EXPECT_EQ(rig.logger->ARTrackingLogController.Get(), rig.Panels()[1]);
  for (LogController* p : rig.Panels()) {
    EXPECT_EQ(p->logValue, static_cast<int>(p->type));
    EXPECT_EQ(p->logLogic.Get(), rig.window);
  }
}

TEST(LogLogic, TheStoredListDecidesWhichPanelsOpen) {
  const std::vector<LogType> all{LogType::Logic, LogType::ARTracking, LogType::Scenes};
  const char* allIds = R"({"savedLogIds":[0,1,2]})";
  struct Case {
    const char* stored;
    std::vector<LogType> open;
    const char* storedAfter;
    bool warns;
  };
  // Empty text and empty or missing lists open all three channels without a warning; text that
  // can't be read as a list of ints does the same with one, and a single bad entry spoils the
  // list. A list with entries is kept even if none opens a panel, as with 7 and 3. A repeated id
  // opens one panel, and the stored text stays as it was.
  const Case cases[] = {
      {R"({"savedLogIds":[2]})", {LogType::Scenes}, R"({"savedLogIds":[2]})", false},
      {R"({"savedLogIds":[1,2,1]})", {LogType::ARTracking, LogType::Scenes}, R"({"savedLogIds":[1,2,1]})", false},
      {R"({"savedLogIds":[7,3]})", {}, R"({"savedLogIds":[7,3]})", false},
      {R"({"savedLogIds":[]})", all, allIds, false},
      {R"({})", all, allIds, false},
      {"", all, allIds, false},
      {"not json", all, allIds, true},
      {R"({"savedLogIds":"2"})", all, allIds, true},
      {R"({"savedLogIds":[2,"x"]})", all, allIds, true},
      {R"({"savedLogIds":[18446744073709551615]})", all, allIds, true},
  };
  for (const Case& c : cases) {
    WindowRig rig(std::string(c.stored));
    EXPECT_EQ(rig.OpenTypes(), c.open) << c.stored;
    EXPECT_EQ(rig.Stored(), c.storedAfter) << c.stored;
    EXPECT_EQ(rig.world.GetLog().Contains("GuideLogs"), c.warns) << c.stored;
  }
}

TEST(LogLogic, GuideLogsRoundTripIsByteExact) {
  const std::string fixture = ReadFixture("GuideLogs.json");
  ASSERT_EQ(fixture, R"({"savedLogIds":[2,0]})");
  const auto parsed = SavedLogs::Parse(fixture);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->savedLogIds, (std::vector<int>{2, 0}));
  EXPECT_EQ(parsed->ToJson(), fixture);
  EXPECT_EQ(SavedLogs{}.ToJson(), R"({"savedLogIds":[]})");

  WindowRig rig(fixture);
  EXPECT_EQ(rig.OpenTypes(), (std::vector<LogType>{LogType::Scenes, LogType::Logic})) << "in the stored order";
  EXPECT_EQ(rig.Stored(), fixture);

  // Removing rewrites the stored list at once, while the test runs a frame before it looks at the
  // open panels. Adding Scenes again puts 2 at the end, so the order turns from 2, 0 into 0, 2.
  rig.Panels()[0]->Remove();
  EXPECT_EQ(rig.Stored(), R"({"savedLogIds":[0]})");
  rig.world.Step(1.0 / 60);
  EXPECT_EQ(rig.OpenTypes(), (std::vector<LogType>{LogType::Logic}));
  EXPECT_EQ(rig.logger->ScenesLogController.Get(), nullptr);
  rig.window->logDropdown.value = 2;
  rig.window->AddLogView();
  EXPECT_EQ(rig.Stored(), R"({"savedLogIds":[0,2]})");
}

TEST(LogLogic, AddLogViewSkipsOpenAndUnknownChannels) {
  WindowRig rig(std::string(R"({"savedLogIds":[1]})"));
  for (int value : {1, 3, 4, -1, 99}) {
    rig.window->logDropdown.value = value;
    rig.window->AddLogView();
  }
  EXPECT_EQ(rig.OpenTypes(), (std::vector<LogType>{LogType::ARTracking}));
  EXPECT_EQ(rig.Stored(), R"({"savedLogIds":[1]})");
}

TEST(LogLogic, AReopenedScenesPanelStartsAgainFromTheFirstLine) {
  WindowRig rig(std::string(R"({"savedLogIds":[2]})"));
  LogMany(LogType::Scenes, 0, 1500);
  rig.world.RunFor(1.0);
  std::vector<std::string> expected;
  WalkAndDrop(expected, Logger::Lines(LogType::Scenes), 0);
  ASSERT_EQ(RowTexts(*rig.Panels()[0]), expected);
  // 1500 lines less the 1001 kept leaves 499 as the first number; one more line below moves it to
  // 500.
  ASSERT_EQ(expected.front().substr(0, 5), "#499 ");

  rig.Panels()[0]->Remove();
  rig.world.Step(1.0 / 60);
  rig.window->logDropdown.value = 2;
  rig.window->AddLogView();
  LogController* reopened = rig.Panels().at(0);
  // The panel is there at once but has read nothing; the next frame fills it. A read position
  // taken over from the removed panel would leave it without the old lines.
  EXPECT_EQ(reopened->previousListSize, 0u);
  rig.world.Step(1.0 / 60);
  EXPECT_EQ(RowTexts(*reopened), expected) << "walked from line 0 and trimmed to the last 1001";

  Logger::LogToUI(LogType::Scenes, "one more");
  rig.world.Step(1.0 / 60);
  EXPECT_EQ(reopened->Rows().front().log.substr(0, 5), "#500 ");
  EXPECT_EQ(reopened->Rows().size(), 1001u);
}

TEST(LogLogic, EnablingTheWindowShowsTheCurrentSceneAndStationWhenSet) {
  World world;
  OpenTheLog();
  Logger::LogToUI(LogType::StationID, "earlier station");
  auto* content = world.CreateNode("content")->AddComponent<FakeContent>();
  content->scene = "scene-7";
  LogLogic* window = nullptr;
  // The content manager must be assigned before the window is enabled, and Build holds that back
  // until the block ends, so the first enabling already records the scene.
  world.Build([&] {
    window = world.CreateNode("LogWindow")->AddComponent<LogLogic>();
    window->contentManager = content->Weak<ICurrentContent>();
  });
  EXPECT_EQ(Logger::ValueText(LogType::SceneID), "scene-7");
  EXPECT_EQ(Logger::ValueText(LogType::StationID), "earlier station") << "an unset station id is not recorded";
  for (LogType t : {LogType::Logic, LogType::ARTracking, LogType::Scenes, LogType::SceneID, LogType::StationID})
    EXPECT_TRUE(Logger::IsDirty(t)) << Logger::LogTypeName(t) << ": enabling redraws every view";

  content->station = "station-3";
  window->SetEnabled(false);
  window->SetEnabled(true);
  EXPECT_EQ(Logger::ValueText(LogType::StationID), "station-3");
}

TEST(LogLogic, ATemplateWithoutLogControllerOpensNothing) {
  WindowRig rig(std::string(R"({"savedLogIds":[0]})"));
  // Replaced after the rig opened its Logic panel, so it affects just the panel added below. That
  // one is given up with a log entry, and its id 2 is not stored.
  rig.window->panelTemplate = Engine::Template{"Empty", [](World&, Node&) {}};
  rig.window->logDropdown.value = 2;
  rig.window->AddLogView();
  rig.world.Step(1.0 / 60);
  EXPECT_EQ(rig.OpenTypes(), (std::vector<LogType>{LogType::Logic}));
  EXPECT_EQ(rig.Stored(), R"({"savedLogIds":[0]})");
  EXPECT_TRUE(rig.world.GetLog().Contains("no LogController"));
}

}  // namespace
}  // namespace Mirvel::General
