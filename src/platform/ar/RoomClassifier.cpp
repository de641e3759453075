/*
 * Turns one room sighting into a single-result message and raises it through Report: "Hall" with
 * 0.5 goes out as "Hall,0.500".
 */
#include "platform/ar/RoomClassifier.h"

#include <cstdio>

#include "engine/World.h"

namespace Mirvel::Platform::AR {

RoomClassifier& RoomClassifier::Of(Engine::World& world) { return world.Service<RoomClassifier>(); }

void RoomClassifier::ReportRoom(const std::string& label, float confidence) {
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", static_cast<double>(confidence));
  Report(label + "," + number);
}

}  // namespace Mirvel::Platform::AR
