// SecureCredentialStore: where the app keeps secrets such as the login
// password, never in the plain player preferences. The default keeps them
// in "credentials.sealed" in the data folder, encrypted and authenticated
// with libsodium (XSalsa20-Poly1305, a fresh nonce per write) under a
// per-device key in "credentials.key", which is created with owner-only
// permissions (0600). It protects the secrets against someone who reads the
// data folder without the key file (a backup that leaves it out, a copy of
// the sealed file); it does not protect against anyone who can read files
// as the app's own user, who can read the key too. A platform with a
// hardware-backed key store would hold the key there.
//
// The store reads both files on first use and writes the sealed file on
// its own writer thread (atomically; a failed write keeps the old file).
// A sealed file that does not open under the key counts as empty (logged).
// Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Storage {

class AtomicFileWriter;

class ISecureCredentialStore {
 public:
  virtual ~ISecureCredentialStore() = default;
  virtual std::optional<std::string> Get(const std::string& key) = 0;
  virtual void Set(const std::string& key, const std::string& value) = 0;
  virtual void Delete(const std::string& key) = 0;
};

class FileSecureCredentialStore : public ISecureCredentialStore {
 public:
  static constexpr const char* kKeyFileName = "credentials.key";
  static constexpr const char* kSealedFileName = "credentials.sealed";

  explicit FileSecureCredentialStore(std::filesystem::path folder);
  ~FileSecureCredentialStore() override;

  std::optional<std::string> Get(const std::string& key) override;
  void Set(const std::string& key, const std::string& value) override;
  void Delete(const std::string& key) override;
  // Waits until the last change is on disk.
  void Flush();

  // The sealed form of `plain` under `key` (32 bytes) with `nonce` (24
  // bytes): the nonce, then the ciphertext with its tag. Open gives the
  // plain text back, or none when the bytes were changed or the key differs.
  static std::string Seal(const std::string& plain, const std::string& key, const std::string& nonce);
  static std::optional<std::string> Open(const std::string& sealed, const std::string& key);

 private:
  bool Load();
  void Save();

  std::filesystem::path folder_;
  bool loaded_ = false;
  std::string key_;
  std::map<std::string, std::string> values_;
  std::unique_ptr<AtomicFileWriter> writer_;
};

// The secure credential store of a world: the installed one, else a
// FileSecureCredentialStore on the world's data folder, made on first use.
class SecureCredentials {
 public:
  static ISecureCredentialStore& Of(Engine::World& world);
  static void Install(Engine::World& world, std::shared_ptr<ISecureCredentialStore> store);

  std::shared_ptr<ISecureCredentialStore> store;
};

}  // namespace Mirvel::Platform::Storage
