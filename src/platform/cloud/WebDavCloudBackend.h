// WebDavCloudBackend: the networked cloud backend for deployments: a WebDAV
// server (any that speaks RFC 4918 with dead properties, such as lighttpd
// with mod_webdav) holds the objects under its base address; HTTP Basic
// authentication signs in (an e-mail sign-in checks the account's
// credentials with a PROPFIND and uses them from then on; an anonymous
// sign-in uses the deployment's device account, or none).
//
// GET downloads (to a temporary file beside the target, renamed when
// complete), PUT uploads (the folders above made with MKCOL first), DELETE,
// PROPFIND reads the metadata and PROPPATCH writes it: the five changeable
// fields and custom keys as properties in the namespace "urn:mirvel:" (a
// custom key must be an XML name). Transfers are libcurl on the world's
// workers, bounded by a 30 s time-out, cancelled through their token;
// completions come in request order (OrderedWork). Passwords travel only
// in the Authorization header; no log line or error text holds them.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/ICloudBackend.h"
#include "platform/cloud/OrderedWork.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Cloud {

struct WebDavCredentials {
  std::string user;
  std::string password;
};

class WebDavCloudBackend : public ICloudBackend {
 public:
  static constexpr double kTimeoutSeconds = 30.0;
  static constexpr const char* kNamespace = "urn:mirvel:";

  // `baseAddress`: http:// or https://, ending with "/" (added when missing).
  WebDavCloudBackend(Engine::World& world, std::string baseAddress, std::optional<WebDavCredentials> deviceAccount = {});

  void SetReachable(std::function<bool()> reachable) { work_.SetReachable(std::move(reachable)); }

  void SignInWithEmailAndPassword(const std::string& email, const std::string& password, SignInDone done) override;
  void SignInAnonymously(SignInDone done) override;
  void SignOut() override;
  std::optional<CloudUser> CurrentUser() const override { return user_; }

  void DownloadToFile(const std::string& path, const std::filesystem::path& localFile, Progress progress,
                      CancellationToken token, Done done) override;
  void UploadFromFile(const std::filesystem::path& localFile, const std::string& path,
                      std::optional<CloudMetadataChange> change, Progress progress, CancellationToken token,
                      MetadataDone done) override;
  void GetBytes(const std::string& path, std::uint64_t maxBytes, BytesDone done) override;
  void PutBytes(const std::string& path, std::string bytes, std::optional<CloudMetadataChange> change,
                MetadataDone done) override;
  void Delete(const std::string& path, Done done) override;
  void GetMetadata(const std::string& path, MetadataDone done) override;
  void UpdateMetadata(const std::string& path, CloudMetadataChange change, MetadataDone done) override;
  std::string DownloadUrl(const std::string& path) const override;
  std::string BucketAddress() const override { return base_; }

  // The PROPPATCH body of a change; none when a custom key is no XML name.
  static std::optional<std::string> PropPatchBody(const CloudMetadataChange& change);
  // The metadata in a PROPFIND answer (a multistatus of one response).
  static std::optional<CloudObjectMetadata> ParsePropFind(const std::string& xml, const std::string& path);

 private:
  struct Session;

  Engine::World& world_;
  std::string base_;
  std::optional<WebDavCredentials> deviceAccount_;
  std::shared_ptr<Session> session_;  // the credentials in use, shared with the workers
  std::optional<CloudUser> user_;
  OrderedWork work_;
};

}  // namespace Mirvel::Platform::Cloud
