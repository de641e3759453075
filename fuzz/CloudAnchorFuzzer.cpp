// Hosted anchor records of the cloud anchor store: a record that reads
// writes a text that reads back the same.
#include "FuzzSupport.h"
#include "platform/ar/ICloudAnchorService.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Platform::AR::HostedAnchorRecord record;
  if (!Platform::AR::DecodeHostedAnchor(Fuzz::Text(data, size), record)) return 0;
  const std::string written = Platform::AR::EncodeHostedAnchor(record);
  Platform::AR::HostedAnchorRecord again;
  MIRVEL_FUZZ_CHECK(Platform::AR::DecodeHostedAnchor(written, again), "what was written does not read back:\n" + written);
  MIRVEL_FUZZ_CHECK(Platform::AR::EncodeHostedAnchor(again) == written, "written twice, two texts:\n" + written);
  return 0;
}
