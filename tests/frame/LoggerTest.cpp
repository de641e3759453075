/*
 * Checks the logger's static functions in three stages: whether the gate lets an entry in, how an
 * admitted entry is stored and echoed to the console, and how stored entries reach panels and text
 * fields. The functions act on the current World, which is the one built last unless a
 * World::Scope picks another. A gate or recording test therefore builds a World first, sets flags
 * or clock on it, logs, and reads back through Lines, ValueText, IsDirty and the world's console.
 * The refresh tests also need a Logger component and stepped frames, because entries are handed
 * over during a frame and not by the logging call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LogFakes.h"
#include "engine/Clock.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/LogController.h"
#include "frame/Logger.h"

namespace Mirvel::General {
namespace {

using Engine::LogLevel;
using Engine::World;
using LogType = Logger::LogType;
using Testing::FakeListView;
using Testing::FakeTextField;
using Testing::OpenTheLog;

// The first flag is the editor, the second the debug build. The gate table also builds the mixed
// pair {true, false} by hand.
constexpr LogBuildFlags kEditor{true, true};
constexpr LogBuildFlags kDebug{false, true};
constexpr LogBuildFlags kRelease{false, false};

// The day is fixed because the line prefix shows only the time of day. It still leaves room for
// cases that cross midnight in either direction.
std::int64_t Utc(int h, int m, int s, int ms = 0) { return Engine::Clock::ToUnixMillis({2026, 3, 14, h, m, s, ms}); }

// The flag is captured by value, so the returned source stays valid after this call ends. Passing
// nullopt plays an app state that is gone, which the gate treats differently from false.
Logger::AdminFlagSource Admin(std::optional<bool> flag) {
  return [flag] { return flag; };
}

// ------------------------------------------------------------------ gate

TEST(LoggerGate, RuleTable) {
  // The rows pin the order of the decision. An editor build opens and a release build closes
  // without asking for the admin flag; a debug build outside the editor asks. There a source
  // answering nullopt opens the gate, while having no source at all closes it.
  struct Case {
    const char* name;
    LogBuildFlags build;
    bool hasSource;
    std::optional<bool> admin;  // nullopt: the app state is gone
    bool open;
    bool asksAdmin;
  };
  const Case cases[] = {
      {"editor, admin off", kEditor, true, false, true, false},
      {"editor without the debug flag", {true, false}, true, false, true, false},
      {"release, admin on", kRelease, true, true, false, false},
      {"release, app state gone", kRelease, true, std::nullopt, false, false},
      {"debug, admin off", kDebug, true, false, false, true},
      {"debug, admin on", kDebug, true, true, true, true},
      {"debug, app state gone", kDebug, true, std::nullopt, true, true},
      {"debug, no admin source", kDebug, false, true, false, false},
  };
  for (const Case& c : cases) {
    // The source counts its calls, so the test sees whether the flag was consulted and not just
    // the verdict. Its captures by reference are fine because it is used only within this round.
    int asked = 0;
    // Left empty when the case has no source, which is how the last row reaches the gate.
    Logger::AdminFlagSource source;
    if (c.hasSource)
      source = [&] {
        ++asked;
        return c.admin;
      };
    EXPECT_EQ(Logger::IsRecordingAllowed(c.build, source), c.open) << c.name;
    EXPECT_EQ(asked > 0, c.asksAdmin) << c.name << ": the admin flag is read only where it decides";
  }
}

// Sends one entry through each way in: a line, a value, a formatted line and a console object. An
// entry point that skipped the gate would show up in the closed cases, in the store or on the
// console.
TEST(LoggerGate, EveryEntryObeysTheGateOfItsWorld) {
  struct Case {
    const char* name;
    LogBuildFlags build;
    std::optional<bool> admin;
    bool records;
  };
  const Case cases[] = {
      {"release build, admin on", kRelease, true, false},
      {"debug build, admin off", kDebug, false, false},
      {"debug build, admin on", kDebug, true, true},
      {"debug build, app state gone", kDebug, std::nullopt, true},
      {"development editor, admin off", kEditor, false, true},
  };
  for (const Case& c : cases) {
    World world;
    // Build flags belong to a world and a new one starts from the compiled ones, so they are set
    // again in each round, after the World exists.
    Logger::SetBuildFlags(c.build);
    Logger::SetAdminFlagSource(Admin(c.admin));
    const std::size_t consoleBefore = world.GetLog().Lines().size();

    Logger::LogToUI(LogType::Logic, "line");
    Logger::LogToUI(LogType::SceneID, "scene-1");
    Logger::LogFormatToUI(LogType::Scenes, "n={0}", {7});
    Logger::LogToConsole("object");

    const auto console = world.GetLog().Lines();
    if (c.records) {
      // ASSERT leaves the test on failure, which keeps the [0] access further down from reading an
      // empty list.
      ASSERT_EQ(Logger::Lines(LogType::Logic).size(), 1u) << c.name;
      EXPECT_EQ(Logger::ValueText(LogType::SceneID), "scene-1") << c.name;
      ASSERT_EQ(Logger::Lines(LogType::Scenes).size(), 1u) << c.name;
      EXPECT_EQ(Logger::Lines(LogType::Scenes)[0].substr(Logger::timePrefixLength), "n=7") << c.name;
      EXPECT_TRUE(world.GetLog().Contains("object")) << c.name;
      EXPECT_EQ(console.size() - consoleBefore, 3u) << c.name << ": line, formatted line and object; never the value";
    } else {
      EXPECT_TRUE(Logger::Lines(LogType::Logic).empty()) << c.name;
      EXPECT_TRUE(Logger::Lines(LogType::Scenes).empty()) << c.name;
      EXPECT_EQ(Logger::ValueText(LogType::SceneID), "") << c.name;
      EXPECT_FALSE(Logger::IsDirty(LogType::SceneID)) << c.name;
      EXPECT_EQ(console.size(), consoleBefore) << c.name << ": nothing reaches the console either";
    }
  }
}

// While the app runs, the admin flag reads false and the debug gate stays shut. After Quit there
// is no app state to ask, so the same gate opens and only the second message is stored.
TEST(LoggerGate, InThisAppTheAdminFlagStaysOffUntilTheAppStateIsGone) {
  World world;
  Logger::SetBuildFlags(kDebug);  // a debug build outside the editor, default admin source
  AppStatus* status = AppStatus::Instance();
  status->SetIsAdmin(true);  // stores nothing
  Logger::LogToUI(LogType::Logic, "while running");
  EXPECT_TRUE(Logger::Lines(LogType::Logic).empty());

  world.Quit();  // AppStatus::Instance() reads none from here on
  Logger::LogToUI(LogType::Logic, "while shutting down");
  ASSERT_EQ(Logger::Lines(LogType::Logic).size(), 1u);
  EXPECT_EQ(Logger::Lines(LogType::Logic)[0].substr(Logger::timePrefixLength), "while shutting down");
}

TEST(LoggerGate, BuildFlagsStartFromTheCompilerAndAreSetPerWorld) {
#ifdef NDEBUG
  EXPECT_EQ(Logger::CompiledBuildFlags(), kRelease);
#else
  EXPECT_EQ(Logger::CompiledBuildFlags(), kEditor);
#endif
  World guide;
  // Built last, so the guest is current and receives the SetBuildFlags call below.
  World guest;
  EXPECT_EQ(Logger::GetBuildFlags(), Logger::CompiledBuildFlags()) << "guest (current) starts from the compiler";
  Logger::SetBuildFlags(kRelease);
  {
    // Makes the guide current for this block only. When the block ends the guest is current again,
    // which the last expectation relies on.
    World::Scope scope(guide);
    EXPECT_EQ(Logger::GetBuildFlags(), Logger::CompiledBuildFlags()) << "setting the guest's leaves the guide's";
  }
  EXPECT_EQ(Logger::GetBuildFlags(), kRelease);
}

// ------------------------------------------------------------------ recording

TEST(LoggerRecord, LinesBeginWithTheWorldClocksLocalTime) {
  // The expected time is the UTC start plus the offset plus the step, cut to whole seconds. For
  // example, 05:04:03 with 345 minutes (5 h 45 min) gives 10:49:03, and 23:59:59.500 stepped by
  // 0.6 s gives 00:00:00.
  struct Case {
    const char* name;
    std::int64_t utcStart;
    int offsetMinutes;
    double stepSeconds;
    const char* prefix;
  };
  const Case cases[] = {
      {"plain", Utc(9, 5, 7), 0, 0, "[09:05:07] "},
      {"24-hour clock", Utc(21, 0, 0), 0, 0, "[21:00:00] "},
      {"seconds are cut, not rounded", Utc(13, 0, 0, 999), 0, 0, "[13:00:00] "},
      {"stepping past midnight", Utc(23, 59, 59, 500), 0, 0.6, "[00:00:00] "},
      {"positive offset into the next day", Utc(22, 30, 0), 120, 0, "[00:30:00] "},
      {"negative offset into the day before", Utc(0, 15, 0), -60, 0, "[23:15:00] "},
      {"offset with minutes", Utc(5, 4, 3), 345, 0, "[10:49:03] "},
  };
  for (const Case& c : cases) {
    World world;
    OpenTheLog();
    world.GetClock().SetWallClockStart(c.utcStart);
    world.GetClock().SetUtcOffsetMinutes(c.offsetMinutes);
    if (c.stepSeconds > 0) world.Step(c.stepSeconds);
    Logger::LogToUI(LogType::ARTracking, "tracking lost");
    const auto lines = Logger::Lines(LogType::ARTracking);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0], std::string(c.prefix) + "tracking lost") << c.name;
    // Ties the constant to the real format: a bracket, eight characters of time, a bracket and a
    // blank make 11. Other tests cut the prefix off with this length.
    EXPECT_EQ(std::string(c.prefix).size(), Logger::timePrefixLength);
  }
}

// The clock is not set here, and a new world's clock reads 00:00:00, hence the literal prefixes.
TEST(LoggerRecord, LineChannelsGrowSeparatelyAndSetTheirDirtyFlag) {
  World world;
  OpenTheLog();
  Logger::LogToUI(LogType::Logic, "a");
  Logger::LogToUI(LogType::Scenes, "b");
  Logger::LogToUI(LogType::Logic, "c");
  EXPECT_EQ(Logger::Lines(LogType::Logic), (std::vector<std::string>{"[00:00:00] a", "[00:00:00] c"}));
  EXPECT_EQ(Logger::Lines(LogType::Scenes), (std::vector<std::string>{"[00:00:00] b"}));
  EXPECT_TRUE(Logger::Lines(LogType::ARTracking).empty());
  EXPECT_TRUE(Logger::IsDirty(LogType::Logic));
  EXPECT_TRUE(Logger::IsDirty(LogType::Scenes));
  EXPECT_FALSE(Logger::IsDirty(LogType::ARTracking));
}

TEST(LoggerRecord, ValuesCarryNoPrefixReplaceThePreviousAndAreNeverEchoed) {
  World world;
  OpenTheLog();
  world.GetClock().SetWallClockStart(Utc(8, 0, 0));
  const std::size_t before = world.GetLog().Lines().size();
  Logger::LogToUI(LogType::SceneID, "scene-1");
  // The value begins with "Error" on purpose: even text that would be an error as a line must not
  // reach the console.
  Logger::LogToUI(LogType::SceneID, "Error scene-2");
  Logger::LogToUI(LogType::StationID, "station-9");
  EXPECT_EQ(Logger::ValueText(LogType::SceneID), "Error scene-2");
  EXPECT_EQ(Logger::ValueText(LogType::StationID), "station-9");
  EXPECT_TRUE(Logger::IsDirty(LogType::SceneID));
  EXPECT_EQ(world.GetLog().Lines().size(), before);
  EXPECT_TRUE(Logger::Lines(LogType::Logic).empty());
}

// The level depends on the first characters of the message, compared with case. "Errors while
// building" therefore counts as an error, while a leading blank or a small "e" makes the line
// plain information.
TEST(LoggerRecord, EchoDropsThePrefixAndMakesErrorsOfLinesBeginningWithError) {
  struct Case {
    LogType type;
    const char* message;
    LogLevel level;
  };
  const Case cases[] = {
      {LogType::Logic, "Error: upload failed", LogLevel::Error},
      {LogType::Scenes, "Errors while building", LogLevel::Error},
      {LogType::Logic, "error in lower case", LogLevel::Info},
      {LogType::ARTracking, " Error after a blank", LogLevel::Info},
      {LogType::Logic, "Database loaded", LogLevel::Info},
      {static_cast<LogType>(7), "Error of an unknown type", LogLevel::Error},
  };
  World world;
  OpenTheLog();
  world.GetClock().SetWallClockStart(Utc(10, 11, 12));
  for (const Case& c : cases) {
    Logger::LogToUI(c.type, c.message);
    // Read again after each call, so back() is the echo of the message just logged.
    const auto console = world.GetLog().Lines();
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back().text, c.message);
    EXPECT_EQ(console.back().level, c.level) << c.message;
  }
  EXPECT_EQ(Logger::Lines(LogType::Logic)[0], "[10:11:12] Error: upload failed") << "stored with its prefix";
  // Three Logic lines, one Scenes line and one ARTracking line make 5; the sixth case, with type
  // 7, adds nothing to a store.
  std::size_t stored = 0;
  for (LogType t : {LogType::Logic, LogType::ARTracking, LogType::Scenes}) stored += Logger::Lines(t).size();
  EXPECT_EQ(stored, 5u) << "a type outside the five is only echoed";
}

TEST(LoggerRecord, EachWorldKeepsItsOwnLog) {
  World guide;
  OpenTheLog();
  Logger::LogToUI(LogType::Logic, "guide line");
  World guest;  // now current
  OpenTheLog();
  EXPECT_TRUE(Logger::Lines(LogType::Logic).empty());
  Logger::LogToUI(LogType::Logic, "guest line");
  // Switches back to the guide while the guest still exists, showing that the guest's line did not
  // end up in the guide's store.
  World::Scope scope(guide);
  ASSERT_EQ(Logger::Lines(LogType::Logic).size(), 1u);
  EXPECT_EQ(Logger::Lines(LogType::Logic)[0].substr(Logger::timePrefixLength), "guide line");
}

TEST(LoggerRecord, AWorldMadeAtAFreedWorldsAddressStartsEmpty) {
  // Stores are found by world; the freed world's store must not be reused.
  for (int i = 0; i < 3; ++i) {
    // Each round destroys its world at the closing brace, so the next one usually lands on the
    // same stack address. The line logged at the end of a round is what a reused store would show
    // in the next.
    World world;
    EXPECT_TRUE(Logger::Lines(LogType::Logic).empty()) << "round " << i;
    OpenTheLog();
    Logger::LogToUI(LogType::Logic, "line");
  }
}

// Four threads write 250 lines each while the main thread reads and forces updates. Afterwards
// 1000 lines must be there, so neither reading nor ForceUpdate may take lines out of the store.
TEST(LoggerRecord, OtherThreadsAppendEveryLineWithTheTimeTheMainThreadLastSaw) {
  World world;
  OpenTheLog();
  world.GetClock().SetWallClockStart(Utc(12, 0, 0));
  world.CreateNode("Logger")->AddComponent<Logger>();
  world.Step(5.0);  // the logger's frame refresh notes 12:00:05 for other threads

  constexpr int kThreads = 4;
  constexpr int kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        Logger::LogToUI(LogType::Logic, std::to_string(t) + ":" + std::to_string(i));
        Logger::LogToUI(LogType::StationID, std::to_string(t));
      }
    });
  // The main thread reads and takes lines meanwhile.
  for (int i = 0; i < 50; ++i) {
    (void)Logger::Lines(LogType::Logic);
    Logger::ForceUpdate();
  }
  // Joining comes before the first ASSERT: a failed one returns from the test, and destroying a
  // thread that is still joinable ends the program.
  for (auto& th : threads) th.join();

  const auto lines = Logger::Lines(LogType::Logic);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // Holds the number expected next from each thread. Lines of different threads may mix freely,
  // but "2:17" is accepted only when next[2] is 17.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    ASSERT_EQ(line.substr(0, Logger::timePrefixLength), "[12:00:05] ");
    const std::string body = line.substr(Logger::timePrefixLength);
    const int t = std::stoi(body.substr(0, body.find(':')));
    EXPECT_EQ(std::stoi(body.substr(body.find(':') + 1)), next[t]++) << "a thread's lines keep their order";
  }
  // The threads also wrote 1000 station values; the count stays at 1000 because values are not
  // echoed.
  EXPECT_EQ(world.GetLog().Count(LogLevel::Info), static_cast<std::size_t>(kThreads * kLines));
  // Which thread wrote last is open, so only the length is checked: one digit from 0 to 3, not
  // several values run together.
  EXPECT_EQ(Logger::ValueText(LogType::StationID).size(), 1u);
}

// ------------------------------------------------------------------ refresh

// A world with a Logger, the admin flag as given, and panels on demand.
struct LogRig {
  // As a member it is built before the constructor body runs, so OpenTheLog and CreateNode already
  // have their world.
  World world;
  Logger* logger;

  explicit LogRig(bool admin = true) {
    OpenTheLog(admin);
    logger = world.CreateNode("Logger")->AddComponent<Logger>();
  }
  // The type and the list view are in place before Initialize runs. Initialize also turns on
  // loggingEnabled, so tests that log without a panel set that switch themselves.
  LogController* AddPanel(LogType type) {
    Engine::Node* node = world.CreateNode("panel");
    auto* panel = node->AddComponent<LogController>();
    node->AddComponent<FakeListView>();
    panel->type = type;
    panel->Initialize();
    return panel;
  }
};

TEST(LoggerRefresh, BeginsHalfASecondAfterStartThenRunsEveryFrame) {
  LogRig rig;
  LogController* panel = rig.AddPanel(LogType::Logic);
  Logger::LogToUI(LogType::Logic, "first");
  // Start runs at 0.1 s, so the half second ends at 0.6 s. Five steps reach only 0.5 s and the
  // panel is still empty; the sixth fills it.
  for (int i = 0; i < 5; ++i) rig.world.Step(0.1);  // Start ran in the first of these frames
  EXPECT_TRUE(panel->Rows().empty());
  rig.world.Step(0.1);
  ASSERT_EQ(panel->Rows().size(), 1u);
  Logger::LogToUI(LogType::Logic, "second");
  rig.world.Step(1.0 / 60);
  EXPECT_EQ(panel->Rows().size(), 2u);
  EXPECT_FALSE(Logger::IsDirty(LogType::Logic));
}

// The refresh has its own conditions, apart from the recording gate. The line is stored in all
// three cases, and the dirty flag left standing is what lets a later refresh still deliver it.
TEST(LoggerRefresh, NeedsLoggingEnabledAndTheAdminFlag) {
  struct Case {
    bool loggingEnabled;
    bool admin;
    bool shows;
  };
  for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    LogRig rig(c.admin);
    LogController* panel = rig.AddPanel(LogType::Scenes);
    rig.logger->loggingEnabled = c.loggingEnabled;  // Initialize had turned it on
    Logger::LogToUI(LogType::Scenes, "built");
    rig.world.RunFor(1.0);
    EXPECT_EQ(panel->Rows().size(), c.shows ? 1u : 0u) << c.loggingEnabled << c.admin;
    EXPECT_EQ(Logger::IsDirty(LogType::Scenes), !c.shows) << "a skipped refresh keeps the flag";
  }
}

TEST(LoggerRefresh, ChannelWithoutPanelIsClearedAndForceUpdateFeedsALaterPanel) {
  LogRig rig;
  rig.logger->loggingEnabled = true;
  Logger::LogToUI(LogType::ARTracking, "one");
  Logger::LogToUI(LogType::ARTracking, "two");
  rig.world.RunFor(1.0);
  EXPECT_FALSE(Logger::IsDirty(LogType::ARTracking)) << "cleared although no panel took the lines";

  LogController* late = rig.AddPanel(LogType::ARTracking);
  rig.world.RunFor(0.1);
  EXPECT_TRUE(late->Rows().empty()) << "nothing is dirty, so nothing is handed over";
  // Marks the channel dirty again. The stored lines were kept when the flag was cleared, so the
  // next frame can hand over both of them.
  Logger::ForceUpdate();
  rig.world.Step(1.0 / 60);
  ASSERT_EQ(late->Rows().size(), 2u);
  // More than a second of world time has passed since logging, so the prefix proves that the time
  // is taken when the line is recorded and not when it is shown.
  EXPECT_EQ(late->Rows()[0].log, "#000 [00:00:00] one\n");
}

// Value channels differ from line channels here: without a target they stay dirty, where a line
// channel without a panel is cleared.
TEST(LoggerRefresh, ValueFieldsWaitForTheirFieldAndAreWrittenOncePerChange) {
  LogRig rig;
  rig.logger->loggingEnabled = true;
  Logger::LogToUI(LogType::SceneID, "scene-1");
  Logger::LogToUI(LogType::StationID, "station-1");
  rig.world.RunFor(1.0);
  EXPECT_TRUE(Logger::IsDirty(LogType::SceneID)) << "no field yet: the value waits";

  auto* sceneField = rig.world.CreateNode("scene id")->AddComponent<FakeTextField>();
  auto* stationField = rig.world.CreateNode("station id")->AddComponent<FakeTextField>();
  rig.logger->SceneIDText = sceneField->Weak<Engine::ITextField>();
  rig.logger->StationIDText = stationField->Weak<Engine::ITextField>();
  // Several frames run but one write is expected, because a field is written only while its
  // channel is dirty.
  rig.world.StepFrames(3);
  EXPECT_EQ(sceneField->writes, (std::vector<std::string>{"scene-1"}));
  EXPECT_EQ(stationField->writes, (std::vector<std::string>{"station-1"}));

  Logger::LogToUI(LogType::StationID, "station-2");
  rig.world.StepFrames(3);
  // Each value has its own flag, so a new station must not cause the scene field to be written
  // again.
  EXPECT_EQ(sceneField->writes.size(), 1u);
  EXPECT_EQ(stationField->writes, (std::vector<std::string>{"station-1", "station-2"}));
}

TEST(LoggerRefresh, ADestroyedPanelCountsAsEmpty) {
  LogRig rig;
  LogController* panel = rig.AddPanel(LogType::Logic);
  rig.world.RunFor(1.0);
  panel->Remove();  // no window: only destroys the panel at the end of the frame
  Logger::LogToUI(LogType::Logic, "after close");
  // The panel goes at the end of the first frame, so the second refresh meets an empty handle. The
  // local panel pointer must not be used from here on.
  rig.world.StepFrames(2);
  EXPECT_EQ(rig.logger->LogicLogController.Get(), nullptr);
  EXPECT_FALSE(Logger::IsDirty(LogType::Logic));
}

}  // namespace
}  // namespace Mirvel::General
