// The database manager's loads, start-up rules, reset and edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "data/DatabaseManagerTestSupport.h"
#include "data/Personas.h"
#include "data/UserManager.h"

namespace Mirvel::Data {
namespace {

using Testing::Device;
using Testing::TinyDatabase;

// Runs the manager through a fresh Device for each case and checks its lists, flags and events
// from outside. Loads are told apart by the version in TinyDatabase: 11 is the saved file, 22 the
// built-in text, and 0 means a reset or nothing adopted. Records are compared as shared pointers,
// so an equal copy in a station or tour fails a test. The order inside a test matters: settings,
// persona and file are put in place before the call that reads them. Asynchronous loads show their
// result only after frames have been pumped.
std::vector<std::string> SceneIds(const std::vector<std::shared_ptr<SceneRecord>>& scenes) {
  std::vector<std::string> ids;
  for (const auto& s : scenes) ids.push_back(s->sceneID);
  return ids;
}

std::vector<std::string> StationIds(const std::vector<std::shared_ptr<StationRecord>>& stations) {
  std::vector<std::string> ids;
  for (const auto& s : stations) ids.push_back(s->stationID);
  return ids;
}

// ---- loading ------------------------------------------------------------------

TEST(DatabaseManagerLoad, ReadsMemberNamesWithoutRegardToCaseAndRebuildsTheTour) {
  Device device;
  // With std::nullopt as the built-in text, the file written here is the only source left, so
  // Adopted proves it was read.
  device.WriteDatabaseFile(Testing::ReadFixture("case_insensitive.json"));
  ASSERT_EQ(device.manager->LoadJsonFile(std::nullopt, false), DatabaseLoadResult::Adopted);

  DatabaseManager& m = *device.manager;
  ASSERT_EQ(m.scenes().size(), 1u);
  EXPECT_EQ(m.scenes()[0]->sceneID, "010");
  EXPECT_TRUE(m.scenes()[0]->active);
  ASSERT_EQ(m.stations().size(), 1u);
  EXPECT_EQ(m.stations()[0]->stationIDInt, 5);
  EXPECT_FALSE(m.stations()[0]->active) << "\"Active\" fills active";
  ASSERT_EQ(m.stations()[0]->scenes.size(), 1u);
  // Comparing shared pointers checks identity. A station that kept its own parsed copy of scene
  // 010 would have the right id and still fail here.
  EXPECT_EQ(m.stations()[0]->scenes[0], m.scenes()[0]) << "linked to the root's record, not a nested copy";
  ASSERT_EQ(m.tours().size(), 1u);
  EXPECT_EQ(m.tours()[0]->tourID, "001");
  EXPECT_EQ(m.tours()[0]->stations, m.stations());
  EXPECT_EQ(m.GetVarevedodoData()->version, 7);
  EXPECT_TRUE(m.isLoaded());
  EXPECT_TRUE(m.isLoadedFromPersistent());
  EXPECT_EQ(device.databaseChanges, 1);
}

TEST(DatabaseManagerLoad, LinksByIdDroppingMissingEntriesAndReplacesToursUnlessCustom) {
  // The same text is loaded twice. With useCustomTours off the tours in the text give way to one
  // tour holding the station list; with it on they are kept, and their station ids are linked like
  // scene ids.
  for (const bool customTours : {false, true}) {
    SCOPED_TRACE(customTours ? "custom tours" : "default tour");
    Device device;
    device.settings->useCustomTours = customTours;
    const std::string text = Testing::ReadFixture("missing_links.json");
    ASSERT_EQ(device.manager->LoadJsonFile(text, /*ignorePersistentFile=*/true), DatabaseLoadResult::Adopted);

    DatabaseManager& m = *device.manager;
    const auto& station = m.stations()[0];
    // 099 is dropped; duplicates stay; 001 is the first root scene with that id.
    EXPECT_EQ(SceneIds(station->scenes), (std::vector<std::string>{"002", "002", "001"}));
    // Two root scenes share the id 001, so the id alone can't tell which one was linked. The
    // pointer and the title both pin it to the first.
    EXPECT_EQ(station->scenes[2], m.scenes()[0]);
    EXPECT_EQ(station->scenes[2]->titleTerm, "first 001");
    EXPECT_TRUE(m.stations()[1]->scenes.empty()) << "station 002 lists only the missing 404";
    ASSERT_EQ(m.tours().size(), 1u);
    if (customTours)
      EXPECT_EQ(StationIds(m.tours()[0]->stations), (std::vector<std::string>{"001", "001"})) << "009 dropped";
    else
      EXPECT_EQ(m.tours()[0]->stations, m.stations()) << "one tour of every station";
  }
}

// Each row pairs a state of the saved file with a built-in text and the ignore flag. An empty file
// falls back to the built-in text, while a truncated, wrongly typed or unreadable one ends the
// load with an error although a built-in text is offered.
TEST(DatabaseManagerLoad, PicksTheFileOrTheBuiltInTextAndReportsBadFiles) {
  enum class File { None, Good, Empty, Truncated, WrongType, Directory };
  struct Case {
    const char* name;
    File file;
    bool builtIn;
    bool ignoreFile;
    DatabaseLoadResult result;
    // Also drives the checks below: a non-zero value expects isLoaded and one change event, zero
    // expects neither.
    int version;  // of the database afterwards (0: nothing adopted)
    bool fromFile;
    // The order counts. An empty file gives both lines, as the manager announces the file before
    // it turns to the built-in text; the directory row expects no line at all.
    std::vector<std::string> scenesLog;
    const char* consoleError;  // the one error line's start, or nullptr
  };
  const std::string fromFile = "Loading Database from persistent storage.";
  const std::string noFile = "No Database found in persistent storage.";
  const std::string fromAssets = "Loading Database from Assets.";
  const Case cases[] = {
      {"file wins", File::Good, true, false, DatabaseLoadResult::Adopted, 11, true, {fromFile}, nullptr},
      {"no file: built-in",
       File::None,
       true,
       false,
       DatabaseLoadResult::Adopted,
       22,
       false,
       {noFile, fromAssets},
       nullptr},
      {"file ignored", File::Good, true, true, DatabaseLoadResult::Adopted, 22, false, {fromAssets}, nullptr},
      {"nothing at all", File::None, false, false, DatabaseLoadResult::NothingToLoad, 0, false, {noFile}, nullptr},
      {"empty file: built-in",
       File::Empty,
       true,
       false,
       DatabaseLoadResult::Adopted,
       22,
       false,
       {fromFile, fromAssets},
       nullptr},
      {"truncated file",
       File::Truncated,
       true,
       false,
       DatabaseLoadResult::ParseFailed,
       0,
       false,
       {fromFile},
       "Can't parse JSON:"},
      {"wrongly typed file",
       File::WrongType,
       true,
       false,
       DatabaseLoadResult::ParseFailed,
       0,
       false,
       {fromFile},
       "Can't parse JSON:stations[0].active"},
      {"directory in the file's place",
       File::Directory,
       true,
       false,
       DatabaseLoadResult::ReadFailed,
       0,
       false,
       {},
       "Can't read the persistent JSON database: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    // Stays empty for File::Empty, which still writes a file of zero bytes. That differs from
    // File::None, where no file exists and the log says so.
    std::string fileText;
    switch (c.file) {
      case File::None: break;
      case File::Good: fileText = TinyDatabase(11); break;
      case File::Empty: break;
      // The first 40 characters end right after the opening quote of the scene's id, so the text
      // breaks off inside a string.
      case File::Truncated: fileText = TinyDatabase(11).substr(0, 40); break;
      // Well-formed JSON with a string where a boolean belongs. The parse must fail on the type,
      // and the expected error line names the member by its path.
      case File::WrongType: fileText = R"({"stations": [{"active": "yes"}]})"; break;
      // The database path itself becomes a directory, so something exists there but can't be read
      // as a file.
      case File::Directory: std::filesystem::create_directories(device.DatabasePath()); break;
    }
    if (c.file != File::None && c.file != File::Directory) device.WriteDatabaseFile(fileText);

    // The call below takes a string_view, so the text needs a named owner that outlives it.
    const std::string builtIn = TinyDatabase(22);
    const auto result =
        device.manager->LoadJsonFile(c.builtIn ? std::optional<std::string_view>(builtIn) : std::nullopt, c.ignoreFile);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(device.manager->isLoaded(), c.version != 0);
    // Read even in the rows that adopt nothing: the manager has a root with version 0 before any
    // load.
    EXPECT_EQ(device.manager->GetVarevedodoData()->version, c.version);
    EXPECT_EQ(device.manager->isLoadedFromPersistent(), c.fromFile);
    EXPECT_EQ(device.databaseChanges, c.version != 0 ? 1 : 0);
    EXPECT_EQ(device.ScenesLines(), c.scenesLog);
    const auto errors = device.ConsoleLines(Engine::LogLevel::Error);
    if (c.consoleError) {
      // An ASSERT, because the next line indexes errors[0] and would read past the end of an empty
      // list.
      ASSERT_EQ(errors.size(), 1u) << "one clear line";
      // rfind with position 0 can only match at the start, so this tests for a prefix and leaves
      // the rest of the message free.
      EXPECT_EQ(errors[0].rfind(c.consoleError, 0), 0u) << errors[0];
    } else {
      // The streamed errors[0] is evaluated only when the expectation fails, which means the list
      // has an element.
      EXPECT_TRUE(errors.empty()) << errors[0];
    }
    if (c.file != File::None && c.file != File::Directory)
      EXPECT_EQ(device.ReadDatabaseFile(), fileText) << "the file is left as it was";
  }
}

TEST(DatabaseManagerLoad, ABadTextLeavesTheCurrentDatabaseAsItWas) {
  Device device;
  ASSERT_EQ(device.manager->LoadJsonFile(TinyDatabase(22), true), DatabaseLoadResult::Adopted);
  // Kept to compare identity afterwards: a failed load must not swap the root, not even for an
  // equal one.
  const auto before = device.manager->GetVarevedodoData();
  // The text ends inside an array, so ParseJSON returns null. The next line hands a null to
  // LoadFromParsedJSON, which must ignore it and raise no change.
  EXPECT_EQ(device.manager->ParseJSON("{\"scenes\": [1, 2"), nullptr);
  device.manager->LoadFromParsedJSON(nullptr);
  // Complete, valid JSON, but an array at the top where the database object is expected. It must
  // be refused like broken text.
  EXPECT_EQ(device.manager->LoadJsonFile("[1, 2]", true), DatabaseLoadResult::ParseFailed);
  EXPECT_EQ(device.manager->GetVarevedodoData(), before);
  EXPECT_EQ(device.databaseChanges, 1);
}

TEST(DatabaseManagerLoad, AsyncLoadReadsOnAWorkerAndYieldsToANewerDatabase) {
  Device device;
  device.WriteDatabaseFile(TinyDatabase(11));
  std::vector<DatabaseLoadResult> results;
  // The callback writes to results by reference, so the vector has to outlive the last pending
  // load. It is cleared between the three parts to count each completion on its own.
  device.manager->LoadJsonFileAsync(std::nullopt, false, [&](DatabaseLoadResult r) { results.push_back(r); });
  EXPECT_TRUE(results.empty()) << "never inside the call";
  ASSERT_TRUE(device.Pump([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<DatabaseLoadResult>{DatabaseLoadResult::Adopted});
  EXPECT_EQ(device.manager->GetVarevedodoData()->version, 11);

  // A reset between the request and the reply wins: the file is not adopted over it.
  results.clear();
  device.manager->LoadJsonFileAsync(std::nullopt, false, [&](DatabaseLoadResult r) { results.push_back(r); });
  // Runs before any frame is pumped, so the worker's reply always meets a database newer than its
  // request. The outcome doesn't depend on how fast the file is read.
  device.manager->ResetToEmptyDatabase();
  ASSERT_TRUE(device.Pump([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<DatabaseLoadResult>{DatabaseLoadResult::Superseded});
  EXPECT_EQ(device.manager->GetVarevedodoData()->timestamp, "0001-01-01T00-00-00Z") << "still the reset database";

  // A manager destroyed first still gets its completion once.
  results.clear();
  device.manager->LoadJsonFileAsync(std::nullopt, false, [&](DatabaseLoadResult r) { results.push_back(r); });
  device.manager.reset();
  // Settle rather than Pump: waiting for all queued work, instead of stopping at the first result,
  // would also reveal a second completion.
  device.Settle();
  EXPECT_EQ(results, std::vector<DatabaseLoadResult>{DatabaseLoadResult::Cancelled});
}

// ---- start-up -----------------------------------------------------------------

TEST(DatabaseManagerStartup, PersonaLoginRuleAndSavedFileChooseTheDatabase) {
  enum class Persona { Guest, Traveller, Guide, Creator };
  enum class Expect { File, BuiltIn, Reset };
  struct Case {
    const char* name;
    bool requireLogin;
    Persona persona;
    bool file;
    bool builtIn;
    Expect expected;
  };
  const Case cases[] = {
      {"guide takes the saved file", false, Persona::Guide, true, true, Expect::File},
      {"creator takes the saved file", false, Persona::Creator, true, true, Expect::File},
      {"traveller takes the saved file", false, Persona::Traveller, true, true, Expect::File},
      {"guest ignores the saved file", false, Persona::Guest, true, true, Expect::BuiltIn},
      {"no saved file: built-in", false, Persona::Guide, false, true, Expect::BuiltIn},
      {"no built-in: guide still gets the file", false, Persona::Guide, true, false, Expect::File},
      {"no built-in, guest: reset", false, Persona::Guest, true, false, Expect::Reset},
      {"login: built-in dropped, file taken", true, Persona::Guide, true, true, Expect::File},
      {"login: no file, reset not built-in", true, Persona::Guide, false, true, Expect::Reset},
      {"login: a guest never reads the file", true, Persona::Guest, true, true, Expect::Reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    device.settings->requireLogin = c.requireLogin;
    // The persona has to be set before LoadAtStartup, which picks the source according to it.
    switch (c.persona) {
      case Persona::Guest: UserManager::SetCurrentPersona(std::make_shared<Guest>()); break;
      case Persona::Traveller: UserManager::SetCurrentPersona(std::make_shared<Traveller>()); break;
      case Persona::Guide: UserManager::SetCurrentPersona(std::make_shared<Guide>()); break;
      case Persona::Creator: UserManager::SetCurrentPersona(std::make_shared<Creator>()); break;
    }
    if (c.file) device.WriteDatabaseFile(TinyDatabase(11));
    device.manager->LoadAtStartup(c.builtIn ? std::optional<std::string>(TinyDatabase(22)) : std::nullopt);

    const int version = device.manager->GetVarevedodoData()->version;
    switch (c.expected) {
      case Expect::File: EXPECT_EQ(version, 11); break;
      case Expect::BuiltIn: EXPECT_EQ(version, 22); break;
      // Version 0 alone would also fit a manager that loaded nothing. The reset timestamp here and
      // isLoaded below tell the two apart.
      case Expect::Reset:
        EXPECT_EQ(version, 0);
        EXPECT_EQ(device.manager->GetVarevedodoData()->timestamp, "0001-01-01T00-00-00Z");
        break;
    }
    EXPECT_TRUE(device.manager->isLoaded());
    EXPECT_EQ(device.databaseChanges, 1);
    const auto lines = device.ScenesLines();
    const bool reportedMissingAsset =
        std::find(lines.begin(), lines.end(), "Error: No default database asset reference specified!") != lines.end();
    // A missing built-in text is reported even when the saved file is then loaded, as in the
    // guide's row without one. With login required the built-in text is dropped on purpose, so no
    // error is expected.
    EXPECT_EQ(reportedMissingAsset, !c.builtIn && !c.requireLogin);
  }
}

TEST(DatabaseManagerStartup, AMalformedSavedFileResetsAndStaysOnDisk) {
  Device device;
  UserManager::SetCurrentPersona(std::make_shared<Guide>());
  // Thirty characters end inside the first scene's member name, so the text can't be parsed.
  const std::string broken = TinyDatabase(11).substr(0, 30);
  device.WriteDatabaseFile(broken);
  device.manager->LoadAtStartup(TinyDatabase(22));
  EXPECT_EQ(device.manager->GetVarevedodoData()->version, 0) << "nothing loaded: reset, not the built-in text";
  // The one station is the one a reset creates; the broken file has none to offer.
  EXPECT_EQ(device.manager->stations().size(), 1u);
  EXPECT_EQ(device.ReadDatabaseFile(), broken);
}

// At sign-in the saved file is read again and kept only if its login equals the signed-in address
// exactly, case included. Otherwise, or without a file, the manager resets. Unlike at start-up, a
// guest's own file is taken as well.
TEST(DatabaseManagerStartup, EachSignInReloadsTheFileAndResetsAnotherLoginsDatabase) {
  struct Case {
    const char* name;
    bool guest;
    const char* fileLogin;  // nullptr: no saved file
    const char* signedIn;
    bool expectFile;  // else a reset
  };
  const Case cases[] = {
      {"own saved database", false, "ann@x.de", "ann@x.de", true},
      {"someone else's database", false, "ann@x.de", "bob@x.de", false},
      {"login differs only in case", false, "Ann@x.de", "ann@x.de", false},
      {"no saved database", false, nullptr, "ann@x.de", false},
      {"guest, own saved database", true, "ann@x.de", "ann@x.de", true},
      {"guest, no saved database", true, nullptr, "ann@x.de", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    device.settings->requireLogin = true;
    UserManager::SetCurrentPersona(c.guest ? std::shared_ptr<Persona>(std::make_shared<Guest>())
                                           : std::make_shared<Guide>());
    device.manager->LoadAtStartup(TinyDatabase(22));
    ASSERT_EQ(device.manager->GetVarevedodoData()->version, 0) << "no file yet: reset";
    // Written only after LoadAtStartup, so the file's content can reach the manager through the
    // sign-in alone.
    if (c.fileLogin) device.WriteDatabaseFile(TinyDatabase(11, c.fileLogin));
    // Start-up has already raised a change for its reset, so the sign-in is measured against this
    // count and not against zero.
    const int changesBefore = device.databaseChanges;

    device.login.SignIn(c.signedIn);
    EXPECT_EQ(device.databaseChanges, changesBefore) << "the file is read on a worker";
    ASSERT_TRUE(device.Pump([&] { return device.databaseChanges > changesBefore; }));
    // Pump returns at the first change. Settling afterwards lets a late reply arrive, so the
    // checks see the final database and not a passing one.
    device.Settle();
    EXPECT_EQ(device.manager->GetVarevedodoData()->timestamp,
              c.expectFile ? "2024-03-05T14-07-09Z" : "0001-01-01T00-00-00Z");
    EXPECT_EQ(device.manager->isLoadedFromPersistent(), c.expectFile);
  }
}

// ---- reset --------------------------------------------------------------------

TEST(DatabaseManagerReset, OneStationWithOneSceneAtTheMapStartMadeCurrent) {
  Device device;
  int stationsCreated = 0;
  int scenesCreated = 0;
  // Subscribed before the load, so the counters cover the load and the reset together. Ending at
  // one each means that loading existing records doesn't count as creating them.
  auto t1 = device.manager->OnStationCreated.Subscribe([&] { ++stationsCreated; });
  auto t2 = device.manager->OnSceneCreated.Subscribe([&] { ++scenesCreated; });
  ASSERT_EQ(device.manager->LoadJsonFile(Testing::ReadFixture("small.json"), true), DatabaseLoadResult::Adopted);
  const auto root = device.manager->GetVarevedodoData();
  const std::size_t termsBefore = device.terms.TermKeys().size();

  device.manager->ResetToEmptyDatabase();

  DatabaseManager& m = *device.manager;
  EXPECT_EQ(m.GetVarevedodoData(), root) << "emptied in place";
  ASSERT_EQ(m.stations().size(), 1u);
  ASSERT_EQ(m.scenes().size(), 1u);
  const auto& station = m.stations()[0];
  EXPECT_EQ(station->stationID, "001");
  EXPECT_EQ(station->stationIDInt, 1);
  // The setting \"48.137154\" goes through a float before it is widened. Comparing with the plain
  // double literal would fail, since a float holds only about seven significant digits.
  EXPECT_EQ(station->latitude, static_cast<double>(48.137154f)) << "read as a single-precision number";
  EXPECT_EQ(station->longitude, static_cast<double>(11.576124f));
  EXPECT_EQ(station->scenes, m.scenes());
  EXPECT_EQ(m.scenes()[0]->sceneID, "001");
  EXPECT_TRUE(m.scenes()[0]->active);
  EXPECT_EQ(m.scenes()[0]->latitude, station->latitude);
  ASSERT_EQ(m.tours().size(), 1u);
  EXPECT_EQ(m.tours()[0]->stations, m.stations());
  EXPECT_EQ(device.content.currentStation, station);
  EXPECT_EQ(device.content.currentScene, m.scenes()[0]);
  EXPECT_EQ(m.GetVarevedodoData()->timestamp, "0001-01-01T00-00-00Z");
  EXPECT_TRUE(m.isLoaded());
  EXPECT_FALSE(m.isLoadedFromPersistent());
  // One change for the load of the fixture and one for the reset.
  EXPECT_EQ(device.databaseChanges, 2);
  EXPECT_EQ(stationsCreated, 1);
  EXPECT_EQ(scenesCreated, 1);
  EXPECT_EQ(device.terms.TermKeys().size(), termsBefore) << "no terms for the empty database";
  EXPECT_FALSE(device.editor.termDataChanged);
}

TEST(DatabaseManagerReset, TimestampIsTheEarliestLocalMomentAndAnySaveIsNewer) {
  struct Case {
    int utcOffsetMinutes;
    const char* timestamp;
  };
  // Local midnight on 1 January of year 1 is 05:00 UTC at offset -300. At +120 it would fall at
  // 22:00 UTC on the day before, which is earlier than the first date, so the result stays at
  // 00:00.
  const Case cases[] = {{0, "0001-01-01T00-00-00Z"}, {120, "0001-01-01T00-00-00Z"}, {-300, "0001-01-01T05-00-00Z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utcOffsetMinutes);
    Device device;
    device.world.GetClock().SetUtcOffsetMinutes(c.utcOffsetMinutes);
    device.manager->ResetToEmptyDatabase();
    EXPECT_EQ(device.manager->GetVarevedodoData()->timestamp, c.timestamp);
    // Stands for a database saved right now. It must compare as newer than the reset one at each
    // offset, or a fresh save would lose against an empty database.
    DataRoot saved;
    saved.timestamp = device.manager->NowUTCFormatted();
    EXPECT_EQ(device.manager->GetDatabaseVersionComparedToCurrent(&saved), DatabaseVersion::Newer);
  }
}

TEST(DatabaseManagerReset, AnUnreadableMapStartPlacesTheStationAtZero) {
  // The whole text must be a finite number with a decimal point. \"48,137\" must not pass as 48,
  // and \"inf\" is refused although number parsers often accept it.
  for (const char* text : {"48,137", "", "north", "inf"}) {
    SCOPED_TRACE(text);
    Device device;
    device.settings->mapStartingLat = text;
    device.settings->mapStartingLon = " +11.5 ";
    device.manager->ResetToEmptyDatabase();
    EXPECT_EQ(device.manager->stations()[0]->latitude, 0.0);
    EXPECT_EQ(device.manager->stations()[0]->longitude, 11.5) << "blanks and a plus sign are fine";
    // One warning for the latitude and none for the longitude, so a bad value doesn't drag the
    // good one down with it.
    EXPECT_EQ(device.ConsoleLines(Engine::LogLevel::Warning).size(), 1u);
  }
}

// ---- ids ----------------------------------------------------------------------

TEST(DatabaseManagerIds, NextStationIdFollowsTheHighestNumber) {
  struct Case {
    std::vector<std::int32_t> existing;
    const char* expected;
  };
  // The highest number counts, not the last: {7, 2} gives 008. Ids are padded to three digits and
  // simply grow beyond that, so 999 is followed by 1000.
  const Case cases[] = {{{}, "001"}, {{1, 2, 7}, "008"}, {{7, 2}, "008"}, {{11}, "012"}, {{999}, "1000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Device device;
    for (std::int32_t n : c.existing) {
      auto s = std::make_shared<StationRecord>();
      s->stationIDInt = n;
      s->stationID = "x";  // the text is not what counts
      // Pushed straight into the manager's list, past CreateStation. The next id must therefore
      // come from the records themselves.
      device.manager->stations().push_back(s);
    }
    const auto created = device.manager->CreateStation();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->stationID, c.expected);
    EXPECT_EQ(created->stationIDInt, std::stoi(c.expected));
    EXPECT_EQ(device.manager->stations().back(), created);
  }

  Device device;
  for (const char* expected : {"001", "002"}) EXPECT_EQ(device.manager->CreateStation()->stationID, expected);
  // Changes a number between two creations. The next id is 9 and not 3, so a counter remembered
  // from the earlier calls would fail.
  device.manager->stations()[1]->stationIDInt = 8;
  EXPECT_EQ(device.manager->CreateStation()->stationID, "009");

  auto last = std::make_shared<StationRecord>();
  // One more than this value would overflow a 32-bit integer. CreateStation must return null and
  // log an error, so callers have to be ready for null.
  last->stationIDInt = std::numeric_limits<std::int32_t>::max();
  device.manager->stations().push_back(last);
  EXPECT_EQ(device.manager->CreateStation(), nullptr) << "no id is left; nothing wraps around";
  EXPECT_EQ(device.ConsoleLines(Engine::LogLevel::Error).size(), 1u);
}

TEST(DatabaseManagerIds, NextSceneIdSkipsTextsThatAreNoNumber) {
  struct Case {
    std::vector<const char*> existing;
    const char* expected;
  };
  // Scenes have no separate number field, so the text of the id is read. \"abc\" and \"x9\" are
  // passed over, \"000\" counts as zero and leads to 001, and \"0012\" gives 12 and so 013.
  const Case cases[] = {
      {{}, "001"},        {{"001", "002", "abc", "000"}, "003"}, {{"000"}, "001"}, {{"0012", " 7", "x9"}, "013"},
      {{"1500"}, "1501"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Device device;
    for (const char* id : c.existing) {
      auto s = std::make_shared<SceneRecord>();
      s->sceneID = id;
      device.manager->scenes().push_back(s);
    }
    const auto created = device.manager->CreateScene(std::nullopt, false);
    EXPECT_EQ(created->sceneID, c.expected);
    EXPECT_TRUE(created->active);
    EXPECT_FLOAT_EQ(created->showSceneDistance, 0.75f) << "the configured default";
    EXPECT_EQ(device.manager->scenes().back(), created);
    for (const auto& station : device.manager->stations()) EXPECT_TRUE(station->scenes.empty()) << "in no station yet";
  }
}

// ---- terms of new and removed records -------------------------------------------

TEST(DatabaseManagerTerms, NewRecordsGetTermKeysWithTheLoginPrefix) {
  for (const char* email : {"", "ann@x.de"}) {
    SCOPED_TRACE(email);
    Device device;
    // Set directly instead of through SignIn, so no login event is raised and no reload gets in
    // the way.
    device.login.email = email;
    const std::string prefix = *email ? std::string(email) + "-" : "";
    EXPECT_EQ(device.manager->LoginTermPrefix(), prefix);
    // These take the ids 001 to 003 without terms, so the next scene is 004 and its keys show that
    // the number comes from the id.
    for (int i = 0; i < 3; ++i) device.manager->CreateScene(std::nullopt, false);
    EXPECT_FALSE(device.editor.termDataChanged) << "no terms asked for";

    const auto scene = device.manager->CreateScene(GeoLocation(1.5, 2.5), true);
    EXPECT_EQ(scene->sceneID, "004");
    EXPECT_EQ(scene->titleTerm, prefix + "scene004.title");
    EXPECT_EQ(scene->descriptionTerm, prefix + "scene004.description");
    EXPECT_EQ(scene->locationTerm, prefix + "scene004.location");
    EXPECT_EQ(scene->latitude, 1.5);
    EXPECT_EQ(scene->longitude, 2.5);
    const auto keys = device.terms.TermKeys();
    // A key on the record is not enough: each of the three must also exist in the term source, or
    // the scene would point at terms nobody can fill in.
    for (const NullableText* key : {&scene->titleTerm, &scene->descriptionTerm, &scene->locationTerm})
      EXPECT_NE(std::find(keys.begin(), keys.end(), *key), keys.end()) << *key;
    EXPECT_TRUE(device.editor.termDataChanged);

    // Stations differ from scenes: the title term is added to the source, but the record's
    // titleTerm stays empty. Code that needs the key before a title is entered must build it from
    // prefix and id.
    const auto station = device.manager->CreateStation(std::nullopt, true);
    EXPECT_TRUE(station->titleTerm.empty()) << "the editor stores the key when a title is entered";
    const auto after = device.terms.TermKeys();
    EXPECT_NE(std::find(after.begin(), after.end(), prefix + "station001.title"), after.end());
  }
}

TEST(DatabaseManagerTerms, AStationTitleThatHasTextAlreadyIsLeftAlone) {
  Device device;
  std::string error;
  ASSERT_TRUE(device.terms.ImportCsv("Key,Type,Desc,English [en]\r\nstation001.title,Text,,Old Town\r\n",
                                     Platform::Localization::TermMergeMode::Merge, error))
      << error;
  // The imported text has to be live before CreateStation runs, because the manager decides by it
  // whether station001.title still needs a term.
  Platform::Localization::LocalizationManager::Of(device.world).UpdateSources();
  device.manager->CreateStation(std::nullopt, true);
  EXPECT_FALSE(device.editor.termDataChanged);
  EXPECT_EQ(Platform::Localization::LocalizationManager::Of(device.world).GetTranslationOrEmpty("station001.title"),
            "Old Town");
}

TEST(DatabaseManagerTerms, RemovingARecordRemovesOnlyTermsStartingWithTheLoginPrefix) {
  Device device;
  device.login.email = "ann@x.de";
  auto station = device.manager->CreateStation(std::nullopt, true);
  // CreateStation leaves titleTerm empty, so the key is stored by hand here. Without it the
  // station would hold no reference to its own term.
  station->titleTerm = "ann@x.de-station001.title";
  station->noARTextTerm = "joann@x.de-station001.noARText";  // contains the prefix, is not this login's
  auto scene = device.manager->CreateScene(std::nullopt, true);
  // Really added to the source, so that its survival at the end means something.
  device.terms.AddTerm("joann@x.de-station001.noARText");
  device.manager->AddSceneToStation(scene, station);
  // Creating the records has set the flag. It is cleared so that the later check shows the removal
  // setting it again.
  device.editor.termDataChanged = false;
  int stationsRemoved = 0;
  int scenesRemoved = 0;
  auto t1 = device.manager->OnStationRemoved.Subscribe([&] { ++stationsRemoved; });
  auto t2 = device.manager->OnSceneRemoved.Subscribe([&] { ++scenesRemoved; });

  // The list's own element: the manager must not lose it while erasing it.
  device.manager->RemoveStation(device.manager->stations()[0]);
  EXPECT_TRUE(device.manager->stations().empty());
  EXPECT_EQ(device.manager->scenes().size(), 1u) << "the station's scenes stay";
  EXPECT_EQ(stationsRemoved, 1);
  EXPECT_TRUE(device.editor.termDataChanged);

  device.manager->RemoveScene(device.manager->scenes()[0]);
  EXPECT_TRUE(device.manager->scenes().empty());
  EXPECT_EQ(scenesRemoved, 1);

  auto keys = device.terms.TermKeys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, std::vector<std::string>{"joann@x.de-station001.noARText"});
}

// ---- moving scenes ------------------------------------------------------------

TEST(DatabaseManagerEdit, MovingASceneTakesItOutOfEveryOtherStation) {
  Device device;
  DatabaseManager& m = *device.manager;
  auto first = m.CreateStation(std::nullopt, false);
  for (int i = 0; i < 3; ++i) m.AddSceneToStation(m.CreateScene(std::nullopt, false), first);
  m.CreateStation(std::nullopt, false);
  m.CreateStation(std::nullopt, false);
  auto fourth = m.CreateStation(std::nullopt, false);
  ASSERT_EQ(fourth->stationID, "004");
  ASSERT_EQ(SceneIds(first->scenes), (std::vector<std::string>{"001", "002", "003"}));

  // The scene is passed as an element of the list it leaves.
  m.AddSceneToStation(first->scenes[1], fourth);
  EXPECT_EQ(SceneIds(first->scenes), (std::vector<std::string>{"001", "003"}));
  EXPECT_EQ(SceneIds(fourth->scenes), (std::vector<std::string>{"002"}));
  EXPECT_EQ(fourth->scenes[0], m.scenes()[1]);

  // scenes()[2] is 003, which the first station already holds. Adding it again must neither repeat
  // it nor drop it.
  m.AddSceneToStation(m.scenes()[2], first);
  EXPECT_EQ(SceneIds(first->scenes), (std::vector<std::string>{"001", "003"})) << "kept in place";
  ASSERT_EQ(m.tours().size(), 1u);
  // No load or reset has run here, so the single tour must have followed the stations as they were
  // created.
  EXPECT_EQ(m.tours()[0]->stations, m.stations());

  // Never added to stations(). The refusal has to come before the scene leaves its old station, or
  // scene 001 would end up in none.
  auto stranger = std::make_shared<StationRecord>();
  stranger->stationID = "077";
  m.AddSceneToStation(m.scenes()[0], stranger);
  EXPECT_EQ(SceneIds(first->scenes), (std::vector<std::string>{"001", "003"}))
      << "a station outside the database is refused, the scene stays";
  EXPECT_EQ(device.ConsoleLines(Engine::LogLevel::Warning).size(), 1u);
  EXPECT_EQ(device.databaseChanges, 0) << "edits are not whole-database changes";
}

}  // namespace
}  // namespace Mirvel::Data
