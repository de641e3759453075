// CmsObjects: the JSON objects of the CMS's REST answers and the one body
// the app sends (a folder creation). Every answer is an object whose member
// `data` holds one object or an array. Members are matched by exact name;
// unknown members are ignored; a missing (or null, or wrongly typed) member
// leaves its field empty (text empty, number 0, boolean false). A boolean
// may also arrive as the number 0 or 1.
// Plain values; parse on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Data {

struct CMSFileObject {
  std::string id;
  std::string filename_disk;
  std::string filename_download;
  std::string type;
  std::string folder;
  std::string modified_on;
  int width = 0;
  int height = 0;
  bool transparent = false;
  friend bool operator==(const CMSFileObject&, const CMSFileObject&) = default;
};

struct CmsFolderObject {
  std::string id;
  std::string name;
  std::string parent;
  friend bool operator==(const CmsFolderObject&, const CmsFolderObject&) = default;
};

struct CmsAssetBundleObject {
  std::string id;
  std::string title;
  std::string local_path;
  std::string platform_ios;
  std::string platform_android;
  std::string user_email;
  friend bool operator==(const CmsAssetBundleObject&, const CmsAssetBundleObject&) = default;
};

// The body of a folder creation: {"name":"...","parent":"..."}, compact, in
// this order; no (or an empty) parent is written as null, since servers
// take `parent` as a link to another folder and refuse "".
struct FolderDataInfo {
  std::string name;
  std::optional<std::string> parent;
  std::string ToJson() const;
};

// Readers of the answer wrappers. Nothing when the text is not a JSON object
// with a `data` member of the expected shape (object or array).
std::optional<CMSFileObject> ParseCMSFileObjectData(std::string_view json);
std::optional<std::vector<CMSFileObject>> ParseCMSFileObjectList(std::string_view json);
std::optional<std::vector<CmsFolderObject>> ParseCmsFolderObjectData(std::string_view json);
std::optional<CmsFolderObject> ParseCmsSingleFolderData(std::string_view json);
std::optional<std::vector<CmsAssetBundleObject>> ParseCmsAssetBundles(std::string_view json);
std::optional<CmsAssetBundleObject> ParseCmsAssetBundle(std::string_view json);

}  // namespace Mirvel::Data
