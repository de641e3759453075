/*
 * Stores and looks up asset paths through the ordered map, whose first-stored entry serves as the
 * default when no language is named.
 */
#include "data/LocalizedAssets.h"

namespace Mirvel::Data {

std::optional<std::string> LocalizedAssets::GetAssetPath(std::string_view languageCode) const {
  if (!languageCode.empty()) {
    const NullableText* path = assets.Find(languageCode);
    if (!path || path->IsNull()) return std::nullopt;
    return path->Text();
  }
  // front() needs a non-empty map, so that test comes first.
  if (assets.empty() || assets.front().second.empty()) return std::nullopt;  // null reads as empty
  return assets.front().second.Text();
}

void LocalizedAssets::SetAsset(std::string_view languageCode, NullableText path) {
  assets.Set(languageCode, std::move(path));
}

}  // namespace Mirvel::Data
