/*
 * Exercises the JSON store for player preferences and the file helpers that read whole files and
 * replace them atomically. Some tests pass text straight to Parse and Serialize, while others
 * build an Engine::World over a store in a folder and look at the loaded values, the log and the
 * files left behind. The AtomicFile tests check that a target holds one complete content or
 * another, also under injected faults and with two processes writing. Tests that write to disk use
 * folders with the process id in their names, so concurrent runs stay apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <set>

#include "engine/World.h"
#include "platform/storage/JsonPreferencesStore.h"

namespace Mirvel::Platform::Storage {
namespace {

using Engine::PreferenceMap;

std::filesystem::path Fixture(const char* name) { return std::filesystem::path(MIRVEL_FIXTURES_DIR) / name; }

// Looks at the folder itself, not at subfolders. The comparison adds 1 or 0, so only entries whose
// last extension is exactly ".tmp" count.
int TemporaryFilesIn(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.path().extension() == ".tmp";
  return count;
}

// A folder of its own per test, removed with it.
struct Folder {
  explicit Folder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / ("mirvel-" + name + "-" + std::to_string(::getpid()))) {
    // A process id can come round again, so leftovers of an earlier run that ended before its
    // destructor are cleared first.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Values beyond the range of the type they would fill count as not stored:
// left out, with a line naming the key, while the rest of the file is kept.
TEST(JsonPreferencesStore, AValueOutOfItsTypesRangeCountsAsNotStored) {
  struct Case {
    const char* text;
    const char* key;
  };
  // The integers include the nearest misses on both sides of a 32-bit int: 2147483648 is one above
  // the largest and -2147483649 one below the smallest. 1e39 and -3.5e38 lie beyond the float
  // limits of about 3.4e38 either way.
  const Case cases[] = {
      {"{\"a\": 18446744073709551615}", "a"},  // read as -1 before
      {"{\"a\": 2147483648}", "a"},
      {"{\"a\": -2147483649}", "a"},
      {"{\"a\": 99999999999}", "a"},
      {"{\"a\": 1e39}", "a"},  // read as infinity, then stored as 0, before
      {"{\"a\": -3.5e38}", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PreferenceMap values;
    std::string error;
    std::vector<std::string> notStored;
    ASSERT_TRUE(JsonPreferencesStore::Parse(c.text, values, error, &notStored)) << error;
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(notStored.size(), 1u);
    // The key is searched for with its quotes, since a bare letter a would also match inside words
    // such as "range".
    EXPECT_NE(notStored[0].find(std::string("\"") + c.key + "\""), std::string::npos) << notStored[0];
    EXPECT_NE(notStored[0].find("out of the range"), std::string::npos) << notStored[0];
  }
}

TEST(JsonPreferencesStore, AFileNestedTooDeeplyIsRefusedWithTheReason) {
  PreferenceMap values;
  std::string error;
  // The brackets balance, so the text is well-formed JSON and the refusal has to come from the
  // depth, not from a syntax error.
  const std::string deep = R"({"a":)" + std::string(60000, '[') + std::string(60000, ']') + "}";
  EXPECT_FALSE(JsonPreferencesStore::Parse(deep, values, error));
  EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
}

TEST(JsonPreferencesStore, TheEdgesOfEachTypeReadBackExactly) {
  PreferenceMap values;
  values["intMin"] = std::numeric_limits<int>::min();
  values["intMax"] = std::numeric_limits<int>::max();
  values["floatMax"] = std::numeric_limits<float>::max();
  values["floatLowest"] = std::numeric_limits<float>::lowest();
  // The smallest positive float is lost if the writer prints too few digits or the reader flushes
  // tiny values to zero.
  values["denormal"] = std::numeric_limits<float>::denorm_min();
  values["negativeZero"] = -0.0f;
  PreferenceMap again;
  std::string error;
  std::vector<std::string> notStored;
  ASSERT_TRUE(JsonPreferencesStore::Parse(JsonPreferencesStore::Serialize(values), again, error, &notStored)) << error;
  EXPECT_TRUE(notStored.empty());
  EXPECT_EQ(again, values);
  // -0.0f equals 0.0f, so the map comparison above would pass even if the sign were lost; only the
  // sign bit tells them apart.
  EXPECT_TRUE(std::signbit(std::get<float>(again.at("negativeZero"))));
}

TEST(JsonPreferencesStore, AFileWithValuesOutOfRangeLoadsTheRestAndSaysWhatWasLeftOut) {
  Folder folder("prefs-range");
  std::filesystem::copy_file(Fixture("ranges/PlayerPrefsOutOfRange.json"), folder.path / "PlayerPrefs.json");
  Engine::WorldOptions o;
  o.dataFolder = folder.path;
  // The store is held by a unique_ptr, which cannot be copied, so the options have to be moved
  // into the world below.
  o.preferencesStore = std::make_unique<JsonPreferencesStore>(folder.path);
  Engine::World world(std::move(o));
  EXPECT_FALSE(world.Prefs().HasKey("big"));
  EXPECT_FALSE(world.Prefs().HasKey("huge"));
  EXPECT_FALSE(world.Prefs().HasKey("negative"));
  EXPECT_EQ(world.Prefs().GetInt("kept"), 7);
  EXPECT_EQ(world.Prefs().GetFloat("volume"), 0.5f);
  // One warning for each of the three keys left out, so a valid value that drew a warning would
  // show here too.
  EXPECT_EQ(world.GetLog().Count(Engine::LogLevel::Warning), 3u);
  EXPECT_TRUE(world.GetLog().Contains("\"huge\" is out of the range of a 32-bit float; it counts as not stored"));
  EXPECT_FALSE(std::filesystem::exists(folder.path / "PlayerPrefs.json.corrupt")) << "the file itself is usable";
}

TEST(PlayerPreferences, AFloatThatIsNotFiniteIsRefusedAndTheKeyKeepsItsValue) {
  Engine::World world;
  world.Prefs().SetFloat("volume", 0.25f);
  // Each refused value is checked against the 0.25 set before, so a store that wrote 0 or cleared
  // the key instead would fail.
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    world.Prefs().SetFloat("volume", bad);
    EXPECT_EQ(world.Prefs().GetFloat("volume"), 0.25f);
  }
  world.Prefs().SetFloat("fresh", std::numeric_limits<float>::infinity());
  EXPECT_FALSE(world.Prefs().HasKey("fresh"));
  // Three refusals for "volume" and one for "fresh" make four errors, one for each refused call.
  EXPECT_EQ(world.GetLog().Count(Engine::LogLevel::Error), 4u);
}

TEST(JsonPreferencesStore, FixtureRoundTripsByteForByte) {
  auto text = ReadWholeFile(Fixture("PlayerPrefs.json"));
  ASSERT_TRUE(text);
  PreferenceMap values;
  std::string error;
  ASSERT_TRUE(JsonPreferencesStore::Parse(*text, values, error)) << error;
  EXPECT_EQ(std::get<int>(values.at("firstStart")), 1);
  EXPECT_EQ(std::get<float>(values.at("volume")), 0.1f);
  // std::get throws when the variant holds another type, so this line checks the stored type as
  // well as the number.
  EXPECT_EQ(std::get<float>(values.at("whole")), 2.0f) << "2.0 stays a float, not an integer";
  EXPECT_EQ(std::get<std::string>(values.at("LoginUsername")), "guide@example.org");
  // Equality of the bytes also pins down the order of the keys, the spacing and the way numbers
  // are printed, so a change to any of these in Serialize needs a new fixture.
  EXPECT_EQ(JsonPreferencesStore::Serialize(values), *text);
}

TEST(JsonPreferencesStore, RejectsWhatIsNotAFlatObjectOfNumbersAndTexts) {
  // In order: no text at all, an array at the top, a value that is neither number nor text, a
  // nested object, and an object that is never closed.
  const char* bad[] = {"", "[1,2]", "{\"a\": true}", "{\"a\": {\"b\": 1}}", "{\"a\": 1"};
  for (const char* text : bad) {
    PreferenceMap values;
    std::string error;
    EXPECT_FALSE(JsonPreferencesStore::Parse(text, values, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(JsonPreferencesStore, ValuesSurviveARestartOfTheDevice) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-prefs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  {
    // The first world lives in a block of its own and is gone before the second is built, so the
    // second can get the values only from the file.
    Engine::WorldOptions o;
    o.dataFolder = folder;
    o.preferencesStore = std::make_unique<JsonPreferencesStore>(folder);
    Engine::World world(std::move(o));
    world.Prefs().SetInt("showStartOnboarding", 0);
    // The quotes have to be escaped in JSON, and the ë takes two bytes in UTF-8; both must come
    // back unchanged.
    world.Prefs().SetString("name", "Zoë \"quoted\"");
    world.Prefs().Save();
  }
  {
    Engine::WorldOptions o;
    o.dataFolder = folder;
    o.preferencesStore = std::make_unique<JsonPreferencesStore>(folder);
    Engine::World world(std::move(o));
    // The fallback 1 differs from the stored 0, so a key missing after the restart cannot pass for
    // a stored one.
    EXPECT_EQ(world.Prefs().GetInt("showStartOnboarding", 1), 0);
    EXPECT_EQ(world.Prefs().GetString("name"), "Zoë \"quoted\"");
  }
  EXPECT_EQ(TemporaryFilesIn(folder), 0);
  std::filesystem::remove_all(folder);
}

TEST(JsonPreferencesStore, UnreadableFileIsKeptAsideNotLost) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-prefs-bad-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  // An ofstream does not create folders, so this one must exist first. The stream below is a
  // temporary that closes at the end of its statement, before the world reads the file.
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "PlayerPrefs.json") << "{ not json"; }
  Engine::WorldOptions o;
  o.dataFolder = folder;
  o.preferencesStore = std::make_unique<JsonPreferencesStore>(folder);
  Engine::World world(std::move(o));
  EXPECT_TRUE(world.Prefs().Values().empty());
  EXPECT_TRUE(std::filesystem::exists(folder / "PlayerPrefs.json.corrupt"));
  EXPECT_TRUE(world.GetLog().Contains("unusable"));
  std::filesystem::remove_all(folder);
}

TEST(AtomicFile, AFailedWriteLeavesThePreviousFileAndNoTemporaryFile) {
  using internal::WriteFault;
  Folder folder("atomic");
  const auto target = folder.path / "data.json";
  ASSERT_EQ(WriteAtomically(target, "old"), "");
  for (WriteFault fault : {WriteFault::CannotCreate, WriteFault::NoSpace}) {
    internal::SetWriteFaultForTesting(target, fault);
    const std::string error = WriteAtomically(target, "new content");
    // The fault is tied to the target and is lifted straight after the write, so it cannot reach a
    // later write to the same file.
    internal::SetWriteFaultForTesting(target, WriteFault::None);
    EXPECT_NE(error, "");
    EXPECT_EQ(*ReadWholeFile(target), "old");
    EXPECT_EQ(TemporaryFilesIn(folder.path), 0);
  }
  // A real failure: the folder cannot take the temporary file.
  EXPECT_NE(WriteAtomically(folder.path / "data.json" / "inside", "x"), "");
}

TEST(AtomicFile, TemporaryNamesAreNeverShared) {
  const std::filesystem::path target = "/data/PlayerPrefs.json";
  std::set<std::string> names;
  // A set drops duplicates, so its size reaches 1000 only if no two names are equal.
  for (int i = 0; i < 1000; ++i) names.insert(TemporaryPathBeside(target).string());
  EXPECT_EQ(names.size(), 1000u);
  const std::string one = *names.begin();
  // rfind with position 0 matches at the very start only. The name is the full target path, a dot,
  // the process id and a dash, so the temporary file lies in the target's own folder.
  EXPECT_EQ(one.rfind("/data/PlayerPrefs.json." + std::to_string(::getpid()) + "-", 0), 0u) << one;
  EXPECT_EQ(one.substr(one.size() - 4), ".tmp");
  EXPECT_EQ(TemporaryPathBeside(target, ".part").extension(), ".part");
}

// Two processes saving into one data folder never meet in a temporary file:
// every write lands whole, whichever comes last.
TEST(AtomicFile, WritersInTwoProcessesNeverMixTheirBytes) {
  Folder folder("atomic-processes");
  const auto target = folder.path / "shared.json";
  // The contents differ in letter and length, 65536 against 49152 bytes, so a mix shows in the
  // bytes and a long file only partly overwritten by the short one shows in its size.
  const std::string mine(64 * 1024, 'p');
  const std::string theirs(48 * 1024, 'c');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it neither returns into the test runner nor runs exit
  // handlers and buffer flushes inherited from the parent.
  if (child == 0) {
    bool ok = true;
    // The write stands left of &&, so it still runs after an earlier failure and the child
    // completes its 100 writes.
    for (int i = 0; i < 100; ++i) ok = WriteAtomically(target, theirs).empty() && ok;
    ::_exit(ok ? 0 : 1);
  }
  bool ok = true;
  for (int i = 0; i < 100; ++i) {
    ok = WriteAtomically(target, mine).empty() && ok;
    // The parent has just written the target itself, so the file must exist here, though the child
    // may have replaced the content since.
    const auto text = ReadWholeFile(target);
    ASSERT_TRUE(text);
    EXPECT_TRUE(*text == mine || *text == theirs) << "a mixed file of " << text->size() << " bytes";
  }
  int status = 0;
  // Waiting for the child comes before counting temporary files, because a child still at work may
  // rightly have one open.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(TemporaryFilesIn(folder.path), 0);
}

TEST(AtomicFile, AFolderCanBeSynced) {
  Folder folder("atomic-sync");
  EXPECT_TRUE(SyncFolder(folder.path));
  EXPECT_FALSE(SyncFolder(folder.path / "missing"));
}

// The whole file comes back byte for byte, whatever its size (NULs and all),
// an empty file is an empty text, and what is no readable file is nothing.
TEST(ReadWholeFile, GivesEveryByteOrNothing) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-read-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // 204807 bytes is no multiple of a power-of-two block, so a reader working in blocks has to
  // handle a short last one.
  std::string big(200 * 1024 + 7, '\0');
  // 251 is prime, so the pattern runs through the values 0 to 250 before it repeats, starting 0,
  // 131, 11. That period does not fit power-of-two blocks, so a swapped or repeated block would
  // show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  for (const std::string& bytes : {std::string(), std::string("x"), big}) {
    ASSERT_EQ(WriteAtomically(folder / "f", bytes), "");
    const auto read = ReadWholeFile(folder / "f");
    ASSERT_TRUE(read) << bytes.size();
    EXPECT_EQ(*read, bytes) << bytes.size();
  }
  EXPECT_FALSE(ReadWholeFile(folder / "missing"));
  EXPECT_FALSE(ReadWholeFile(folder)) << "a folder";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Mirvel::Platform::Storage
