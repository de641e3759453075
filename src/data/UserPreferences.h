// UserPreferences: the logged-in user's preferences, read from the JSON
// object in "preferences.json" of the login's cloud folder (kept locally as
// "currentUserPrefs.json"). Unknown members are ignored; missing ones, ones
// of the wrong type and numbers out of range keep their defaults.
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
  // Whether one of allowedContentPaths covers the path by whole segments:
  // "Tours/A" (or "Tours/A/") allows "Tours/A" and "Tours/A/x.png", not
  // "Tours/AB/x.png"; an empty entry allows nothing.
  bool AllowsPath(std::string_view path) const;
  // The members in declaration order, indented by two.
  std::string ToJson() const;
};

}  // namespace Mirvel::Data
