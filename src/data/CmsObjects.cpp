#include "data/CmsObjects.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace Mirvel::Data {

namespace {

using Json = nlohmann::json;

std::string TextMember(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int IntMember(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(v);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() ? 0 : static_cast<int>(v);
  }
  return 0;
}

// Servers on databases without a boolean type answer 0 and 1.
bool BoolMember(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() == 1;
  if (it->is_number_integer()) return it->get<std::int64_t>() == 1;
  return false;
}

CMSFileObject ReadFile(const Json& j) {
  CMSFileObject f;
  f.id = TextMember(j, "id");
  f.filename_disk = TextMember(j, "filename_disk");
  f.filename_download = TextMember(j, "filename_download");
  f.type = TextMember(j, "type");
  f.folder = TextMember(j, "folder");
  f.modified_on = TextMember(j, "modified_on");
  f.width = IntMember(j, "width");
  f.height = IntMember(j, "height");
  f.transparent = BoolMember(j, "transparent");
  return f;
}

CmsFolderObject ReadFolder(const Json& j) {
  CmsFolderObject f;
  f.id = TextMember(j, "id");
  f.name = TextMember(j, "name");
  f.parent = TextMember(j, "parent");
  return f;
}

CmsAssetBundleObject ReadBundle(const Json& j) {
  CmsAssetBundleObject b;
  b.id = TextMember(j, "id");
  b.title = TextMember(j, "title");
  b.local_path = TextMember(j, "local_path");
  b.platform_ios = TextMember(j, "platform_ios");
  b.platform_android = TextMember(j, "platform_android");
  b.user_email = TextMember(j, "user_email");
  return b;
}

// The `data` member of an answer, when the text is an object that has one.
std::optional<Json> DataMember(std::string_view text) {
  Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto it = root.find("data");
  if (it == root.end()) return std::nullopt;
  return std::move(*it);
}

template <class T, class Reader>
std::optional<T> ReadOne(std::string_view text, Reader read) {
  auto data = DataMember(text);
  if (!data || !data->is_object()) return std::nullopt;
  return read(*data);
}

// Elements that are not objects cannot be rows and are left out.
template <class T, class Reader>
std::optional<std::vector<T>> ReadList(std::string_view text, Reader read) {
  auto data = DataMember(text);
  if (!data || !data->is_array()) return std::nullopt;
  std::vector<T> rows;
  rows.reserve(data->size());
  for (const Json& element : *data)
    if (element.is_object()) rows.push_back(read(element));
  return rows;
}

}  // namespace

std::string FolderDataInfo::ToJson() const {
  nlohmann::ordered_json j;
  j["name"] = name;
  // `parent` links to another folder: the top has none, and an empty id
  // would name a folder that does not exist.
  if (parent && !parent->empty())
    j["parent"] = *parent;
  else
    j["parent"] = nullptr;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<CMSFileObject> ParseCMSFileObjectData(std::string_view json) {
  return ReadOne<CMSFileObject>(json, ReadFile);
}

std::optional<std::vector<CMSFileObject>> ParseCMSFileObjectList(std::string_view json) {
  return ReadList<CMSFileObject>(json, ReadFile);
}

std::optional<std::vector<CmsFolderObject>> ParseCmsFolderObjectData(std::string_view json) {
  return ReadList<CmsFolderObject>(json, ReadFolder);
}

std::optional<CmsFolderObject> ParseCmsSingleFolderData(std::string_view json) {
  return ReadOne<CmsFolderObject>(json, ReadFolder);
}

std::optional<std::vector<CmsAssetBundleObject>> ParseCmsAssetBundles(std::string_view json) {
  return ReadList<CmsAssetBundleObject>(json, ReadBundle);
}

std::optional<CmsAssetBundleObject> ParseCmsAssetBundle(std::string_view json) {
  return ReadOne<CmsAssetBundleObject>(json, ReadBundle);
}

}  // namespace Mirvel::Data
