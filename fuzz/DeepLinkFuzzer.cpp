// Deep links as the system hands them to the app: an accepted link names a
// station id within its bound, and a refusal says why.
#include "FuzzSupport.h"
#include "data/DeepLinkManager.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string why;
  const auto link =
      Data::DeepLinkManager::ParseLink(Fuzz::Text(data, size), "mirvel", "https://share.example.org/tour/", &why);
  if (!link) {
    MIRVEL_FUZZ_CHECK(!why.empty(), "a refusal without a reason");
    return 0;
  }
  MIRVEL_FUZZ_CHECK(link->stationId.size() <= Data::DeepLinkManager::kMaxStationIdLength, "a station id too long");
  return 0;
}
