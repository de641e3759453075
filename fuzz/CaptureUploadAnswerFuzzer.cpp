// The CMS's answer to a capture upload, as the uploader reads it: a share
// address is made only from a plain stored name, and stays one address on
// the CMS (no "/", "?" or "#" of the name reaches it unescaped).
#include "FuzzSupport.h"
#include "data/CmsObjects.h"
#include "screens/GlimoUploader.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  const auto record = Data::ParseCMSFileObjectData(Fuzz::Text(data, size));
  if (!record) return 0;
  const std::string base = "https://cms.example.org/";
  const std::string address = Screens::GlimoUploader::ShareAddress(base, record->filename_disk, "token");
  if (address.empty()) return 0;
  const std::string name = address.substr(base.size() + 7, address.find("?access_token=") - base.size() - 7);
  MIRVEL_FUZZ_CHECK(name.find_first_of("/?#") == std::string::npos, "the stored name leaves its address: " + address);
  return 0;
}
