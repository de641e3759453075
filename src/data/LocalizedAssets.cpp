#include "data/LocalizedAssets.h"

namespace Mirvel::Data {

std::optional<std::string> LocalizedAssets::GetAssetPath(std::string_view languageCode) const {
  if (!languageCode.empty()) {
    if (const std::string* path = assets.Find(languageCode)) return *path;
    return std::nullopt;
  }
  if (assets.empty() || assets.front().second.empty()) return std::nullopt;
  return assets.front().second;
}

void LocalizedAssets::SetAsset(std::string_view languageCode, std::string path) {
  assets.Set(languageCode, std::move(path));
}

}  // namespace Mirvel::Data
