/*
 * Adds a debugging manager, a small switched-off AR site and a station switcher to debug builds,
 * and lets a script drive them by name. The build step puts the tools under one node and gives
 * them weak pointers to the calibration manager. The drive step keeps no pointers of its own: it
 * searches the world at each call, so where nothing was built it answers false.
 */
#include "app/DeveloperToolScreens.h"

#include <string>
#include <utility>
#include <vector>

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/DeveloperARTools.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "platform/map/MapView.h"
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
  // Looked up once: a map view created after this call stays unlinked.
  if (auto* map = world.FindComponent<Platform::Map::MapView>(true)) debugging->mapView = map->Weak<Platform::Map::MapView>();
  // A small simulated site: a floor and a copy of the station marker; off until switched on.
  Engine::Node* site = world.CreateNode("SimulatedAREnvironment", node);
  auto* environment = site->AddComponent<ARCalibration::SimulatedAREnvironmentController>();
  Engine::Node* ground = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, site);
  ground->SetName("Ground");
  ground->SetLocalEulerAngles(glm::vec3(90.0f, 0.0f, 0.0f));
  // After the quarter turn about x, the quad's local x and y span the floor, so the size goes on
  // those two axes and z stays 1.
  ground->SetLocalScale(glm::vec3(20.0f, 20.0f, 1.0f));
  environment->ground = ground->Weak();
  Engine::Node* marker = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, site);
  marker->SetName(ARCalibration::EditorArDebuggingManager::kMarkerName);
  marker->SetLocalPosition(glm::vec3(0.0f, 1.4f, 2.0f));
  marker->SetLocalScale(glm::vec3(0.3f, 0.3f, 1.0f));
  if (auto* renderer = marker->GetComponent<Engine::MeshRenderer>())
    environment->ARMarkers.push_back(renderer->Weak<Engine::MeshRenderer>());
  site->SetActive(false);
  debugging->simulatedAREnvironment = site->Weak();
  // The projects whose sites are modelled: the camera stands half a metre
  // before the marker copy to see a code or the marker.
  const ARCalibration::EditorArDebuggingManager::SimulatedCameraPose beforeMarker{0.0f, 1.5f, 0.0f, 0.0f};
  // The inner loop includes both ends: Yarrowgate with 5 gets poses 0 to 5, six entries, and Kelvo
  // with 1 gets 0 and 1. Inside it, marker is the number and hides the node of the same name.
  for (const auto& [project, markers] : std::vector<std::pair<std::string, int>>{{"Yarrowgate", 5}, {"Tours", 4}, {"Kelvo", 1}})
    for (int marker = 0; marker <= markers; ++marker) debugging->simulatedCameraPoses[project][marker] = beforeMarker;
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
    // A guarded switch or one refused during building still counts as true; the transcript line
    // tells these cases apart.
    return result != ARCalibration::StationSwitchResult::NotFound;
  }
  // The name is not tested further: a tool other than jumpToStation fakes the marker scan, and
  // station goes unused.
  auto* debugging = world.FindComponent<ARCalibration::EditorArDebuggingManager>(true);
  if (!debugging) return false;
  debugging->ARMarker001();
  Transcript::Of(world).Write("developer: marker scan faked");
  return true;
}

}  // namespace Mirvel::App
