#include "data/UserPreferences.h"

#include <nlohmann/json.hpp>

namespace Mirvel::Data {

std::optional<UserPreferences> UserPreferences::Parse(std::string_view json) {
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  UserPreferences p;
  if (auto it = j.find("version"); it != j.end() && it->is_number_integer()) p.version = it->get<int>();
  if (auto it = j.find("userEmail"); it != j.end() && it->is_string()) p.userEmail = it->get<std::string>();
  if (auto it = j.find("isMasterLogin"); it != j.end() && it->is_boolean()) p.isMasterLogin = it->get<bool>();
  if (auto it = j.find("canCopyDBFromOtherLogins"); it != j.end() && it->is_boolean())
    p.canCopyDBFromOtherLogins = it->get<bool>();
  if (auto it = j.find("allowedContentPaths"); it != j.end() && it->is_array())
    for (const auto& entry : *it)
      if (entry.is_string()) p.allowedContentPaths.push_back(entry.get<std::string>());
  return p;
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
