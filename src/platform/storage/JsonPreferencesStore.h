// Player preferences kept as one JSON file in the data folder
// ("PlayerPrefs.json"), written atomically on a background thread.
//
// The file is one object with its keys in sorted order; integers are JSON
// integers, floats are JSON numbers always written with a fraction or exponent
// (1.0, 0.5), strings are JSON strings:
//   {
//     "firstStart": 1,
//     "volume": 0.5,
//     "LoginUsername": "a@b.c"
//   }
// A value out of its type's range counts as not stored (with a log line).
// A file that cannot be parsed is kept aside as "PlayerPrefs.json.corrupt"
// (so nothing is lost) and the app starts with empty preferences.
//
// Thread rules: Load and Save are called on the main thread; writing happens
// on the store's own thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/PlayerPreferences.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Storage {

class JsonPreferencesStore : public Engine::PreferencesStore {
 public:
  static constexpr const char* kFileName = "PlayerPrefs.json";

  explicit JsonPreferencesStore(std::filesystem::path dataFolder);

  Engine::PreferenceMap Load() override;
  void Save(const Engine::PreferenceMap& values) override;
  void Flush() override;

  const std::filesystem::path& FilePath() const { return path_; }

  // The file's text for these values, and back. Parse fails on anything that
  // is not an object of numbers and strings; the error names the problem. A
  // number out of the range of its type (an integer beyond 32 bits, a float
  // beyond a float's range) counts as not stored: it is left out of `out`,
  // and `notStored` gets a line naming its key. Parse(Serialize(v)) gives v
  // for every map PlayerPreferences can hold (finite floats).
  static std::string Serialize(const Engine::PreferenceMap& values);
  static bool Parse(const std::string& text, Engine::PreferenceMap& out, std::string& error,
                    std::vector<std::string>* notStored = nullptr);

 private:
  std::filesystem::path path_;
  AtomicFileWriter writer_;
};

}  // namespace Mirvel::Platform::Storage
