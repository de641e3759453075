#include "data/CmsObjects.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"

namespace Mirvel::Data {

namespace {

using Json = nlohmann::json;

std::string TextMember(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A size member: 0 when absent or not a number (a file that is no picture);
// a number that is no 32-bit integer makes the row unreadable.
bool IntMember(const Json& object, const char* name, int& out, std::string& problem) {
  out = 0;
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return true;
  std::int32_t value = 0;
  const Engine::NumberFit fit = Engine::FitJsonNumber(*it, value, Engine::WholeFloats::Accept);
  if (fit != Engine::NumberFit::Fits) {
    problem = std::string("\"") + name + "\" " + Engine::NumberFitText(fit, "a 32-bit integer");
    return false;
  }
  out = static_cast<int>(value);
  return true;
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

std::optional<CMSFileObject> ReadFile(const Json& j, std::string& problem) {
  CMSFileObject f;
  f.id = TextMember(j, "id");
  f.filename_disk = TextMember(j, "filename_disk");
  f.filename_download = TextMember(j, "filename_download");
  f.type = TextMember(j, "type");
  f.folder = TextMember(j, "folder");
  f.modified_on = TextMember(j, "modified_on");
  if (!IntMember(j, "width", f.width, problem) || !IntMember(j, "height", f.height, problem)) return std::nullopt;
  f.transparent = BoolMember(j, "transparent");
  return f;
}

std::optional<CmsFolderObject> ReadFolder(const Json& j, std::string&) {
  CmsFolderObject f;
  f.id = TextMember(j, "id");
  f.name = TextMember(j, "name");
  f.parent = TextMember(j, "parent");
  return f;
}

std::optional<CmsAssetBundleObject> ReadBundle(const Json& j, std::string&) {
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
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto it = root.find("data");
  if (it == root.end()) return std::nullopt;
  return std::move(*it);
}

void LogUnreadable(std::string_view what, const std::string& problem) {
  Engine::Log::Warning("CMS answer: " + std::string(what) + ": " + problem);
}

template <class T, class Reader>
std::optional<T> ReadOne(std::string_view text, Reader read) {
  auto data = DataMember(text);
  if (!data || !data->is_object()) return std::nullopt;
  std::string problem;
  std::optional<T> row = read(*data, problem);
  if (!row) LogUnreadable("data", problem);
  return row;
}

// Elements that are not objects cannot be rows and are left out, and so are
// rows with a member out of range (with a log line).
template <class T, class Reader>
std::optional<std::vector<T>> ReadList(std::string_view text, Reader read) {
  auto data = DataMember(text);
  if (!data || !data->is_array()) return std::nullopt;
  std::vector<T> rows;
  rows.reserve(data->size());
  for (std::size_t i = 0; i < data->size(); ++i) {
    const Json& element = (*data)[i];
    if (!element.is_object()) continue;
    std::string problem;
    if (std::optional<T> row = read(element, problem))
      rows.push_back(std::move(*row));
    else
      LogUnreadable("data[" + std::to_string(i) + "]", problem + "; the row is left out");
  }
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
