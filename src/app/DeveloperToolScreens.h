// The developer AR tools, placed in debug builds only: the debugging
// manager (simulated environment, mock GPS test positions, fake QR and
// marker scans, random stations) and the station switch by id, on the
// main scene's "DeveloperTools" node. UseDeveloperTool drives them for
// mirvel's "jumpToStation" and "fakeMarkerScan" steps.
#pragma once

#include <string>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::App {

void BuildDeveloperTools(Engine::World& world, Engine::Node& managers, ARCalibration::ARCalibrationManager& ar);
// False without the tools (a release build) or, for a jump, without the station.
bool UseDeveloperTool(Engine::World& world, const std::string& tool, const std::string& station);

}  // namespace Mirvel::App
