// FolderCloudBackend: the embedded cloud backend. A folder on disk stands
// for the backend: "accounts.json" holds the accounts (e-mail, user id and
// a salted libsodium password hash, never a password), "bucket/" the stored
// objects by path and "metadata/" one JSON file per object. Every device of
// one run that is given the same folder sees the same accounts and objects,
// so one device's upload is another's download.
//
// File work runs on the world's workers; completions come back on the main
// thread (the ICloudBackend contract), in the order the operations were
// asked for, as over one connection. Object writes are atomic (temporary
// file, then rename); accounts are changed under a process-wide lock.
// Owner: whoever installs it for a world (CloudServices); no longer than
// that world. Thread rules: main thread only, apart from CreateAccount.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/WeakPtr.h"
#include "platform/cloud/ICloudBackend.h"
#include "platform/cloud/OrderedWork.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Cloud {

class FolderCloudBackend : public ICloudBackend {
 public:
  static constexpr const char* kAccountsFileName = "accounts.json";

  FolderCloudBackend(Engine::World& world, std::filesystem::path folder);

  // Adds an account (or sets a new password for it) in `folder`: the e-mail
  // case-folded, the password hashed with a fresh salt. Blocks while it
  // hashes: for setting up a deployment or a test, not for the main loop.
  static CloudError CreateAccount(const std::filesystem::path& folder, const std::string& email,
                                  const std::string& password);

  // Stores `bytes` at `path` in `folder`, as a deployment sets up an
  // account's files. Blocking, like CreateAccount.
  static CloudError PutFile(const std::filesystem::path& folder, const std::string& path, const std::string& bytes);

  void SignInWithEmailAndPassword(const std::string& email, const std::string& password, SignInDone done) override;
  void SignInAnonymously(SignInDone done) override;
  void SignOut() override { user_.reset(); }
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
  std::string BucketAddress() const override;

  const std::filesystem::path& Folder() const { return folder_; }
  // Asked (on a worker) before each operation; while it says no, operations
  // fail with Network "Network is not reachable", as a phone offline would.
  void SetReachable(std::function<bool()> reachable) { work_.SetReachable(std::move(reachable)); }

 private:
  template <class Work, class Reply>
  void Post(Work work, Reply reply);

  Engine::World& world_;
  std::filesystem::path folder_;
  std::optional<CloudUser> user_;
  OrderedWork work_;
};

namespace internal {
// The folder's own files as the backend reads them, for the fuzz target:
// the accounts file's list (an empty list for a file that is no such list),
// written again as JSON text, and one object's metadata file.
std::string ReadAccountsText(const std::filesystem::path& file);
CloudObjectMetadata ReadMetadataFile(const std::filesystem::path& folder, const std::string& normalPath);
}  // namespace internal

}  // namespace Mirvel::Platform::Cloud
