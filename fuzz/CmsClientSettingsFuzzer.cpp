// The CMS client settings file: read, or refused with a reason.
#include "FuzzSupport.h"
#include "data/CmsClientSettingsFile.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string error;
  const auto settings = Data::ParseCmsClientSettings(Fuzz::Text(data, size), &error);
  if (!settings) MIRVEL_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
  else MIRVEL_FUZZ_CHECK(!settings->cmsBaseAddress.empty() && settings->cmsBaseAddress.back() == '/', "a base address without its slash");
  return 0;
}
