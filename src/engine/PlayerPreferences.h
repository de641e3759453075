// Player preferences: a small typed key-value store (int, float, string)
// that survives app restarts. A key holds one value of one type; reading it
// as another type gives the default.
//
// Values live in memory; Save() hands a snapshot to the store behind it
// (PreferencesStore). Without a store nothing is persisted (tests use that).
// mirvel uses the JSON file store of platform/storage.
//
// Thread rules: main thread only. Save never blocks on I/O; the store may
// write on a worker.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>

namespace Mirvel::Engine {

using PreferenceValue = std::variant<int, float, std::string>;
using PreferenceMap = std::map<std::string, PreferenceValue>;

class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  virtual PreferenceMap Load() = 0;
  virtual void Save(const PreferenceMap& values) = 0;
  // Blocks until every save handed over so far is written (used at quit).
  virtual void Flush() {}
};

class PlayerPreferences {
 public:
  PlayerPreferences() = default;
  explicit PlayerPreferences(std::unique_ptr<PreferencesStore> store);

  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetInt(const std::string& key, int value);
  // A value that is not finite (no stored form reads back as it) is refused
  // with a log line; the key keeps what it held.
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Persists the current values through the store; a no-op when nothing changed.
  void Save();
  void Flush();
  const PreferenceMap& Values() const { return values_; }
  bool Dirty() const { return dirty_; }

 private:
  PreferenceMap values_;
  std::unique_ptr<PreferencesStore> store_;
  bool dirty_ = false;
};

}  // namespace Mirvel::Engine
