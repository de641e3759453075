// OcclusionSettings: the visitor's AR occlusion choice and its stored form
// in the player preferences: compact JSON with exactly the two members in
// declaration order, as JSON booleans, e.g.
//   {"humanSegmentationEnabled":true,"environmentOcclusionEnabled":false}
// Reading starts from both false and fills in the members present, so a
// missing member reads false; the defaults below hold only when nothing is
// stored. Thread rules: none (a value type).
#pragma once

#include <optional>
#include <string>

namespace Mirvel::Screens {

struct OcclusionSettings {
  bool humanSegmentationEnabled = true;
  bool environmentOcclusionEnabled = false;

  std::string ToJson() const;
  // None for text that holds no settings: empty, not JSON, JSON null, not an
  // object, or a member of the two that is not a boolean.
  static std::optional<OcclusionSettings> FromJson(const std::string& text);

  friend bool operator==(const OcclusionSettings&, const OcclusionSettings&) = default;
};

}  // namespace Mirvel::Screens
