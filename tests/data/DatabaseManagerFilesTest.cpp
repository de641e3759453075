// The database manager's saves, safe file replacement, deletion of the local
// copy and the database sent to peers. These run the real worker threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DatabaseJson.h"
#include "data/DatabaseManagerTestSupport.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {
namespace {

// Temporary files of saves beside the database ("<file>.<unique>.tmp").
int TemporaryFilesBeside(const std::filesystem::path& file) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    count += entry.path().extension() == ".tmp" && entry.path().filename().string().rfind(file.filename().string(), 0) == 0;
  return count;
}

using Testing::Device;
using Testing::TinyDatabase;

// 5 March 2024 14:07:09 UTC.
constexpr std::int64_t kMarch5 = 1709647629000LL;

// Collects the answers to saves in the order they arrive. The callback from Record holds a pointer
// to this object, so it must stay alive and in place until the answers asked for have come; the
// tests pump the device for that before they return.
struct Saves {
  std::vector<DatabaseTextResult> results;
  DatabaseManager::TextCallback Record() {
    return [this](DatabaseTextResult r) { results.push_back(std::move(r)); };
  }
};

TEST(DatabaseManagerSave, WritesASnapshotTakenWhenAskedStampedFromTheWorldClock) {
  Device device;
  // Set before the save, as the stamp is expected to come from this clock: 1709647629000 ms must
  // appear in the saved text as 2024-03-05T14-07-09Z.
  device.world.GetClock().SetWallClockStart(kMarch5);
  device.login.email = "ann@x.de";
  ASSERT_EQ(device.manager->LoadJsonFile(Testing::ReadFixture("small.json"), true), DatabaseLoadResult::Adopted);
  // A copy of the string, needed because the live record is overwritten below before the saved
  // text is parsed and compared.
  const std::string titleBefore = device.manager->scenes()[0]->titleTerm;
  Saves saves;

  device.manager->SaveFile(/*updateTimestamp=*/true, saves.Record());
  // Changed on the main thread while the worker writes: not in this save.
  device.manager->scenes()[0]->titleTerm = "changed after the save was asked for";
  // The two edits catch different kinds of sharing. The title is changed through the scene pointer
  // and would leak into a snapshot that shared the records; emptying the list would show in one
  // that shared the containers.
  device.manager->stations().clear();
  EXPECT_TRUE(saves.results.empty()) << "never inside the call";
  ASSERT_TRUE(device.Pump([&] { return !saves.results.empty(); }));

  const DatabaseTextResult& saved = saves.results[0];
  ASSERT_EQ(saved.status, DatabaseTextStatus::Success) << saved.error;
  // The text handed to the callback must be the file's content byte for byte, so the checks on the
  // parsed text below hold for the file as well.
  EXPECT_EQ(device.ReadDatabaseFile(), saved.json);
  const DatabaseParseResult reread = DatabaseJson::Parse(saved.json);
  ASSERT_TRUE(reread.Succeeded()) << reread.message;
  EXPECT_EQ(reread.root->scenes[0]->titleTerm, titleBefore);
  EXPECT_FALSE(reread.root->stations.empty());
  EXPECT_EQ(reread.root->timestamp, "2024-03-05T14-07-09Z");
  EXPECT_EQ(reread.root->login, "ann@x.de") << "marked as the signed-in user's";
  EXPECT_EQ(device.ScenesLines().back(), "Saved JSON database");
  EXPECT_FALSE(std::filesystem::exists(device.DatabasePath().string() + ".tmp"));
}

TEST(DatabaseManagerSave, WithoutANewTimestampOrASignInThoseMembersStay) {
  Device device;
  // The loaded text names bob and the test signs nobody in, so the login found after the save can
  // only be the one that was loaded.
  ASSERT_EQ(device.manager->LoadJsonFile(TinyDatabase(3, "bob@x.de"), true), DatabaseLoadResult::Adopted);
  Saves saves;
  device.manager->SaveFile(false, saves.Record());
  ASSERT_TRUE(device.Pump([&] { return !saves.results.empty(); }));
  const DatabaseParseResult reread = DatabaseJson::Parse(saves.results[0].json);
  ASSERT_TRUE(reread.Succeeded());
  EXPECT_EQ(reread.root->timestamp, "2024-03-05T14-07-09Z");
  EXPECT_EQ(reread.root->login, "bob@x.de");
}

TEST(DatabaseManagerSave, SavesRunInOrderAndTheLastOneIsOnDisk) {
  Device device;
  // Gives the manager a root object to work on. Without a database in memory a save is answered
  // with NoDatabase and there would be no version to set.
  device.manager->ResetToEmptyDatabase();
  Saves saves;
  for (int i = 1; i <= 3; ++i) {
    // All three rounds change the same live root before any frame is pumped. Answers with versions
    // 1, 2 and 3 therefore show that each request took its own snapshot; a late one would give 3
    // three times.
    device.manager->GetVarevedodoData()->version = i;
    device.manager->SaveFile(false, saves.Record());
  }
  ASSERT_TRUE(device.Pump([&] { return saves.results.size() == 3; }));
  for (int i = 0; i < 3; ++i) {
    const DatabaseParseResult r = DatabaseJson::Parse(saves.results[i].json);
    ASSERT_TRUE(r.Succeeded());
    EXPECT_EQ(r.root->version, i + 1) << "completions in the order asked";
  }
  // The file must match the third answer, so an earlier save can't finish late and replace a newer
  // one.
  EXPECT_EQ(device.ReadDatabaseFile(), saves.results[2].json);
}

// A save that cannot finish must leave the previous database as it was.
TEST(DatabaseManagerSave, AFailedWriteKeepsTheOldDatabaseAndStillHandsBackTheText) {
  using Platform::Storage::internal::WriteFault;
  struct Case {
    const char* name;
    WriteFault fault;
  };
  const Case cases[] = {
      {"the temporary file cannot be made", WriteFault::CannotCreate},
      {"the disk fills up half-way", WriteFault::NoSpace},
  };
  // Each case gets its own Device, so the database, the file and the console lines counted below
  // start afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    const std::string good = TinyDatabase(11);
    device.WriteDatabaseFile(good);
    ASSERT_EQ(device.manager->LoadJsonFile(std::nullopt, false), DatabaseLoadResult::Adopted);
    // Memory now says 12 while the file still says 11, which lets the checks below tell the two
    // apart after the failed save.
    device.manager->GetVarevedodoData()->version = 12;
    // The fault is tied to the database path and set only after the file has been written and
    // loaded, so it hits just the save under test. It is cleared again once the answer is in.
    Platform::Storage::internal::SetWriteFaultForTesting(device.DatabasePath(), c.fault);

    Saves saves;
    device.manager->SaveFile(true, saves.Record());
    ASSERT_TRUE(device.Pump([&] { return !saves.results.empty(); }));
    Platform::Storage::internal::SetWriteFaultForTesting(device.DatabasePath(), WriteFault::None);

    EXPECT_EQ(saves.results[0].status, DatabaseTextStatus::WriteFailed);
    EXPECT_NE(saves.results[0].json.find("\"version\": 12"), std::string::npos) << "the text, also after a failure";
    EXPECT_EQ(device.ReadDatabaseFile(), good);
    EXPECT_EQ(device.manager->GetVarevedodoData()->version, 12) << "the database in memory is kept";
    EXPECT_EQ(TemporaryFilesBeside(device.DatabasePath()), 0);
    // One failed save must log one error, not one per step. Only the start of the message is
    // compared, so the rest of the line is free to vary.
    const auto errors = device.ConsoleLines(Engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Can't save to persistent JSON database path: ", 0), 0u) << errors[0];
  }
}

TEST(DatabaseManagerSave, ALeftoverHalfWrittenTemporaryFileIsNeitherReadNorInTheWay) {
  Device device;
  const std::string good = TinyDatabase(11);
  device.WriteDatabaseFile(good);
  // What a crash in the middle of the previous save leaves behind.
  std::ofstream(device.DatabasePath().string() + ".tmp", std::ios::binary) << good.substr(0, good.size() / 2);

  // With no text passed the manager reads the database file itself. Version 11 shows that it took
  // the whole file and not the half-length one beside it.
  ASSERT_EQ(device.manager->LoadJsonFile(std::nullopt, false), DatabaseLoadResult::Adopted);
  EXPECT_EQ(device.manager->GetVarevedodoData()->version, 11);
  Saves saves;
  device.manager->SaveFile(false, saves.Record());
  ASSERT_TRUE(device.Pump([&] { return !saves.results.empty(); }));
  EXPECT_EQ(saves.results[0].status, DatabaseTextStatus::Success);
  EXPECT_EQ(device.ReadDatabaseFile(), saves.results[0].json);
  EXPECT_EQ(TemporaryFilesBeside(device.DatabasePath()), 1) << "only the leftover, which no write touches";
}

TEST(DatabaseManagerSave, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveReplacesIt) {
  Device device;
  // Cutting the text after 50 characters leaves incomplete JSON, which makes the load below end in
  // ParseFailed.
  const std::string broken = TinyDatabase(11).substr(0, 50);
  device.WriteDatabaseFile(broken);
  device.manager->LoadAtStartup(std::nullopt);  // Guest by default: the file is not read
  ASSERT_EQ(device.manager->LoadJsonFile(std::nullopt, false), DatabaseLoadResult::ParseFailed);

  Saves saves;
  device.manager->SaveFile(true, saves.Record());
  // By the time this save runs the file holds good text from the first one. Keeping a copy aside
  // again would replace the broken original with it, so the copy must be made once only.
  device.manager->SaveFile(true, saves.Record());
  ASSERT_TRUE(device.Pump([&] { return saves.results.size() == 2; }));
  ASSERT_EQ(saves.results[0].status, DatabaseTextStatus::Success);
  const std::filesystem::path kept = device.DatabasePath().string() + ".unreadable";
  std::ifstream in(kept, std::ios::binary);
  // The extra parentheses around the first iterator stop the compiler from reading this line as a
  // function declaration.
  const std::string keptText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(keptText, broken) << "the second save does not overwrite the kept copy";
  EXPECT_EQ(device.ReadDatabaseFile(), saves.results[1].json);
  // The whole list is compared, so a second warning from the second save would fail here as well.
  EXPECT_EQ(device.ConsoleLines(Engine::LogLevel::Warning),
            std::vector<std::string>{"Kept the unreadable database as " + kept.string()});
}

TEST(DatabaseManagerSave, NothingLoadedYetIsNeverWrittenOverASavedFile) {
  Device device;
  device.WriteDatabaseFile(TinyDatabase(11));
  Saves saves;
  // Nothing has been loaded or reset, so there is no database in memory. The file holds version 11
  // and must survive the request unchanged.
  device.manager->SaveFile(true, saves.Record());
  std::vector<DatabaseTextResult> texts;
  device.manager->GetCurrentDatabaseAsJsonAsync([&](DatabaseTextResult r) { texts.push_back(std::move(r)); });
  EXPECT_TRUE(saves.results.empty() && texts.empty()) << "answers come in a later frame";
  ASSERT_TRUE(device.Pump([&] { return !saves.results.empty() && !texts.empty(); }));
  EXPECT_EQ(saves.results[0].status, DatabaseTextStatus::NoDatabase);
  EXPECT_EQ(texts[0].status, DatabaseTextStatus::NoDatabase);
  EXPECT_EQ(device.ReadDatabaseFile(), TinyDatabase(11));
}

TEST(DatabaseManagerSave, SerialisingGivesTheTextOfTheDatabaseAsAskedOnTheMainThread) {
  Device device;
  const std::string text = Testing::ReadFixture("small.json");
  ASSERT_EQ(device.manager->LoadJsonFile(text, true), DatabaseLoadResult::Adopted);
  // Serialised before the request, while the scenes are still there. They are cleared right after
  // it, so a text built from the live database later on would differ from this one.
  const std::string expected = DatabaseJson::Serialize(*device.manager->GetVarevedodoData());
  std::vector<DatabaseTextResult> texts;
  device.manager->GetCurrentDatabaseAsJsonAsync([&](DatabaseTextResult r) { texts.push_back(std::move(r)); });
  device.manager->scenes().clear();
  ASSERT_TRUE(device.Pump([&] { return !texts.empty(); }));
  // The pump stops at the first answer. Settling afterwards gives a mistaken second callback the
  // chance to arrive before the count is checked.
  device.Settle();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].Succeeded());
  EXPECT_EQ(texts[0].json, expected);
}

// ---- deleting the local copy ---------------------------------------------------

TEST(DatabaseManagerDelete, DeletesThenReloadsTheBuiltInTextOrResetsAndSendsItToThePeers) {
  enum class Expect { BuiltIn, Reset, Unchanged };
  struct Case {
    const char* name;
    bool requireLogin;
    bool builtIn;
    bool reload;
    Expect expected;
  };
  // The second case passes a built-in text and still expects a reset, so a required login wins
  // over the text. The last case leaves the database in memory alone although its file is deleted.
  const Case cases[] = {
      {"built-in text", false, true, true, Expect::BuiltIn},
      {"login required: reset", true, true, true, Expect::Reset},
      {"no built-in text: reset, not the deleted database", false, false, true, Expect::Reset},
      {"no reload", false, true, false, Expect::Unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    device.settings->requireLogin = c.requireLogin;
    // Must come before LoadAtStartup: under the default persona the file isn't read at startup,
    // and version 11 would not be loaded.
    UserManager::SetCurrentPersona(std::make_shared<Guide>());
    device.WriteDatabaseFile(TinyDatabase(11));
    // The file has version 11 and the built-in text 22, so the version alone tells which source
    // the database came from, both here and after the deletion.
    device.manager->LoadAtStartup(c.builtIn ? std::optional<std::string>(TinyDatabase(22)) : std::nullopt);
    ASSERT_EQ(device.manager->GetVarevedodoData()->version, 11);

    bool termsRemoved = false;
    device.manager->DeleteCurrentDatabase(c.reload, std::nullopt, [&] { termsRemoved = true; });
    // Checked before any frame is pumped: the file has to be gone when the call returns, while the
    // terms and the message to the peers may follow later.
    EXPECT_FALSE(device.ReadDatabaseFile().has_value());
    const auto root = device.manager->GetVarevedodoData();
    switch (c.expected) {
      case Expect::BuiltIn: EXPECT_EQ(root->version, 22); break;
      case Expect::Reset: EXPECT_EQ(root->timestamp, "0001-01-01T00-00-00Z"); break;
      case Expect::Unchanged: EXPECT_EQ(root->version, 11); break;
    }
    // Waits for both results, as the removal of the terms and the sending need not end in the same
    // frame.
    ASSERT_TRUE(device.Pump([&] { return termsRemoved && !device.peers.sent.empty(); }));
    ASSERT_EQ(device.peers.sent.size(), 1u);
    const Testing::SentCommand& sent = device.peers.sent[0];
    EXPECT_EQ(static_cast<int>(sent.command), 4);
    // Holds for all four cases: the peers get whatever is in memory after the call, which with no
    // reload is still version 11.
    EXPECT_EQ(sent.stringParam, DatabaseJson::Serialize(*root));
    EXPECT_EQ(sent.delay, 0.0f);
    EXPECT_TRUE(sent.dontRunOnSelf);
    EXPECT_EQ(sent.toPeer, "");
    EXPECT_TRUE(sent.reliable);
    EXPECT_FALSE(device.ReadDatabaseFile().has_value()) << "nothing wrote it back";
  }
}

TEST(DatabaseManagerDelete, ASaveAskedForJustBeforeDoesNotBringTheFileBack) {
  // Whether the worker gets to the save before the deletion depends on timing, so the test is
  // repeated to give both orders a chance to occur.
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE(attempt);
    Device device;
    ASSERT_EQ(device.manager->LoadJsonFile(Testing::ReadFixture("small.json"), true), DatabaseLoadResult::Adopted);
    Saves saves;
    device.manager->SaveFile(true, saves.Record());
    device.manager->DeleteCurrentDatabase(false);
    // A save that is dropped must still be answered, otherwise its caller would wait forever and
    // this pump would fail.
    ASSERT_TRUE(device.Pump([&] { return !saves.results.empty(); }));
    // Lets remaining work finish first, so that a late write of the file would be seen by the
    // check below.
    device.Settle();
    const DatabaseTextStatus status = saves.results[0].status;
    // Either the save ran before the deletion or it was dropped; the file is gone both ways.
    EXPECT_TRUE(status == DatabaseTextStatus::Success || status == DatabaseTextStatus::Superseded);
    EXPECT_FALSE(device.ReadDatabaseFile().has_value());
  }
}

TEST(DatabaseManagerDelete, RemovesTheLoginsTermsOnceTheirImportHasEnded) {
  const std::string sheet =
      "Key,Type,Desc,English [en]\r\n"
      "Button.Okay,Text,,Okay\r\n"
      "ann@x.de-scene001.title,Text,,Ann's\r\n"
      "joann@x.de-scene001.title,Text,,Joann's\r\n"
      "ann@x.de.ru-station001.title,Text,,Another Ann's\r\n"
      "bob@x.de-station001.title,Text,,Bob's\r\n"
      "scene001.title,Text,,Nobody's\r\n"
      "station002.title,Text,,Nobody's\r\n"
      "stationery,Text,,Not a record term\r\n";
  struct Case {
    const char* name;
    const char* signedIn;
    std::optional<std::string> loginName;
    std::vector<std::string> removed;
  };
  // With no login, or a blank one, only record terms without a login prefix go, and not
  // everybody's. A login passed in takes precedence over the signed-in one, so ann can have bob's
  // terms removed.
  const Case cases[] = {
      {"signed in", "ann@x.de", std::nullopt, {"ann@x.de-scene001.title"}},
      {"login named", "ann@x.de", "bob@x.de", {"bob@x.de-station001.title"}},
      {"nobody", "", std::nullopt, {"scene001.title", "station002.title"}},
      {"blank login named", "ann@x.de", " ", {"scene001.title", "station002.title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    device.sheet->text = sheet;
    // Keeps the sheet's reply back so that the import stays unfinished until ReleaseHeld, which
    // makes the waiting observable.
    device.sheet->holdReplies = true;
    device.login.email = c.signedIn;
    device.manager->ResetToEmptyDatabase();
    std::vector<std::string> keysBefore;
    int removedCalls = 0;

    device.manager->DeleteCurrentDatabase(true, c.loginName, [&] { ++removedCalls; });
    // A sign-out before the import ends does not change whose terms go.
    device.login.email.clear();
    device.world.StepFrames(2);
    EXPECT_EQ(removedCalls, 0) << "waits for the import";
    ASSERT_EQ(device.sheet->ReleaseHeld(), 1u);
    ASSERT_TRUE(device.Pump([&] { return removedCalls > 0; }));
    device.Settle();

    EXPECT_EQ(removedCalls, 1);
    std::vector<std::string> expected = {"Button.Okay",
                                         "ann@x.de-scene001.title",
                                         "joann@x.de-scene001.title",
                                         "ann@x.de.ru-station001.title",
                                         "bob@x.de-station001.title",
                                         "scene001.title",
                                         "station002.title",
                                         "stationery"};
    // The expected keys are the full sheet minus the case's removed ones: in the "nobody" case 8
    // keys less 2 leave 6. Comparing the complete list also catches terms removed by mistake.
    std::erase_if(expected, [&](const std::string& k) {
      return std::find(c.removed.begin(), c.removed.end(), k) != c.removed.end();
    });
    // Both lists are sorted because the order of the keys doesn't matter here.
    auto keys = device.terms.TermKeys();
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(device.editor.termDataChanged);
    // One refresh for the whole removal, also in the cases where two terms go.
    EXPECT_EQ(device.editor.organizerRefreshes, 1);
  }
}

TEST(DatabaseManagerPeers, SyncReloadsTheFileAndSendsIt) {
  Device device;
  // Starts from an empty database, so the version 11 seen later must have come from the file.
  device.manager->ResetToEmptyDatabase();
  device.WriteDatabaseFile(TinyDatabase(11));
  device.manager->LoadDatabaseAndSyncWithPeers();
  EXPECT_TRUE(device.peers.sent.empty());
  ASSERT_TRUE(device.Pump([&] { return !device.peers.sent.empty(); }));
  EXPECT_EQ(device.manager->GetVarevedodoData()->version, 11);
  EXPECT_EQ(device.peers.sent[0].stringParam, DatabaseJson::Serialize(*device.manager->GetVarevedodoData()));

  // Without a channel nothing is sent, and nothing fails.
  device.manager->SetCollaborators({});
  device.manager->LoadDatabaseAndSyncWithPeers();
  // There is no event to pump for when nothing is expected, so the work is allowed to run out. The
  // count then stays at the 1 message sent in the first half.
  device.Settle();
  EXPECT_EQ(device.peers.sent.size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Data
