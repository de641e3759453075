// ICloudBackend: the cloud backend as the app takes it from outside: sign-in
// with e-mail and password or anonymously, and object storage by path
// (files, bytes, deletion, metadata, download address). FolderCloudBackend
// is the embedded default (a folder shared by the devices of one run);
// WebDavCloudBackend is the networked one. Analytics go to an
// IAnalyticsSink.
//
// Contract of every operation with `done`: it is called exactly once, on
// the main thread, in a later frame (never inside the call), unless the
// backend is destroyed first. Paths are checked (NormalizeObjectPath); a
// path that may not be used fails with InvalidArgument. An operation whose
// token is cancelled before it ends fails with Cancelled and leaves no
// half-written file. Passwords never reach a log line or an error text.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/cloud/CloudTypes.h"

namespace Mirvel::Platform::Cloud {

class ICloudBackend {
 public:
  using SignInDone = std::function<void(CloudError, std::optional<CloudUser>)>;
  using Done = std::function<void(CloudError)>;
  using MetadataDone = std::function<void(CloudError, std::optional<CloudObjectMetadata>)>;
  using BytesDone = std::function<void(CloudError, std::string)>;
  // Bytes transferred and the total (0 when not known).
  using Progress = std::function<void(std::uint64_t, std::uint64_t)>;

  virtual ~ICloudBackend() = default;

  virtual void SignInWithEmailAndPassword(const std::string& email, const std::string& password, SignInDone done) = 0;
  virtual void SignInAnonymously(SignInDone done) = 0;
  virtual void SignOut() = 0;
  virtual std::optional<CloudUser> CurrentUser() const = 0;

  virtual void DownloadToFile(const std::string& path, const std::filesystem::path& localFile, Progress progress,
                              CancellationToken token, Done done) = 0;
  virtual void UploadFromFile(const std::filesystem::path& localFile, const std::string& path,
                              std::optional<CloudMetadataChange> change, Progress progress, CancellationToken token,
                              MetadataDone done) = 0;
  // The whole object, refused (Io) when larger than maxBytes.
  virtual void GetBytes(const std::string& path, std::uint64_t maxBytes, BytesDone done) = 0;
  virtual void PutBytes(const std::string& path, std::string bytes, std::optional<CloudMetadataChange> change,
                        MetadataDone done) = 0;
  virtual void Delete(const std::string& path, Done done) = 0;
  virtual void GetMetadata(const std::string& path, MetadataDone done) = 0;
  virtual void UpdateMetadata(const std::string& path, CloudMetadataChange change, MetadataDone done) = 0;
  // Where the object can be fetched from (empty for a path that may not be used).
  virtual std::string DownloadUrl(const std::string& path) const = 0;
  // The bucket's address, for the console.
  virtual std::string BucketAddress() const = 0;
};

// Where analytics events go. The default appends them as JSON lines to a
// file; nothing is reported back.
class IAnalyticsSink {
 public:
  virtual ~IAnalyticsSink() = default;
  virtual void LogEvent(const AnalyticsEvent& event) = 0;
  virtual void SetCollectionEnabled(bool enabled) = 0;
  virtual void SetSessionTimeoutSeconds(double seconds) = 0;
};

}  // namespace Mirvel::Platform::Cloud
