// Answers of the routing service: a route that reads has waypoints on the
// earth.
#include <cmath>

#include "FuzzSupport.h"
#include "platform/map/RouteApiDirectionsService.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const Platform::Map::DirectionsResponse answer =
      Platform::Map::RouteApiDirectionsService::ParseAnswer(std::string(Fuzz::Text(data, size)));
  if (answer.status != Platform::Map::DirectionsStatus::Ok) return 0;
  for (const auto& route : answer.routes)
    for (const auto& point : route.geometry)
      MIRVEL_FUZZ_CHECK(Platform::Map::IsValidLatLon(point), "a waypoint off the earth");
  return 0;
}
