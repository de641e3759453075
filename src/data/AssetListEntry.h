// AssetListEntry and AssetListDownloadResult: the rows of the asset lists
// that content sources offer (for the content editor's pickers), and one
// listing's result. Entries are plain values compared field by field.
// Owner: the listing's receiver. Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Mirvel::Data {

struct AssetListEntry {
  std::string address;    // what LoadAsset takes to fetch this asset
  std::string name;       // display name, without extension
  std::string extension;  // lower case, without "."
  std::string path;       // the asset's path inside its source
  std::optional<std::string> fileType;  // MIME type
  std::optional<std::string> folder;    // the source's grouping value
  std::optional<std::string> remoteFilePath;
  bool isFromWebCMS = false;
  bool isTransparentVideo = false;
  std::optional<std::string> createdBy;
  bool isGltfModel = false;

  friend bool operator==(const AssetListEntry&, const AssetListEntry&) = default;
};

// `assets` starts unset; every producer sets a new list.
class AssetListDownloadResult {
 public:
  std::optional<std::vector<AssetListEntry>> assets;
};

}  // namespace Mirvel::Data
