// The deployment file (the WebDAV device account and automatic logins): a
// refusal says why.
#include "FuzzSupport.h"
#include "data/CloudDeployment.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string error;
  const auto deployment = Data::CloudDeployment::Parse(std::string(Fuzz::Text(data, size)), error);
  MIRVEL_FUZZ_CHECK(deployment.has_value() || !error.empty(), "a refusal without a reason");
  return 0;
}
