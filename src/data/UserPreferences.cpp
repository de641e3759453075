/*
 * Turns the text of a preferences object into a UserPreferences value and back, and answers path
 * questions from it. Parse starts from the defaults and overwrites a member only when the JSON
 * holds a usable value, so one bad member never costs the others.
 */
#include "data/UserPreferences.h"

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"

namespace Mirvel::Data {

std::optional<UserPreferences> UserPreferences::Parse(std::string_view json) {
  if (!Engine::JsonNestingWithin(json)) return std::nullopt;
  // The third argument turns exceptions off: malformed text yields a discarded value, which fails
  // the is_object test below.
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  UserPreferences p;
  if (auto it = j.find("version"); it != j.end()) {
    std::int32_t version = 0;
    if (Engine::FitJsonNumber(*it, version) == Engine::NumberFit::Fits) p.version = version;
  }
  if (auto it = j.find("userEmail"); it != j.end() && it->is_string()) p.userEmail = it->get<std::string>();
  if (auto it = j.find("isMasterLogin"); it != j.end() && it->is_boolean()) p.isMasterLogin = it->get<bool>();
  if (auto it = j.find("canCopyDBFromOtherLogins"); it != j.end() && it->is_boolean())
    p.canCopyDBFromOtherLogins = it->get<bool>();
  if (auto it = j.find("allowedContentPaths"); it != j.end() && it->is_array())
    for (const auto& entry : *it)
      if (entry.is_string()) p.allowedContentPaths.push_back(entry.get<std::string>());
  return p;
}

bool UserPreferences::AllowsPath(std::string_view path) const {
  for (std::string_view entry : allowedContentPaths) {
    while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
    // Only the view was trimmed, not the stored entry. With "Tours/A", the path "Tours/AB/x.png"
    // passes this prefix test but has 'B' at index 7, so the next test rejects it.
    if (entry.empty() || path.substr(0, entry.size()) != entry) continue;
    if (path.size() == entry.size() || path[entry.size()] == '/') return true;
  }
  return false;
}

std::string UserPreferences::ToJson() const {
  nlohmann::ordered_json j;
  j["version"] = version;
  j["userEmail"] = userEmail;
  j["isMasterLogin"] = isMasterLogin;
  j["canCopyDBFromOtherLogins"] = canCopyDBFromOtherLogins;
  j["allowedContentPaths"] = allowedContentPaths;
  return j.dump(2);
}

}  // namespace Mirvel::Data
