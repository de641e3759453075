// UserPreferences: the logged-in user's preferences, read from the JSON
// object in "preferences.json" of the login's cloud folder (kept locally as
// "currentUserPrefs.json"). Unknown members are ignored; missing ones, or
// ones of the wrong type, keep their defaults.
// Thread rules: plain data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Data {

struct UserPreferences {
  int version = 1;
  std::string userEmail;
  bool isMasterLogin = false;
  bool canCopyDBFromOtherLogins = false;
  std::vector<std::string> allowedContentPaths;

  // None when the text holds no JSON object.
  static std::optional<UserPreferences> Parse(std::string_view json);
  // The members in declaration order, indented by two.
  std::string ToJson() const;
};

}  // namespace Mirvel::Data
