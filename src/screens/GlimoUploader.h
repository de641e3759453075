// GlimoUploader: the capture view's uploads. A capture goes to the CMS's
// `files` collection as a multipart POST (the text part "folder" with the
// capture folder id, the file part "file" with the file's MIME type and
// name; "Authorization: Bearer" with the project's CMS token); the answer's
// file record gives the share address
//   <cms base>assets/<filename_disk>?access_token=<read-only token>
// whose QR code (256 by 256) the view shows, and which, when the project
// asks for it, is posted to the chat webhook as {"text": ...}.
//
// Only a 2xx answer counts as an upload. A `filename_disk` that is not one
// plain path segment is refused. The tokens and the webhook address are
// secrets: they go only to https or loopback addresses (Cms::MayCarryToken)
// and never into a report, an error text or a log line (Redact).
//
// Owned by the capture view; completions are dropped once it is gone.
// Thread rules: main thread only; completions come on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/WeakPtr.h"
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::Platform::Net {
class IHttpClient;
}

namespace Mirvel::Screens {

struct GlimoUploadSettings {
  std::string cmsBaseAddress;  // ends in "/"
  std::string captureFolderId;
  std::string accessToken;         // secret
  std::string shareReadOnlyToken;  // secret
  bool postToSlack = false;
  std::string slackWebhookUrl;  // secret: the address itself grants posting
  std::string leadingSlackMessage = "A new Glimo was captured!";
};

enum class GlimoUploadStatus {
  Uploaded = 0,  // a 2xx answer with a usable file record
  NoRecord = 1,  // a 2xx answer without one: the QR image shows empty
  Failed = 2,    // no answer, an error status, an unparsable body, a refused request
};

struct GlimoUploadResult {
  GlimoUploadStatus status = GlimoUploadStatus::Failed;
  std::string shareAddress;  // carries the read-only token: never log it as is
  std::shared_ptr<Engine::Texture2D> qrCode;  // 256 by 256 when Uploaded
  std::string error;                          // safe for logs
};

class GlimoUploader {
 public:
  static constexpr int kQrCodeSide = 256;

  GlimoUploader(GlimoUploadSettings settings, std::shared_ptr<Platform::Net::IHttpClient> client);
  // Cancels what is still in flight.
  ~GlimoUploader();
  GlimoUploader(const GlimoUploader&) = delete;
  GlimoUploader& operator=(const GlimoUploader&) = delete;

  void Upload(const std::filesystem::path& file, std::function<void(const GlimoUploadResult&)> done);
  // Posts the address to the webhook when the project asks for it and both
  // the webhook address and glimoUrl are set.
  void PostToSlackWebHook(const std::string& glimoUrl);

  // Every secret of the settings replaced by "***", and the query tokens of
  // any address in it.
  std::string Redact(std::string text) const;

  // Empty when filenameDisk is not one plain path segment.
  static std::string ShareAddress(const std::string& cmsBase, const std::string& filenameDisk,
                                  const std::string& readOnlyToken);
  static std::string SlackText(const std::string& leadingMessage, const std::string& glimoUrl);
  static std::string GlimoPostJson(const std::string& text);
  // A 256-by-256 texture of the text's QR code; nullptr when it does not fit.
  static std::shared_ptr<Engine::Texture2D> QrCodeTexture(const std::string& text);

  const GlimoUploadSettings& Settings() const { return settings_; }

  // One line per upload and post ("uploaded ...", "upload failed: ..."),
  // already redacted.
  std::function<void(const std::string&)> report;

 private:
  void Report(const std::string& line) const;
  void Keep(Platform::Net::HttpRequestHandle handle);

  GlimoUploadSettings settings_;
  std::shared_ptr<Platform::Net::IHttpClient> client_;
  std::vector<Platform::Net::HttpRequestHandle> inFlight_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Screens
