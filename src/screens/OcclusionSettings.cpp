/*
 * Writes and reads the two occlusion switches through one pair of key constants, so both
 * directions agree on the member names.
 */
#include "screens/OcclusionSettings.h"

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"

namespace Mirvel::Screens {

namespace {
constexpr const char* kHuman = "humanSegmentationEnabled";
constexpr const char* kEnvironment = "environmentOcclusionEnabled";

// False when the member is there but not a boolean.
bool ReadMember(const nlohmann::json& object, const char* name, bool& into) {
  // An absent member counts as success and leaves the target untouched, so the caller's starting
  // value stands.
  auto it = object.find(name);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  into = it->get<bool>();
  return true;
}
}  // namespace

std::string OcclusionSettings::ToJson() const {
  // The ordered type keeps insertion order; the plain json type would sort the keys and put the
  // environment member first.
  nlohmann::ordered_json json;
  json[kHuman] = humanSegmentationEnabled;
  json[kEnvironment] = environmentOcclusionEnabled;
  return json.dump();
}

std::optional<OcclusionSettings> OcclusionSettings::FromJson(const std::string& text) {
  if (text.empty() || !Engine::JsonNestingWithin(text)) return std::nullopt;
  // With exceptions off, a syntax error comes back as a discarded value, tested next.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  OcclusionSettings settings{false, false};
  if (!ReadMember(json, kHuman, settings.humanSegmentationEnabled)) return std::nullopt;
  if (!ReadMember(json, kEnvironment, settings.environmentOcclusionEnabled)) return std::nullopt;
  return settings;
}

}  // namespace Mirvel::Screens
