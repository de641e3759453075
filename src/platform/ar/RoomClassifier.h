// RoomClassifier: the image classifier that recognises the rooms of a venue
// in the camera picture. It lives outside the app; the app hears its
// reports: "No match", or results "label,confidence" joined by ";", best
// first, on the main thread. The simulated one reports what a test or a
// walk shows it (a room's label with a confidence).
// One per world (RoomClassifier::Of). Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Event.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

class RoomClassifier {
 public:
  static constexpr const char* kNoMatch = "No match";

  static RoomClassifier& Of(Engine::World& world);

  Engine::Event<const std::string&> OnResult;

  // A report as the classifier sends it.
  void Report(const std::string& message) { OnResult.Raise(message); }
  // The classifier sees one room: "label,confidence" (three decimals).
  void ReportRoom(const std::string& label, float confidence);
  void ReportNoMatch() { Report(kNoMatch); }
};

}  // namespace Mirvel::Platform::AR
