/*
 * Turns the deployment's JSON text into a CloudDeployment, all or nothing: the first member of the
 * wrong shape ends the parse with a message and no result, while a missing member just leaves its
 * field empty. Read loads the file, hands its text to Parse and puts the path in front of whatever
 * Parse reports. On success `error` keeps whatever it held before, so callers must go by the
 * returned optional.
 */
#include "data/CloudDeployment.h"

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/World.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {

namespace {

// False for a missing key, a value that is no string and an empty string alike. `out` is
// overwritten before the emptiness test, so callers give up the target on false.
bool Text(const nlohmann::json& object, const char* key, std::string& out) {
  if (!object.contains(key) || !object.at(key).is_string()) return false;
  out = object.at(key).get<std::string>();
  return !out.empty();
}

}  // namespace

std::optional<CloudDeployment> CloudDeployment::Parse(const std::string& json, std::string& error) {
  if (!Engine::JsonNestingWithin(json)) {
    error = "the deployment file is refused: " + Engine::NestingRefusal();
    return std::nullopt;
  }
  // With exceptions turned off, a syntax error gives a discarded value; that is no object either,
  // so broken text and a top-level array end in the same message.
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (!root.is_object()) {
    error = "the deployment file is no JSON object";
    return std::nullopt;
  }
  CloudDeployment deployment;
  if (root.contains("deviceAccount")) {
    const auto& a = root.at("deviceAccount");
    Platform::Cloud::WebDavCredentials c;
    if (!a.is_object() || !Text(a, "user", c.user) || !Text(a, "password", c.password)) {
      error = "\"deviceAccount\" takes {\"user\": ..., \"password\": ...}";
      return std::nullopt;
    }
    deployment.deviceAccount = c;
  }
  if (root.contains("autoLoginAccounts")) {
    const auto& list = root.at("autoLoginAccounts");
    if (!list.is_array()) {
      error = "\"autoLoginAccounts\" is a list";
      return std::nullopt;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      AutoLoginAccount a;
      if (!list[i].is_object() || !Text(list[i], "projectName", a.projectName) || !Text(list[i], "userName", a.userName) ||
          !Text(list[i], "password", a.password)) {
        // Entries are counted from one here: a fault in list[0] is reported as entry 1. The
        // message names the members but quotes no value, which keeps passwords out of it.
        error = "\"autoLoginAccounts\" entry " + std::to_string(i + 1) + " takes \"projectName\", \"userName\" and \"password\"";
        return std::nullopt;
      }
      deployment.autoLoginAccounts.push_back(std::move(a));
    }
  }
  if (root.contains("tourShareSite")) {
    // rfind from position 0 can match only at the start, so it serves as a prefix test; it is
    // case-sensitive.
    std::string site;
    // Links carry the code after "?": the site's own address may carry neither a query nor a fragment.
    if (!Text(root, "tourShareSite", site) || site.rfind("https://", 0) != 0 || site.size() > 256 ||
        site.find_first_of("?# \t\r\n\"<>") != std::string::npos) {
      error = "\"tourShareSite\" takes an https address without query or fragment";
      return std::nullopt;
    }
    deployment.tourShareSite = site;
  }
  return deployment;
}

std::optional<CloudDeployment> CloudDeployment::Read(const std::filesystem::path& file, std::string& error) {
  std::optional<std::string> text = Platform::Storage::ReadWholeFile(file);
  if (!text) {
    error = file.string() + ": cannot read the deployment file";
    return std::nullopt;
  }
  std::optional<CloudDeployment> parsed = Parse(*text, error);
  if (!parsed) error = file.string() + ": " + error;
  return parsed;
}

CloudDeployment& CloudDeployment::Of(Engine::World& world) { return world.Service<CloudDeployment>(); }

}  // namespace Mirvel::Data
