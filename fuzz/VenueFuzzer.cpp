// The venue file (rooms and their outlines): a refusal says why.
#include "FuzzSupport.h"
#include "ar/scene/VenueRooms.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string error;
  const auto venue = ARScene::VenueRooms::Parse(Fuzz::Text(data, size), error);
  MIRVEL_FUZZ_CHECK(venue.has_value() || !error.empty(), "a refusal without a reason");
  return 0;
}
