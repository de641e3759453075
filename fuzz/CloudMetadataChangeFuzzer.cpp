// A metadata change ("Key=value" lines) as the editor's upload hands it to
// the cloud handler.
#include "FuzzSupport.h"
#include "data/CloudBackendHandler.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Data::CloudBackendHandler::ParseMetadataChange(std::string(Fuzz::Text(data, size)));
  return 0;
}
