/*
 * Converts the list of open log panels to and from JSON, refusing the whole text if a single id is
 * unusable.
 */
#include "frame/SavedLogs.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"

namespace Mirvel::General {

std::optional<SavedLogs> SavedLogs::Parse(std::string_view json) {
  if (!Engine::JsonNestingWithin(json)) return std::nullopt;
  // With exceptions off, broken text yields a discarded value, which the is_object test refuses.
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  SavedLogs out;
  const auto it = doc.find("savedLogIds");
  if (it == doc.end()) return out;
  if (!it->is_array()) return std::nullopt;
  for (const auto& id : *it) {
    if (!id.is_number_integer()) return std::nullopt;
    // Must precede the signed read: 18446744073709551615 would turn into -1 there and pass the
    // range check.
    if (id.is_number_unsigned() && id.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      return std::nullopt;
    const auto v = id.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    out.savedLogIds.push_back(static_cast<int>(v));
  }
  return out;
}

std::string SavedLogs::ToJson() const {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["savedLogIds"] = savedLogIds;
  return doc.dump();
}

}  // namespace Mirvel::General
