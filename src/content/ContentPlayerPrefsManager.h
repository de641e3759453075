// ContentPlayerPrefsManager: stores numbers and texts that content chooses
// to keep (visit counts, choices) in the player preferences, and reports
// them through events. Content keys live under their own prefix
// ("content.") so that content can neither read nor overwrite the app's own
// keys, and DeleteAllPref removes content values only: the visitor's
// progress, permissions and settings stay. A key that is empty or longer
// than kMaxKeyLength is refused (nothing stored, nothing raised).
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"

namespace Mirvel::Content {

class ContentPlayerPrefsManager : public Engine::Component {
 public:
  static constexpr const char* kKeyPrefix = "content.";
  static constexpr std::size_t kMaxKeyLength = 128;

  ContentPlayerPrefsManager() = default;
  ContentPlayerPrefsManager(const ContentPlayerPrefsManager& other) : Engine::Component(other) {}

  InteractivePrefabIntEvent onIntPrefFound;
  InteractivePrefabIntEvent onIntPrefCreated;
  InteractivePrefabFloatEvent onFloatPrefFound;
  InteractivePrefabFloatEvent onFloatPrefCreated;
  InteractivePrefabStringEvent onStringPrefFound;
  InteractivePrefabStringEvent onStringPrefCreated;

  void GetInt(const std::string& key);
  void GetFloat(const std::string& key);
  void GetString(const std::string& key);
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  void IncreaseIntPrefByOne(const std::string& key) { StepInt(key, 1); }
  void DecreaseIntPrefByOne(const std::string& key) { StepInt(key, -1); }
  void IncreaseFlaotPrefByOne(const std::string& key) { StepFloat(key, 1.0f); }
  void DecreaseFloatPrefByOne(const std::string& key) { StepFloat(key, -1.0f); }
  void DeletePref(const std::string& key);
  void DeleteAllPref();

  // The stored key of a content key; empty when the key is refused.
  static std::string StoredKey(const std::string& key);

 private:
  void StepInt(const std::string& key, int by);
  void StepFloat(const std::string& key, float by);
};

}  // namespace Mirvel::Content
