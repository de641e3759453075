// The folder backend's own files, as found in its folder: the accounts file
// always gives a list of accounts, and an object's metadata keeps its path.
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/cloud/FolderCloudBackend.h"

using namespace Mirvel;

namespace {

// Made once per process on the first call and reused by later inputs. mkdtemp fills in the X's in
// place, so the name must be a writable array. The subfolders are created here because WriteFile's
// fopen creates none.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char name[] = "/tmp/mirvel-fuzz-cloud-XXXXXX";
    if (!::mkdtemp(name)) Fuzz::Fail("mkdtemp", "no folder");
    std::filesystem::create_directories(std::filesystem::path(name) / "metadata/tours");
    return std::filesystem::path(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const std::string_view text = Fuzz::Text(data, size);
  Fuzz::WriteFile(Folder() / "accounts.json", text);
  // With exceptions off, text that is not JSON gives a discarded value, which fails the is_object
  // test below instead of throwing.
  const nlohmann::json accounts =
      nlohmann::json::parse(Platform::Cloud::internal::ReadAccountsText(Folder() / "accounts.json"), nullptr, false);
  // The order matters: on a const object, operator[] needs the key to exist.
  MIRVEL_FUZZ_CHECK(accounts.is_object() && accounts.contains("accounts") && accounts["accounts"].is_array(),
                    "the accounts file gave no list of accounts");

  // An object's metadata file is its path plus another ".json", hence the doubled ending.
  Fuzz::WriteFile(Folder() / "metadata/tours/a.json.json", text);
  const auto m = Platform::Cloud::internal::ReadMetadataFile(Folder(), "tours/a.json");
  MIRVEL_FUZZ_CHECK(m.path == "tours/a.json" && m.name == "a.json", "the metadata moved the object: " + m.path);
  return 0;
}
