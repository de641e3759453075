#include "data/AssetOwnership.h"

#include <cctype>

#include "data/AssetListEntry.h"

namespace Mirvel::Data {

std::string RootUserFolder(std::string_view path) {
  // Only segments between two slashes count: a file name is never a folder.
  std::size_t start = path.find('/');
  while (start != std::string_view::npos) {
    const std::size_t end = path.find('/', start + 1);
    if (end == std::string_view::npos) break;
    const std::string_view segment = path.substr(start + 1, end - start - 1);
    if (segment.find('@') != std::string_view::npos) return std::string(segment);
    start = end;
  }
  return {};
}

bool SameEmail(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsAssetOwnedBy(const AssetListEntry& asset, std::string_view email) {
  if (email.empty()) return false;
  if (asset.createdBy && SameEmail(*asset.createdBy, email)) return true;
  // A CMS folder path starts with the project: "Project/user@x.org/_Videos/Clip.mp4".
  return SameEmail(RootUserFolder(asset.path), email);
}

}  // namespace Mirvel::Data
