#include "platform/storage/JsonPreferencesStore.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace Mirvel::Platform::Storage {

using Engine::PreferenceMap;
using Engine::PreferenceValue;
using nlohmann::json;

namespace {
// The shortest decimal text that reads back as the same float, widened to the
// double of that text, so 0.1f is written as 0.1 rather than 0.10000000149.
double FloatForJson(float f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), f);
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}
}  // namespace

JsonPreferencesStore::JsonPreferencesStore(std::filesystem::path dataFolder) : path_(dataFolder / kFileName) {}

std::string JsonPreferencesStore::Serialize(const PreferenceMap& values) {
  json root = json::object();
  for (const auto& [key, value] : values) {
    if (const int* i = std::get_if<int>(&value)) {
      root[key] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      // Non-finite floats have no JSON form; they are stored as 0.
      root[key] = std::isfinite(*f) ? FloatForJson(*f) : 0.0;
    } else {
      root[key] = std::get<std::string>(value);
    }
  }
  return root.dump(2) + "\n";
}

bool JsonPreferencesStore::Parse(const std::string& text, PreferenceMap& out, std::string& error) {
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (!root.is_object()) {
    error = "the top level is not an object";
    return false;
  }
  PreferenceMap values;
  for (const auto& [key, v] : root.items()) {
    if (v.is_number_integer()) {
      const auto n = v.get<std::int64_t>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        error = "\"" + key + "\" is out of the integer range";
        return false;
      }
      values[key] = static_cast<int>(n);
    } else if (v.is_number_float()) {
      values[key] = static_cast<float>(v.get<double>());
    } else if (v.is_string()) {
      values[key] = v.get<std::string>();
    } else {
      error = "\"" + key + "\" is neither a number nor a text";
      return false;
    }
  }
  out = std::move(values);
  return true;
}

PreferenceMap JsonPreferencesStore::Load() {
  PreferenceMap values;
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return values;
  auto text = ReadWholeFile(path_);
  std::string error = text ? std::string() : "cannot be read";
  if (text && Parse(*text, values, error)) return values;
  const auto aside = std::filesystem::path(path_.string() + ".corrupt");
  std::filesystem::copy_file(path_, aside, std::filesystem::copy_options::overwrite_existing, ec);
  Engine::Log::Warning("Player preferences file " + path_.string() + " is unusable (" + error +
                       "); it was kept as " + aside.string() + " and the app starts with empty preferences.");
  return {};
}

void JsonPreferencesStore::Save(const PreferenceMap& values) { writer_.Write(path_, Serialize(values)); }

void JsonPreferencesStore::Flush() {
  writer_.Flush();
  std::string error = writer_.LastError();
  if (!error.empty()) Engine::Log::Error("Player preferences could not be saved: " + error);
}

}  // namespace Mirvel::Platform::Storage
