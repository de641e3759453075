// The sealed credential store's two files: the key file as found, and the
// sealed file as found or holding the input as its opened text (so the
// reader behind the seal is reached). Whatever the files hold, the store
// opens, a value set can be read back, and its files then open again.
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "platform/storage/SecureCredentialStore.h"

using namespace Mirvel;
using Platform::Storage::FileSecureCredentialStore;

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char name[] = "/tmp/mirvel-fuzz-credentials-XXXXXX";
    if (!::mkdtemp(name)) Fuzz::Fail("mkdtemp", "no folder");
    return std::filesystem::path(name);
  }();
  return folder;
}

const std::string kKey(32, 'k');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  if (size == 0) return 0;
  const std::string rest(Fuzz::Text(data + 1, size - 1));
  const std::filesystem::path keyFile = Folder() / FileSecureCredentialStore::kKeyFileName;
  const std::filesystem::path sealedFile = Folder() / FileSecureCredentialStore::kSealedFileName;
  std::error_code ec;
  std::filesystem::remove(sealedFile, ec);
  switch (data[0] % 3) {
    case 0:  // a key file of any bytes
      Fuzz::WriteFile(keyFile, rest);
      break;
    case 1:  // a sealed file of any bytes
      Fuzz::WriteFile(keyFile, kKey);
      Fuzz::WriteFile(sealedFile, rest);
      break;
    default:  // a sealed file that opens to the input
      Fuzz::WriteFile(keyFile, kKey);
      Fuzz::WriteFile(sealedFile, FileSecureCredentialStore::Seal(rest, kKey, std::string(24, 'n')));
      break;
  }
  std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  {
    FileSecureCredentialStore store(Folder());
    store.Get("LoginPassword");
    store.Set("LoginPassword", "secret");
    MIRVEL_FUZZ_CHECK(store.Get("LoginPassword") == std::optional<std::string>("secret"), "a value set is gone");
    store.Flush();
  }
  FileSecureCredentialStore again(Folder());
  MIRVEL_FUZZ_CHECK(again.Get("LoginPassword") == std::optional<std::string>("secret"),
                    "the files the store wrote do not open again");
  return 0;
}
