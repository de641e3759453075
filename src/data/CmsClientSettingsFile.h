// CmsClientSettingsFile: the CMS client's own settings (the server's base
// address, the folder id of asset-bundle rows and the video uploader's
// address), kept beside the app's resources in "CmsClientSettings.json":
//   {"cmsBaseAddress":"https://.../","assetBundleFolderId":"...",
//    "cmsVideoUploaderAddress":"https://.../vcon/uploader",
//    "captureFolderId":"..."}
// captureFolderId (the folder of uploaded captures) may be left out.
// The access token is not here: it is a value of the project's configuration.
// Thread rules: plain functions; ReadCmsClientSettings reads the disk (call
// it at start-up or on a worker).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/WebUploadDownloadHandler.h"

namespace Mirvel::Data {

inline constexpr const char* kCmsClientSettingsFileName = "CmsClientSettings.json";

struct CmsClientSettings {
  std::string cmsBaseAddress;
  std::string assetBundleFolderId;
  std::string cmsVideoUploaderAddress;
  std::string captureFolderId;
};

// Nothing when the text is not a JSON object whose three members are texts,
// or when cmsBaseAddress does not end in "/"; `error` says why.
std::optional<CmsClientSettings> ParseCmsClientSettings(std::string_view json, std::string* error = nullptr);
std::optional<CmsClientSettings> ReadCmsClientSettings(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace Mirvel::Data
