#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/World.h"
#include "support/FakeSpreadsheet.h"
#include "platform/localization/FileSpreadsheet.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/storage/AtomicFile.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Localization {
namespace {

constexpr const char* kSmall =
    "Key,Type,Desc,English [en],Deutsch [de]\r\n"
    "Button.Okay,Text,,Okay,Okay\r\n"
    "Button.Close,Text,,Close,Schließen\r\n";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Golden() { return ReadFile(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "localization" / "Terms.csv"); }

struct Report {
  SpreadsheetResult result;
  std::string error;
};

// One world, its manager and a first source bound to a fake spreadsheet.
struct SourceFixture {
  Engine::World world;
  LocalizationManager& manager = LocalizationManager::Of(world);
  LanguageSource& source = manager.AddSource("Terms");
  std::shared_ptr<FakeSpreadsheet> sheet = std::make_shared<FakeSpreadsheet>(world);
  std::vector<Report> imports;
  Engine::EventToken token;

  SourceFixture() {
    source.SetSpreadsheet(sheet);
    token = source.OnUpdatedFromSpreadsheet.Subscribe(
        [this](SpreadsheetResult r, const std::string& e) { imports.push_back({r, e}); });
  }
  void Load(const std::string& csv) {
    std::string error;
    ASSERT_TRUE(source.ImportCsv(csv, TermMergeMode::Replace, error)) << error;
    manager.UpdateSources();
  }
};

TEST(LanguageSource, AddsAndRemovesTermsByKey) {
  SourceFixture f;
  f.Load(kSmall);
  EXPECT_TRUE(f.source.AddTerm("scene004.title"));
  EXPECT_FALSE(f.source.AddTerm("Button.Okay")) << "an existing term is kept";
  EXPECT_FALSE(f.source.AddTerm(""));
  EXPECT_EQ(f.manager.GetTranslation("Button.Okay"), "Okay");
  EXPECT_TRUE(f.source.RemoveTerm("Button.Okay"));
  EXPECT_FALSE(f.source.RemoveTerm("Button.Okay"));
  EXPECT_EQ(f.source.TermKeys(), (std::vector<std::string>{"Button.Close", "scene004.title"}));
  EXPECT_EQ(f.manager.GetTranslation("Button.Close"), "Close") << "the index follows the removal";
  EXPECT_EQ(f.source.ExportCsv(),
            "Key,Type,Desc,English [en],Deutsch [de]\r\n"
            "Button.Close,Text,,Close,Schließen\r\n"
            "scene004.title,Text,,,\r\n");
}

TEST(LanguageSource, LookupRefreshPublishesEditsOnlyWhenThereAreSomeUnlessForced) {
  SourceFixture f;
  f.Load(kSmall);
  int localized = 0;
  auto token = f.manager.OnLocalize.Subscribe([&] { ++localized; });
  EXPECT_TRUE(f.source.UpdateDictionary(false)) << "the load itself is an edit to publish";
  EXPECT_EQ(localized, 1);
  EXPECT_FALSE(f.source.UpdateDictionary(false)) << "nothing changed since";
  EXPECT_FALSE(f.source.AddTerm("Button.Okay"));
  EXPECT_FALSE(f.source.UpdateDictionary(false)) << "a refused add changes nothing";
  EXPECT_TRUE(f.source.RemoveTerm("Button.Okay"));
  EXPECT_TRUE(f.source.UpdateDictionary(false));
  EXPECT_TRUE(f.source.UpdateDictionary(true));
  EXPECT_EQ(localized, 3);
}

TEST(LanguageSource, CsvImportMergesOrReplaces) {
  const std::string incoming =
      "Key,Type,Desc,English [en]\r\n"
      "Button.Okay,Text,,OK\r\n"
      "Button.New,Text,,New\r\n";
  struct Case {
    TermMergeMode mode;
    const char* expected;
  };
  const Case cases[] = {
      {TermMergeMode::Merge,
       "Key,Type,Desc,English [en],Deutsch [de]\r\n"
       "Button.Okay,Text,,OK,Okay\r\n"
       "Button.Close,Text,,Close,Schließen\r\n"
       "Button.New,Text,,New,\r\n"},
      {TermMergeMode::Replace,
       "Key,Type,Desc,English [en]\r\n"
       "Button.Okay,Text,,OK\r\n"
       "Button.New,Text,,New\r\n"},
  };
  for (const Case& c : cases) {
    SourceFixture f;
    f.Load(kSmall);
    std::string error;
    ASSERT_TRUE(f.source.ImportCsv(incoming, c.mode, error)) << error;
    EXPECT_EQ(f.source.ExportCsv(), c.expected);
  }
}

TEST(LanguageSourceSpreadsheet, ForcedImportAppliesTheTextAndReportsOnceInALaterFrame) {
  SourceFixture f;
  f.sheet->text = Golden();
  f.source.ImportFromSpreadsheet(true);
  EXPECT_TRUE(f.imports.empty()) << "never reports inside the call";
  EXPECT_EQ(f.source.Table().TermCount(), 0u);
  f.world.StepFrames(3);
  ASSERT_EQ(f.imports.size(), 1u);
  EXPECT_EQ(f.imports[0].result, SpreadsheetResult::Success);
  EXPECT_EQ(f.imports[0].error, "");
  EXPECT_EQ(f.source.ExportCsv(), Golden());
  EXPECT_FALSE(f.source.IsBusy());
}

TEST(LanguageSourceSpreadsheet, ImportWithoutForceSkipsTheTextImportedLast) {
  SourceFixture f;
  f.sheet->text = kSmall;
  f.source.ImportFromSpreadsheet(true);
  f.world.StepFrames(1);
  f.manager.UpdateSources();
  ASSERT_TRUE(f.source.AddTerm("scene001.title"));

  f.source.ImportFromSpreadsheet(false, TermMergeMode::Replace);
  f.world.StepFrames(1);
  ASSERT_EQ(f.imports.size(), 2u);
  EXPECT_EQ(f.imports[1].result, SpreadsheetResult::NoNewData);
  EXPECT_TRUE(f.source.Table().Find("scene001.title")) << "NoNewData applies nothing";

  f.source.ImportFromSpreadsheet(true, TermMergeMode::Replace);
  f.world.StepFrames(1);
  EXPECT_EQ(f.imports.at(2).result, SpreadsheetResult::Success) << "force applies the same text again";
  EXPECT_FALSE(f.source.Table().Find("scene001.title"));

  f.sheet->text = std::string(kSmall) + "Button.Back,Text,,Back,Zurück\r\n";
  f.source.ImportFromSpreadsheet(false);
  f.world.StepFrames(1);
  EXPECT_EQ(f.imports.at(3).result, SpreadsheetResult::Success) << "a changed text is new data";
  EXPECT_EQ(f.manager.GetTranslation("Button.Back"), "Back");
}

TEST(LanguageSourceSpreadsheet, FailedImportReportsWhyAndKeepsTheTerms) {
  struct Case {
    const char* what;
    void (*script)(FakeSpreadsheet&);
    SpreadsheetResult expected;
  };
  const Case cases[] = {
      {"missing", [](FakeSpreadsheet& s) { s.missing = true; }, SpreadsheetResult::NotFound},
      {"read failure", [](FakeSpreadsheet& s) { s.failReads = true; }, SpreadsheetResult::ReadFailed},
      {"malformed", [](FakeSpreadsheet& s) { s.text = "Key,Type,Desc,English [en]\r\na,\"open\r\n"; },
       SpreadsheetResult::Malformed},
      {"no header", [](FakeSpreadsheet& s) { s.text = ""; }, SpreadsheetResult::Malformed},
  };
  for (const Case& c : cases) {
    SourceFixture f;
    f.Load(kSmall);
    c.script(*f.sheet);
    f.source.ImportFromSpreadsheet(true);
    f.world.StepFrames(2);
    ASSERT_EQ(f.imports.size(), 1u) << c.what;
    EXPECT_EQ(f.imports[0].result, c.expected) << c.what;
    EXPECT_EQ(f.imports[0].error.rfind("fake spreadsheet: ", 0), 0u) << c.what << ": " << f.imports[0].error;
    EXPECT_EQ(f.source.ExportCsv(), kSmall) << c.what;
  }
}

TEST(LanguageSourceSpreadsheet, WithoutASpreadsheetEveryRequestStillCompletesOnce) {
  Engine::World world;
  LanguageSource& source = LocalizationManager::Of(world).AddSource("Bundled");
  std::vector<SpreadsheetResult> seen;
  auto token = source.OnUpdatedFromSpreadsheet.Subscribe(
      [&](SpreadsheetResult r, const std::string&) { seen.push_back(r); });
  source.ImportFromSpreadsheet(true);
  int exports = 0;
  source.ExportToSpreadsheet(TermMergeMode::Replace, [&](SpreadsheetResult r, const std::string& error) {
    ++exports;
    EXPECT_EQ(r, SpreadsheetResult::NoSpreadsheet);
    EXPECT_NE(error.find("SetSpreadsheet"), std::string::npos);
  });
  EXPECT_EQ(seen, std::vector<SpreadsheetResult>{SpreadsheetResult::NoSpreadsheet});
  EXPECT_EQ(exports, 1);
  world.StepFrames(2);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(exports, 1);
}

TEST(LanguageSourceSpreadsheet, ExportReplaceWritesThisTableAsTheWholeSpreadsheet) {
  SourceFixture f;
  f.Load(Golden());
  f.sheet->text = kSmall;
  std::vector<SpreadsheetResult> done;
  f.source.ExportToSpreadsheet(TermMergeMode::Replace,
                               [&](SpreadsheetResult r, const std::string&) { done.push_back(r); });
  f.world.StepFrames(3);
  EXPECT_EQ(done, std::vector<SpreadsheetResult>{SpreadsheetResult::Success});
  EXPECT_EQ(f.sheet->text, Golden());
  EXPECT_EQ(f.sheet->reads, 0) << "replace does not look at the old text";
  EXPECT_TRUE(f.imports.empty()) << "an export is not an update from the spreadsheet";
}

TEST(LanguageSourceSpreadsheet, ExportMergeKeepsTheSpreadsheetsOtherTermsAndOurCellsWin) {
  SourceFixture f;
  f.Load("Key,Type,Desc,English [en]\r\nButton.Okay,Text,,OK\r\nscene004.title,Text,,\r\n");
  f.sheet->text = std::string(kSmall) + "scene004.title,Text,,Typed in the sheet,\r\n";
  int calls = 0;
  f.source.ExportToSpreadsheet(TermMergeMode::Merge, [&](SpreadsheetResult r, const std::string& error) {
    ++calls;
    EXPECT_EQ(r, SpreadsheetResult::Success) << error;
  });
  f.world.StepFrames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.sheet->text,
            "Key,Type,Desc,English [en],Deutsch [de]\r\n"
            "Button.Okay,Text,,OK,Okay\r\n"
            "Button.Close,Text,,Close,Schließen\r\n"
            "scene004.title,Text,,Typed in the sheet,\r\n");
}

TEST(LanguageSourceSpreadsheet, ExportMergeOutcomes) {
  struct Case {
    const char* what;
    void (*script)(FakeSpreadsheet&);
    SpreadsheetResult expected;
    int writes;
  };
  const Case cases[] = {
      {"nothing there yet", [](FakeSpreadsheet& s) { s.missing = true; }, SpreadsheetResult::Success, 1},
      {"unreadable", [](FakeSpreadsheet& s) { s.failReads = true; }, SpreadsheetResult::ReadFailed, 0},
      {"malformed", [](FakeSpreadsheet& s) { s.text = "Key;Type;Desc\r\n"; }, SpreadsheetResult::Malformed, 0},
      {"write refused", [](FakeSpreadsheet& s) { s.failWrites = true; }, SpreadsheetResult::WriteFailed, 0},
  };
  for (const Case& c : cases) {
    SourceFixture f;
    f.Load(kSmall);
    f.sheet->text = "Key,Type,Desc\r\n";
    c.script(*f.sheet);
    const std::string before = f.sheet->text;
    std::vector<Report> done;
    f.source.ExportToSpreadsheet(TermMergeMode::Merge,
                                 [&](SpreadsheetResult r, const std::string& e) { done.push_back({r, e}); });
    f.world.StepFrames(3);
    ASSERT_EQ(done.size(), 1u) << c.what;
    EXPECT_EQ(done[0].result, c.expected) << c.what << ": " << done[0].error;
    EXPECT_EQ(f.sheet->writes, c.writes) << c.what;
    EXPECT_EQ(f.sheet->text, c.writes ? std::string(kSmall) : before) << c.what;
  }
}

TEST(LanguageSourceSpreadsheet, OperationsRunOneAtATimeInTheOrderAsked) {
  SourceFixture f;
  f.sheet->holdReplies = true;
  f.sheet->text = kSmall;
  std::vector<std::string> order;
  auto token = f.source.OnUpdatedFromSpreadsheet.Subscribe(
      [&](SpreadsheetResult, const std::string&) { order.push_back("import"); });
  f.source.ImportFromSpreadsheet(true);
  f.source.ExportToSpreadsheet(TermMergeMode::Merge, [&](SpreadsheetResult, const std::string&) { order.push_back("export"); });
  f.source.ImportFromSpreadsheet(true);
  for (int round = 0; round < 10 && f.source.IsBusy(); ++round) {
    EXPECT_LE(f.sheet->HeldCount(), 1u) << "a second operation started before the first ended";
    f.sheet->ReleaseHeld();
    f.world.StepFrames(1);
  }
  EXPECT_FALSE(f.source.IsBusy());
  EXPECT_EQ(order, (std::vector<std::string>{"import", "export", "import"}));
  EXPECT_EQ(f.sheet->reads, 3) << "import, the merge's read, import";
  EXPECT_EQ(f.sheet->writes, 1);
}

TEST(LanguageSourceSpreadsheet, AReportHandlerMayLeaveAndStartTheNextImport) {
  SourceFixture f;
  f.sheet->text = kSmall;
  int second = 0;
  auto oneShot = std::make_shared<Engine::EventToken>();
  *oneShot = f.source.OnUpdatedFromSpreadsheet.Subscribe([&, oneShot](SpreadsheetResult, const std::string&) {
    oneShot->Remove();
    auto next = std::make_shared<Engine::EventToken>();
    *next = f.source.OnUpdatedFromSpreadsheet.Subscribe([&, next](SpreadsheetResult r, const std::string&) {
      next->Remove();
      ++second;
      EXPECT_EQ(r, SpreadsheetResult::Success);
    });
    f.source.ImportFromSpreadsheet(true);
  });
  f.source.ImportFromSpreadsheet(true);
  f.world.StepFrames(4);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(f.imports.size(), 2u);
  EXPECT_FALSE(f.source.IsBusy());
}

TEST(LanguageSourceSpreadsheet, RepliesAfterTheManagerIsGoneAreDropped) {
  Engine::World world;
  auto sheet = std::make_shared<FakeSpreadsheet>(world, kSmall);
  sheet->holdReplies = true;
  int reports = 0;
  {
    LocalizationManager manager;
    LanguageSource& source = manager.AddSource("Terms");
    source.SetSpreadsheet(sheet);
    auto token = source.OnUpdatedFromSpreadsheet.Subscribe([&](SpreadsheetResult, const std::string&) { ++reports; });
    source.ImportFromSpreadsheet(true);
    source.ExportToSpreadsheet(TermMergeMode::Replace, [&](SpreadsheetResult, const std::string&) { ++reports; });
  }
  EXPECT_EQ(sheet->ReleaseHeld(), 1u);
  world.StepFrames(2);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(sheet->reads, 1);
  EXPECT_EQ(sheet->writes, 0) << "the queued export went with its source";
}

// Real files on the world's workers.
struct TempFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("mirvel-l10n-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempFolder() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

TEST(FileSpreadsheet, ImportsAndExportsByteExactThroughFilesOnWorkers) {
  TempFolder temp;
  std::filesystem::copy_file(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "localization" / "Terms.csv",
                             temp.path / "Shared.csv");
  SourceFixture f;
  f.source.SetSpreadsheet(std::make_shared<FileSpreadsheet>(f.world, temp.path / "Shared.csv"));
  f.source.ImportFromSpreadsheet(true);
  ASSERT_TRUE(f.world.PumpUntil([&] { return !f.imports.empty(); }, Testing::kRealWaitSeconds));
  ASSERT_EQ(f.imports[0].result, SpreadsheetResult::Success) << f.imports[0].error;
  f.manager.UpdateSources();
  EXPECT_EQ(f.manager.GetTranslation("Button.Okay"), "Okay");

  f.source.SetSpreadsheet(std::make_shared<FileSpreadsheet>(f.world, temp.path / "new" / "Export.csv"));
  std::vector<Report> done;
  f.source.ExportToSpreadsheet(TermMergeMode::Merge,
                               [&](SpreadsheetResult r, const std::string& e) { done.push_back({r, e}); });
  ASSERT_TRUE(f.world.PumpUntil([&] { return !done.empty(); }, Testing::kRealWaitSeconds));
  EXPECT_EQ(done[0].result, SpreadsheetResult::Success) << done[0].error;
  EXPECT_EQ(ReadFile(temp.path / "new" / "Export.csv"), Golden());
  for (const auto& entry : std::filesystem::directory_iterator(temp.path / "new"))
    EXPECT_NE(entry.path().extension(), ".tmp") << "no temporary file is left behind";
}

TEST(FileSpreadsheet, AShippedSpreadsheetIsReadUntilTheDevicesOwnCopyExistsAndNeverWritten) {
  TempFolder temp;
  std::filesystem::create_directories(temp.path / "shipped");
  std::filesystem::copy_file(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "localization" / "Terms.csv",
                             temp.path / "shipped" / "Terms.csv");
  const std::string shipped = ReadFile(temp.path / "shipped" / "Terms.csv");
  SourceFixture f;
  auto sheet = std::make_shared<FileSpreadsheet>(f.world, temp.path / "Terms.csv", temp.path / "shipped" / "Terms.csv");
  f.source.SetSpreadsheet(sheet);
  f.source.ImportFromSpreadsheet(true);
  ASSERT_TRUE(f.world.PumpUntil([&] { return !f.imports.empty(); }, Testing::kRealWaitSeconds));
  ASSERT_EQ(f.imports[0].result, SpreadsheetResult::Success) << f.imports[0].error;
  f.manager.UpdateSources();
  EXPECT_EQ(f.manager.GetTranslation("Button.Okay"), "Okay");

  std::vector<SpreadsheetResult> done;
  f.source.ExportToSpreadsheet(TermMergeMode::Replace, [&](SpreadsheetResult r, const std::string&) { done.push_back(r); });
  ASSERT_TRUE(f.world.PumpUntil([&] { return !done.empty(); }, Testing::kRealWaitSeconds));
  EXPECT_EQ(done[0], SpreadsheetResult::Success);
  EXPECT_EQ(ReadFile(temp.path / "shipped" / "Terms.csv"), shipped) << "the shipped file is never written";
  EXPECT_EQ(ReadFile(temp.path / "Terms.csv"), Golden());

  // From now on the device's own copy is what is read.
  { std::ofstream(temp.path / "Terms.csv", std::ios::binary) << "Key,Type,Desc,English [en]\nOwn.Term,Text,,Own\n"; }
  f.imports.clear();
  f.source.ImportFromSpreadsheet(true);
  ASSERT_TRUE(f.world.PumpUntil([&] { return !f.imports.empty(); }, Testing::kRealWaitSeconds));
  f.manager.UpdateSources();
  EXPECT_EQ(f.manager.GetTranslation("Own.Term"), "Own");
}

TEST(FileSpreadsheet, MissingFileAndFailedWriteReportAndKeepThePreviousFile) {
  TempFolder temp;
  SourceFixture f;
  f.Load(kSmall);
  f.source.SetSpreadsheet(std::make_shared<FileSpreadsheet>(f.world, temp.path / "Shared.csv"));
  f.source.ImportFromSpreadsheet(true);
  ASSERT_TRUE(f.world.PumpUntil([&] { return !f.imports.empty(); }, Testing::kRealWaitSeconds));
  EXPECT_EQ(f.imports[0].result, SpreadsheetResult::NotFound);
  EXPECT_NE(f.imports[0].error.find("Shared.csv"), std::string::npos) << f.imports[0].error;

  { std::ofstream(temp.path / "Shared.csv", std::ios::binary) << "previous"; }
  Storage::internal::SetWriteFaultForTesting(temp.path / "Shared.csv", Storage::internal::WriteFault::CannotCreate);
  std::vector<SpreadsheetResult> done;
  f.source.ExportToSpreadsheet(TermMergeMode::Replace,
                               [&](SpreadsheetResult r, const std::string&) { done.push_back(r); });
  ASSERT_TRUE(f.world.PumpUntil([&] { return !done.empty(); }, Testing::kRealWaitSeconds));
  Storage::internal::SetWriteFaultForTesting(temp.path / "Shared.csv", Storage::internal::WriteFault::None);
  EXPECT_EQ(done[0], SpreadsheetResult::WriteFailed);
  EXPECT_EQ(ReadFile(temp.path / "Shared.csv"), "previous");
}

}  // namespace
}  // namespace Mirvel::Platform::Localization
