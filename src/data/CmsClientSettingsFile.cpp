/*
 * Reads the CMS client settings from JSON and refuses the whole text at the first member that does
 * not fit. ReadCmsClientSettings only adds the disk access and passes the text and the error
 * pointer on to ParseCmsClientSettings.
 */
#include "data/CmsClientSettingsFile.h"

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {

namespace {

// Lets callers pass a null `error` when they do not want the reason.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::optional<CmsClientSettings> ParseCmsClientSettings(std::string_view json, std::string* error) {
  if (!Engine::JsonNestingWithin(json)) {
    SetError(error, "the CMS client settings are refused: " + Engine::NestingRefusal());
    return std::nullopt;
  }
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (!doc.is_object()) {
    SetError(error, "the CMS client settings are not a JSON object");
    return std::nullopt;
  }
  CmsClientSettings settings;
  // Pairs each required member with the field it fills, so a further required text needs just one
  // more row. An empty text passes this loop; only cmsBaseAddress is tested for emptiness, further
  // down.
  const std::pair<const char*, std::string*> members[] = {
      {"cmsBaseAddress", &settings.cmsBaseAddress},
      {"assetBundleFolderId", &settings.assetBundleFolderId},
      {"cmsVideoUploaderAddress", &settings.cmsVideoUploaderAddress},
  };
  for (const auto& [name, field] : members) {
    const auto it = doc.find(name);
    if (it == doc.end() || !it->is_string()) {
      SetError(error, std::string("the CMS client settings lack the text member \"") + name + "\"");
      return std::nullopt;
    }
    *field = it->get<std::string>();
  }
  // Absent is fine, but a member that is present must be a text: an explicit null is refused too.
  if (const auto it = doc.find("captureFolderId"); it != doc.end()) {
    if (!it->is_string()) {
      SetError(error, "the CMS client settings' \"captureFolderId\" is not a text");
      return std::nullopt;
    }
    settings.captureFolderId = it->get<std::string>();
  }
  // Every path is appended to the base address.
  if (settings.cmsBaseAddress.empty() || settings.cmsBaseAddress.back() != '/') {
    // An empty address ends here as well; it is tested first because back() on an empty string is
    // undefined.
    SetError(error, "cmsBaseAddress must end in \"/\"");
    return std::nullopt;
  }
  return settings;
}

std::optional<CmsClientSettings> ReadCmsClientSettings(const std::filesystem::path& file, std::string* error) {
  const std::optional<std::string> text = Platform::Storage::ReadWholeFile(file);
  if (!text) {
    SetError(error, "cannot read " + file.filename().string());
    return std::nullopt;
  }
  return ParseCmsClientSettings(*text, error);
}

}  // namespace Mirvel::Data
