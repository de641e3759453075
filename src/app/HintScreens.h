// The app's hint bubbles: Global's first-station hint, armed on the current
// station's marker the first time the map's markers are placed (a touch on
// any marker or an AR change cancels it), and the next-scene hint that the
// point-of-interest panel arms on the scene selector's Next button. Both
// write "hint:" lines to the transcript when they show and hide.
//
// Built once with the main scene; lives as long as it.
#pragma once

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Location {
class ContentManager;
class MapController;
class StationMarkerSet;
}  // namespace Mirvel::Location

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::General {
class Global;
}

namespace Mirvel::App {

struct HintParts {
  Engine::Node* canvas = nullptr;
  Location::MapController* map = nullptr;
  Location::StationMarkerSet* markers = nullptr;
  Location::ContentManager* content = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  General::Global* global = nullptr;
};

void BuildHints(Engine::World& world, const HintParts& parts);

}  // namespace Mirvel::App
