#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/World.h"
#include "platform/storage/JsonPreferencesStore.h"

namespace Mirvel::Platform::Storage {
namespace {

using Engine::PreferenceMap;

std::filesystem::path Fixture(const char* name) { return std::filesystem::path(MIRVEL_FIXTURES_DIR) / name; }

TEST(JsonPreferencesStore, FixtureRoundTripsByteForByte) {
  auto text = ReadWholeFile(Fixture("PlayerPrefs.json"));
  ASSERT_TRUE(text);
  PreferenceMap values;
  std::string error;
  ASSERT_TRUE(JsonPreferencesStore::Parse(*text, values, error)) << error;
  EXPECT_EQ(std::get<int>(values.at("firstStart")), 1);
  EXPECT_EQ(std::get<float>(values.at("volume")), 0.1f);
  EXPECT_EQ(std::get<float>(values.at("whole")), 2.0f) << "2.0 stays a float, not an integer";
  EXPECT_EQ(std::get<std::string>(values.at("LoginUsername")), "guide@example.org");
  EXPECT_EQ(JsonPreferencesStore::Serialize(values), *text);
}

TEST(JsonPreferencesStore, RejectsWhatIsNotAFlatObjectOfNumbersAndTexts) {
  const char* bad[] = {"", "[1,2]", "{\"a\": true}", "{\"a\": {\"b\": 1}}", "{\"a\": 99999999999}", "{\"a\": 1"};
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
    Engine::WorldOptions o;
    o.dataFolder = folder;
    o.preferencesStore = std::make_unique<JsonPreferencesStore>(folder);
    Engine::World world(std::move(o));
    world.Prefs().SetInt("showStartOnboarding", 0);
    world.Prefs().SetString("name", "Zoë \"quoted\"");
    world.Prefs().Save();
  }
  {
    Engine::WorldOptions o;
    o.dataFolder = folder;
    o.preferencesStore = std::make_unique<JsonPreferencesStore>(folder);
    Engine::World world(std::move(o));
    EXPECT_EQ(world.Prefs().GetInt("showStartOnboarding", 1), 0);
    EXPECT_EQ(world.Prefs().GetString("name"), "Zoë \"quoted\"");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "PlayerPrefs.json.tmp"));
  std::filesystem::remove_all(folder);
}

TEST(JsonPreferencesStore, UnreadableFileIsKeptAsideNotLost) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-prefs-bad-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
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

TEST(AtomicFile, FailedWriteLeavesThePreviousFile) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-atomic-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto target = folder / "data.json";
  ASSERT_EQ(WriteAtomically(target, "old"), "");
  // A directory where the temporary file must go makes the write fail.
  std::filesystem::create_directories(folder / "data.json.tmp");
  EXPECT_NE(WriteAtomically(target, "new"), "");
  EXPECT_EQ(*ReadWholeFile(target), "old");
  std::filesystem::remove_all(folder);
}

// The whole file comes back byte for byte, whatever its size (NULs and all),
// an empty file is an empty text, and what is no readable file is nothing.
TEST(ReadWholeFile, GivesEveryByteOrNothing) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-read-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::string big(200 * 1024 + 7, '\0');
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
