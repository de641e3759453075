// CloudTypes: the values the cloud backend layer passes: its error kinds, the
// signed-in user, an object's metadata and a change to it, per-operation
// cancellation and analytics parameters.
// Thread rules: plain values; a CancellationToken may be shared by threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Mirvel::Platform::Cloud {

enum class CloudErrorCode {
  None,
  NotFound,         // no object at that path (httpStatus 404)
  Unauthorized,     // wrong e-mail or password, or not signed in (401)
  InvalidArgument,  // a path or an e-mail that may not be used; nothing was done
  Cancelled,        // the operation's own token was cancelled
  Network,          // the server could not be reached or the transfer broke
  Io,               // a local file could not be read or written
  Unavailable,      // the backend is not set up
  Conflict,         // the path is taken by something else: a file has the name of a folder on the way (409)
};

struct CloudError {
  CloudErrorCode code = CloudErrorCode::None;
  int httpStatus = 0;  // for storage errors: the HTTP result code (404 for NotFound)
  std::string message;
  bool Ok() const { return code == CloudErrorCode::None; }
  static CloudError Make(CloudErrorCode code, std::string message);
};

const char* CloudErrorCodeName(CloudErrorCode code);

struct CloudUser {
  std::string uid;
  std::string email;  // empty for an anonymous user
  bool isAnonymous = true;
};

struct CloudObjectMetadata {
  std::string contentType, cacheControl, contentDisposition, contentEncoding, contentLanguage;
  std::string path, name, bucket;
  std::int64_t generation = 0;
  std::int64_t metadataGeneration = 0;
  std::int64_t creationTimeMillis = 0;
  std::int64_t updatedTimeMillis = 0;
  std::int64_t sizeBytes = 0;
  std::string md5Hash;
  std::map<std::string, std::string> custom;
};

// What an upload or a metadata update changes; unset fields stay.
struct CloudMetadataChange {
  std::optional<std::string> contentType, cacheControl, contentDisposition, contentEncoding, contentLanguage;
  std::map<std::string, std::string> custom;
  bool Empty() const;
  void ApplyTo(CloudObjectMetadata& metadata) const;
};

// One operation's cancellation: cancelling it stops that operation only.
class CancellationToken {
 public:
  CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void Cancel() const { flag_->store(true); }
  bool IsCancelled() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

struct AnalyticsParameter {
  std::string name;
  std::variant<std::string, std::int64_t, double> value;
};

struct AnalyticsEvent {
  std::string name;
  std::vector<AnalyticsParameter> parameters;  // at most two
};

}  // namespace Mirvel::Platform::Cloud
