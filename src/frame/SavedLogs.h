// SavedLogs: which log panels were open, as the player preference
// "GuideLogs" keeps it: compact JSON {"savedLogIds":[2,0]}, the dropdown
// values of the open panels in the order they were opened.
//
// A plain value owned by LogLogic. Parse never throws: text that is not this
// shape gives nullopt. Thread rules: none (a value).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::General {

struct SavedLogs {
  static constexpr const char* preferenceKey = "GuideLogs";

  std::vector<int> savedLogIds;

  // An object whose "savedLogIds" is an array of integers that fit an int
  // (other members are ignored; a missing member reads as no ids).
  static std::optional<SavedLogs> Parse(std::string_view json);
  // Byte-exact: {"savedLogIds":[...]} with no blanks.
  std::string ToJson() const;

  friend bool operator==(const SavedLogs&, const SavedLogs&) = default;
};

}  // namespace Mirvel::General
