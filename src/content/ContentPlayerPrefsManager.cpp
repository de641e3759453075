/*
 * Puts a prefix on content keys, passes reads, writes and deletes to the world's preferences, and
 * raises events with the values read or written. The keyed methods go through StoredKey first and
 * stop when it returns an empty string. Setters save at once and then raise the Created event. The
 * step methods build on the setters, so a step on an existing key raises Created and then Found.
 */
#include "content/ContentPlayerPrefsManager.h"

#include <vector>

#include "engine/PlayerPreferences.h"
#include "engine/World.h"

namespace Mirvel::Content {

// The limit applies before the prefix is added: a key of 128 bytes passes and is stored with 136,
// while one of 129 is refused.
std::string ContentPlayerPrefsManager::StoredKey(const std::string& key) {
  if (key.empty() || key.size() > kMaxKeyLength) return {};
  return kKeyPrefix + key;
}

// A missing key raises nothing, so content that needs a default must set it itself.
void ContentPlayerPrefsManager::GetInt(const std::string& key) {
  const std::string stored = StoredKey(key);
  auto& prefs = GetWorld().Prefs();
  if (!stored.empty() && prefs.HasKey(stored)) onIntPrefFound.Raise(prefs.GetInt(stored));
}

void ContentPlayerPrefsManager::GetFloat(const std::string& key) {
  const std::string stored = StoredKey(key);
  auto& prefs = GetWorld().Prefs();
  if (!stored.empty() && prefs.HasKey(stored)) onFloatPrefFound.Raise(prefs.GetFloat(stored));
}

void ContentPlayerPrefsManager::GetString(const std::string& key) {
  const std::string stored = StoredKey(key);
  auto& prefs = GetWorld().Prefs();
  if (!stored.empty() && prefs.HasKey(stored)) onStringPrefFound.Raise(prefs.GetString(stored));
}

void ContentPlayerPrefsManager::SetInt(const std::string& key, int value) {
  const std::string stored = StoredKey(key);
  if (stored.empty()) return;
  GetWorld().Prefs().SetInt(stored, value);
  // Saved before the event, so a handler already finds the value stored.
  GetWorld().Prefs().Save();
  onIntPrefCreated.Raise(value);
}

void ContentPlayerPrefsManager::SetFloat(const std::string& key, float value) {
  const std::string stored = StoredKey(key);
  if (stored.empty()) return;
  GetWorld().Prefs().SetFloat(stored, value);
  GetWorld().Prefs().Save();
  onFloatPrefCreated.Raise(value);
}

void ContentPlayerPrefsManager::SetString(const std::string& key, const std::string& value) {
  const std::string stored = StoredKey(key);
  if (stored.empty()) return;
  GetWorld().Prefs().SetString(stored, value);
  GetWorld().Prefs().Save();
  onStringPrefCreated.Raise(value);
}

void ContentPlayerPrefsManager::StepInt(const std::string& key, int by) {
  const std::string stored = StoredKey(key);
  if (stored.empty()) return;
  auto& prefs = GetWorld().Prefs();
  // A missing key counts as 0: increasing creates it at 1, decreasing at -1, and only the Created
  // event is raised.
  if (!prefs.HasKey(stored)) {
    SetInt(key, by);
    return;
  }
  // Wraps rather than overflowing at the ends of the range.
  const int value = static_cast<int>(static_cast<unsigned>(prefs.GetInt(stored)) + static_cast<unsigned>(by));
  // Takes the content key, not the stored one: SetInt adds the prefix itself, and passing the
  // stored key would write under "content.content.".
  SetInt(key, value);
  onIntPrefFound.Raise(value);
}

void ContentPlayerPrefsManager::StepFloat(const std::string& key, float by) {
  const std::string stored = StoredKey(key);
  if (stored.empty()) return;
  auto& prefs = GetWorld().Prefs();
  if (!prefs.HasKey(stored)) {
    SetFloat(key, by);
    return;
  }
  // Steps of one lose their effect at large values: with the usual 32-bit float, 16777216 + 1
  // rounds back to 16777216.
  const float value = prefs.GetFloat(stored) + by;
  SetFloat(key, value);
  onFloatPrefFound.Raise(value);
}

void ContentPlayerPrefsManager::DeletePref(const std::string& key) {
  const std::string stored = StoredKey(key);
  if (stored.empty() || !GetWorld().Prefs().HasKey(stored)) return;
  GetWorld().Prefs().DeleteKey(stored);
  GetWorld().Prefs().Save();
}

void ContentPlayerPrefsManager::DeleteAllPref() {
  auto& prefs = GetWorld().Prefs();
  // Keys are gathered first because deleting during the walk could invalidate the loop.
  std::vector<std::string> doomed;
  // rfind from position 0 can match only at the start, so "content.visits" is taken and
  // "app.content.visits" is left.
  for (const auto& [key, value] : prefs.Values())
    if (key.rfind(kKeyPrefix, 0) == 0) doomed.push_back(key);
  for (const std::string& key : doomed) prefs.DeleteKey(key);
  if (!doomed.empty()) prefs.Save();
}

}  // namespace Mirvel::Content
