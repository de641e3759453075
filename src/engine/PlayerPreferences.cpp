/*
 * Answers reads and writes from a map in memory that is filled once from the store at
 * construction. Changes only mark the map dirty; Save hands the whole map over, and Flush then
 * waits on the store.
 */
#include "engine/PlayerPreferences.h"

#include <cmath>

#include "engine/Log.h"

namespace Mirvel::Engine {

PlayerPreferences::PlayerPreferences(std::unique_ptr<PreferencesStore> store) : store_(std::move(store)) {
  if (store_) values_ = store_->Load();
}

int PlayerPreferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // get_if gives null when the key holds another type, so a stored float 2.0 read here yields the
  // default and is not converted.
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

float PlayerPreferences::GetFloat(const std::string& key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : defaultValue;
}

std::string PlayerPreferences::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : defaultValue;
}

void PlayerPreferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  // Marked even when the value is the same as before, so the next Save writes again.
  dirty_ = true;
}

void PlayerPreferences::SetFloat(const std::string& key, float value) {
  // No stored form reads back as infinity or NaN; the previous value stays.
  if (!std::isfinite(value)) {
    Log::Error("PlayerPreferences.SetFloat: the value of \"" + key + "\" is not a finite number; it is not stored");
    return;
  }
  values_[key] = value;
  dirty_ = true;
}

void PlayerPreferences::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}

void PlayerPreferences::DeleteKey(const std::string& key) {
  // erase returns the number removed; deleting an absent key leaves nothing to save.
  if (values_.erase(key)) dirty_ = true;
}

void PlayerPreferences::DeleteAll() {
  if (!values_.empty()) dirty_ = true;
  values_.clear();
}

void PlayerPreferences::Save() {
  if (!dirty_) return;
  dirty_ = false;
  if (store_) store_->Save(values_);
}

void PlayerPreferences::Flush() {
  // Saves first, since the store's Flush covers only what was already handed over.
  Save();
  if (store_) store_->Flush();
}

}  // namespace Mirvel::Engine
