/*
 * Converts the preference map to JSON text and back, and ties that to one file. Save turns the map
 * into text on the caller's thread and hands it to the background writer; Load reads the file
 * directly, not through that writer's queue. The number form carries the type: 2 comes back as an
 * int and 2.0 as a float, so writing and parsing must keep to the same rule.
 */
#include "platform/storage/JsonPreferencesStore.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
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
  // to_chars writes no terminator; strtod needs the one added next.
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
      // JSON has no form for them; PlayerPreferences never holds one.
      if (std::isfinite(*f)) root[key] = FloatForJson(*f);
    } else {
      root[key] = std::get<std::string>(value);
    }
  }
  // A key or text that is not UTF-8 is written with replacement characters
  // rather than failing the whole file.
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool JsonPreferencesStore::Parse(const std::string& text, PreferenceMap& out, std::string& error,
                                 std::vector<std::string>* notStored) {
  // Checked before parsing, so overly deep nesting is refused before a tree is built.
  if (!Engine::JsonNestingWithin(text)) {
    error = Engine::NestingRefusal();
    return false;
  }
  // The false turns exceptions off; bad text gives a discarded value instead.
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
    // Strings leave this at Fits, so only numbers can reach the notStored line.
    Engine::NumberFit fit = Engine::NumberFit::Fits;
    const char* type = "";
    if (v.is_number_integer()) {
      std::int32_t n = 0;
      fit = Engine::FitJsonNumber(v, n);
      type = "a 32-bit integer";
      if (fit == Engine::NumberFit::Fits) values[key] = static_cast<int>(n);
    } else if (v.is_number_float()) {
      float f = 0;
      fit = Engine::FitJsonNumber(v, f);
      type = "a 32-bit float";
      if (fit == Engine::NumberFit::Fits) values[key] = f;
    } else if (v.is_string()) {
      values[key] = v.get<std::string>();
    } else {
      // A true, a null, a list or a nested object refuses the whole file.
      error = "\"" + key + "\" is neither a number nor a text";
      return false;
    }
    // One value out of range costs that value, not the whole file.
    if (fit != Engine::NumberFit::Fits && notStored)
      notStored->push_back("\"" + key + "\" " + Engine::NumberFitText(fit, type) + "; it counts as not stored");
  }
  // Filled only now, so a failed Parse leaves the caller's map as it was.
  out = std::move(values);
  return true;
}

PreferenceMap JsonPreferencesStore::Load() {
  PreferenceMap values;
  std::error_code ec;
  // A first start has no file, which is no damage and draws no warning.
  if (!std::filesystem::exists(path_, ec)) return values;
  auto text = ReadWholeFile(path_);
  std::string error = text ? std::string() : "cannot be read";
  std::vector<std::string> notStored;
  if (text && Parse(*text, values, error, &notStored)) {
    for (const std::string& line : notStored)
      Engine::Log::Warning("Player preferences file " + path_.string() + ": " + line + ".");
    return values;
  }
  const auto aside = std::filesystem::path(path_.string() + ".corrupt");
  // Copied, not moved: the unusable file stays in place until a later Save replaces it. An earlier
  // copy under this name is overwritten.
  std::filesystem::copy_file(path_, aside, std::filesystem::copy_options::overwrite_existing, ec);
  Engine::Log::Warning("Player preferences file " + path_.string() + " is unusable (" + error +
                       "); it was kept as " + aside.string() + " and the app starts with empty preferences.");
  return {};
}

void JsonPreferencesStore::Save(const PreferenceMap& values) { writer_.Write(path_, Serialize(values)); }

void JsonPreferencesStore::Flush() {
  // Save returns without waiting for the disk, so a failure is reported here, once the queue is
  // empty.
  writer_.Flush();
  std::string error = writer_.LastError();
  if (!error.empty()) Engine::Log::Error("Player preferences could not be saved: " + error);
}

}  // namespace Mirvel::Platform::Storage
