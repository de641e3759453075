// CloudDeployment: what a deployment gives the cloud backend besides the
// project file: the WebDAV device account (for the anonymous sign-in) and
// the automatic-login accounts of its client projects. Secrets live here,
// in a file the operator keeps outside the project (never in the project
// configuration), and never reach a log line.
//
// The file is JSON: {"deviceAccount": {"user": ..., "password": ...},
// "autoLoginAccounts": [{"projectName": ..., "userName": ..., "password": ...}],
// "tourShareSite": "https://..."}; every member may be missing. The share
// site is where the deployment serves tour share links (an https address
// without query or fragment).
// One per world (a world service, set by the host). Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/CloudBackendHandler.h"
#include "platform/cloud/WebDavCloudBackend.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

struct CloudDeployment {
  std::optional<Platform::Cloud::WebDavCredentials> deviceAccount;
  std::vector<AutoLoginAccount> autoLoginAccounts;
  std::optional<std::string> tourShareSite;

  // None with `error` saying what is wrong (no secret in it).
  static std::optional<CloudDeployment> Parse(const std::string& json, std::string& error);
  static std::optional<CloudDeployment> Read(const std::filesystem::path& file, std::string& error);
  static CloudDeployment& Of(Engine::World& world);
};

}  // namespace Mirvel::Data
