// The built-in content index: every folder it names stays inside the
// resources, and a warning line holds no control character.
#include "FuzzSupport.h"
#include "data/LocalDownloadHandler.h"
#include "platform/storage/FileNames.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::vector<std::string> warnings;
  for (const std::string& folder : Data::LocalDownloadHandler::ContentIndexFolders(Fuzz::Text(data, size), warnings))
    MIRVEL_FUZZ_CHECK(Platform::Storage::IsSafeRelativePath(folder), "a folder outside the resources: " + folder);
  for (const std::string& warning : warnings)
    MIRVEL_FUZZ_CHECK(!Platform::Storage::HasControlCharacter(warning), "a control character in a warning");
  return 0;
}
