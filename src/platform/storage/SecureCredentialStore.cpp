/*
 * Keeps secrets in a map in memory and mirrors the whole map to one sealed file. Get, Set and
 * Delete each go through Load, which on its first call obtains the key and fills the map; after a
 * change, Save seals the map and queues it on the writer thread. Memory can therefore be ahead of
 * the disk until Flush returns. SecureCredentials picks the store a world uses.
 */
#include "platform/storage/SecureCredentialStore.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Storage {

namespace fs = std::filesystem;

namespace {

// Reads the key, or makes one: created with O_EXCL and mode 0600, so it is
// never readable by others, not even for a moment.
std::optional<std::string> ReadOrCreateKey(const fs::path& file) {
  // Only a file of exactly the key length counts; otherwise a new key is made below.
  if (std::optional<std::string> key = ReadWholeFile(file); key && key->size() == crypto_secretbox_KEYBYTES) {
    ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    return key;
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::remove(file, ec);
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::nullopt;
  // A short write counts as failure too; a cut key would not pass the length test on the next
  // start.
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) return std::nullopt;
  SyncFolder(file.parent_path());
  return key;
}

}  // namespace

FileSecureCredentialStore::FileSecureCredentialStore(fs::path folder)
    : folder_(std::move(folder)), writer_(std::make_unique<AtomicFileWriter>()) {}

// Defined here because the header only declares AtomicFileWriter, and unique_ptr needs the full
// type to delete it. Deleting it writes what is still queued.
FileSecureCredentialStore::~FileSecureCredentialStore() = default;

std::string FileSecureCredentialStore::Seal(const std::string& plain, const std::string& key, const std::string& nonce) {
  // The nonce takes 24 bytes, the tag 16, then comes the ciphertext: 5 plain bytes give 45. Sizes
  // are not tested here, so the caller must pass a 32-byte key and a 24-byte nonce.
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  std::copy(nonce.begin(), nonce.begin() + crypto_secretbox_NONCEBYTES, sealed.begin());
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data() + crypto_secretbox_NONCEBYTES),
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        reinterpret_cast<const unsigned char*>(nonce.data()),
                        reinterpret_cast<const unsigned char*>(key.data()));
  return sealed;
}

std::optional<std::string> FileSecureCredentialStore::Open(const std::string& sealed, const std::string& key) {
  // Tested before the subtraction below, which would wrap on fewer than 40 bytes; exactly 40 can
  // only hold an empty text.
  if (key.size() != crypto_secretbox_KEYBYTES || sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 reinterpret_cast<const unsigned char*>(sealed.data() + crypto_secretbox_NONCEBYTES),
                                 sealed.size() - crypto_secretbox_NONCEBYTES,
                                 reinterpret_cast<const unsigned char*>(sealed.data()),
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return std::nullopt;
  return plain;
}

bool FileSecureCredentialStore::Load() {
  if (loaded_) return !key_.empty();
  // Set before the work, so a failure is not tried again: key_ stays empty and later calls return
  // false.
  loaded_ = true;
  if (sodium_init() < 0) {
    Engine::Log::Error("Secure credentials: libsodium could not start; nothing is kept");
    return false;
  }
  std::optional<std::string> key = ReadOrCreateKey(folder_ / kKeyFileName);
  if (!key) {
    Engine::Log::Error("Secure credentials: the device key could not be made; nothing is kept");
    return false;
  }
  key_ = *key;
  std::optional<std::string> sealed = ReadWholeFile(folder_ / kSealedFileName);
  if (!sealed) return true;
  std::optional<std::string> plain = Open(*sealed, key_);
  // A failed Open, too deep nesting and bad JSON all end as a value that is not an object, so one
  // test covers them.
  nlohmann::json parsed =
      plain && Engine::JsonNestingWithin(*plain) ? nlohmann::json::parse(*plain, nullptr, false) : nlohmann::json();
  if (!parsed.is_object()) {
    Engine::Log::Warning("Secure credentials: the sealed file does not open under this device's key; starting empty");
    return true;
  }
  for (const auto& [k, v] : parsed.items())
    if (v.is_string()) values_[k] = v.get<std::string>();
  return true;
}

void FileSecureCredentialStore::Save() {
  nlohmann::json plain = nlohmann::json::object();
  for (const auto& [k, v] : values_) plain[k] = v;
  // A nonce must not repeat under one key, or the two ciphertexts would reveal how their texts
  // differ; hence a new one for each write.
  std::string nonce(crypto_secretbox_NONCEBYTES, '\0');
  randombytes_buf(nonce.data(), nonce.size());
  writer_->Write(folder_ / kSealedFileName, Seal(plain.dump(), key_, nonce));
}

std::optional<std::string> FileSecureCredentialStore::Get(const std::string& key) {
  if (!Load()) return std::nullopt;
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void FileSecureCredentialStore::Set(const std::string& key, const std::string& value) {
  if (!Load()) {
    // Callers test with Get whether it is held; the reason is said here, every time.
    Engine::Log::Error("Secure credentials: '" + key + "' was not stored: there is no device key");
    return;
  }
  values_[key] = value;
  Save();
}

void FileSecureCredentialStore::Delete(const std::string& key) {
  if (!Load()) return;
  if (values_.erase(key) != 0) Save();
}

void FileSecureCredentialStore::Flush() { writer_->Flush(); }

ISecureCredentialStore& SecureCredentials::Of(Engine::World& world) {
  SecureCredentials& service = world.Service<SecureCredentials>();
  // The returned reference is valid only while a shared_ptr holds the store, so do not keep one
  // across Install.
  if (!service.store) service.store = std::make_shared<FileSecureCredentialStore>(world.DataFolder());
  return *service.store;
}

// Installing a null store makes the next Of fall back to the file store.
void SecureCredentials::Install(Engine::World& world, std::shared_ptr<ISecureCredentialStore> store) {
  world.Service<SecureCredentials>().store = std::move(store);
}

}  // namespace Mirvel::Platform::Storage
