#include "app/DeveloperToolScreens.h"

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/DeveloperARTools.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/Logger.h"

namespace Mirvel::App {

void BuildDeveloperTools(Engine::World& world, Engine::Node& managers, ARCalibration::ARCalibrationManager& ar) {
  if (!General::Logger::GetBuildFlags().debugBuild) return;
  Engine::Node* node = world.CreateNode("DeveloperTools", &managers);
  auto* debugging = node->AddComponent<ARCalibration::EditorArDebuggingManager>();
  debugging->arCalibrationManager = ar.Weak<ARCalibration::ARCalibrationManager>();
  // The sample tour's office and venue entrance, for the mock GPS.
  debugging->testPositions = {{48.2085, 16.3725}, {48.2094, 16.3712}, {48.2099, 16.3700}};
  auto* change = node->AddComponent<ARCalibration::DebugStationChange>();
  change->arCalibrationManager = ar.Weak<ARCalibration::ARCalibrationManager>();
}

bool UseDeveloperTool(Engine::World& world, const std::string& tool, const std::string& station) {
  if (tool == "jumpToStation") {
    auto* change = world.FindComponent<ARCalibration::DebugStationChange>(true);
    if (!change) return false;
    const auto result = change->ChangeStation(station);
    Transcript::Of(world).Write("developer: jump to station " + station +
                                (result == ARCalibration::StationSwitchResult::Started  ? " started"
                                 : result == ARCalibration::StationSwitchResult::Guarded ? " guarded, current rebuilt"
                                 : result == ARCalibration::StationSwitchResult::Initializing ? " refused, building"
                                                                                               : " refused, not found"));
    return result != ARCalibration::StationSwitchResult::NotFound;
  }
  auto* debugging = world.FindComponent<ARCalibration::EditorArDebuggingManager>(true);
  if (!debugging) return false;
  debugging->ARMarker001();
  Transcript::Of(world).Write("developer: marker scan faked");
  return true;
}

}  // namespace Mirvel::App
