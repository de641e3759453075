// LocalizedAssets: one asset path per language code (a station's intro audio
// and intro video, a scene's audio).
//
// Owner: held by value inside its record, for the record's lifetime.
// Thread rules: those of the record that holds it (main thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/OrderedTextMap.h"

namespace Mirvel::Data {

class LocalizedAssets {
 public:
  // Language code -> asset path, in the order the codes were first stored.
  OrderedTextMap assets;

  // With a code: the path stored under exactly that code (possibly empty), or
  // none when the code is absent or its path is null. With an empty code: the
  // first stored path, or none when nothing is stored or that path is empty
  // or null.
  std::optional<std::string> GetAssetPath(std::string_view languageCode) const;
  // Stores or replaces the path for the code.
  void SetAsset(std::string_view languageCode, NullableText path);

  bool operator==(const LocalizedAssets&) const = default;
};

}  // namespace Mirvel::Data
