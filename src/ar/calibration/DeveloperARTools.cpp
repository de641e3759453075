/*
 * Feeds the AR and location code made-up inputs so that a site can be tried out without being
 * there. The GPS methods overwrite the location service's mockPosition. The marker methods switch
 * AR on where needed, glide the simulated camera to a pose configured for the current project, and
 * only then select the station or show the marker; without such a pose they act at once. Most
 * methods find the calibration manager through one shared lookup and do nothing when it is
 * missing.
 */
#include "ar/calibration/DeveloperARTools.h"

#include "platform/map/MapView.h"

#include <random>

#include "ar/calibration/ARCalibrationManager.h"
#include "data/DatabaseManager.h"
#include "data/GeoLocation.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "location/MapLocationService.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::ARCalibration {

namespace {
// The assigned pointer wins over the singleton, which is asked for only once it exists. The result
// is null when neither is there, so callers have to test it.
ARCalibrationManager* Resolve(const Engine::WeakPtr<ARCalibrationManager>& weak) {
  if (ARCalibrationManager* a = weak.Get()) return a;
  return ARCalibrationManager::isInstantiated() ? ARCalibrationManager::Instance() : nullptr;
}
void Console(std::string_view text) { General::Logger::LogToConsole(std::string(text)); }
}  // namespace

ARCalibrationManager* EditorArDebuggingManager::Calibration() const { return Resolve(arCalibrationManager); }

void EditorArDebuggingManager::ShowSimulatedAR(bool show) {
  if (Engine::Node* environment = simulatedAREnvironment.Get()) environment->SetActive(show);
}

void EditorArDebuggingManager::GpsAccuracyChanged() { Console("fake gps accuracy changed"); }

// An index past the end of testPositions leaves the mock position as it was. The log line is
// written in either case, so it doesn't prove that the position moved.
void EditorArDebuggingManager::SetMock(std::size_t index, const char* log) {
  if (index < testPositions.size() && Location::MapLocationService::isInstantiated())
    Location::MapLocationService::Instance()->mockPosition = testPositions[index];
  Console(log);
}

void EditorArDebuggingManager::GpsToMapCenter() {
  Platform::Map::MapView* map = mapView.Get();
  if (map && Location::MapLocationService::isInstantiated()) {
    const Platform::Map::Vector2d& centre = map->CenterLatitudeLongitude();
    Location::MapLocationService::Instance()->mockPosition = {centre.x, centre.y};
  }
  Console("Fake AR: GPS at Map Center");
}

void EditorArDebuggingManager::GpsAtOffice() { SetMock(0, "Fake AR: GPS Position at Office"); }
void EditorArDebuggingManager::GpsTamseyEntrance() { SetMock(1, "Fake AR: GPS at Tamsey entrance"); }
void EditorArDebuggingManager::GpsTamseyMiddle() { SetMock(2, "Fake AR: GPS at Tamsey middle"); }

// Uses the station the content manager currently holds; without one the mock position stays put.
void EditorArDebuggingManager::GpsNextStation() {
  ARCalibrationManager* ar = Calibration();
  Location::ContentManager* content = ar ? ar->contentManager.Get() : nullptr;
  if (content && content->currentStation && Location::MapLocationService::isInstantiated())
    Location::MapLocationService::Instance()->mockPosition = {content->currentStation->latitude,
                                                              content->currentStation->longitude};
  Console("Fake AR: GPS at Next Station");
}

// Null means that the current project has no pose for this marker, which callers take as the sign
// to skip the camera move. Both lookups use find, so asking never adds empty entries to the map.
const EditorArDebuggingManager::SimulatedCameraPose* EditorArDebuggingManager::PoseFor(int marker) const {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings) return nullptr;
  const auto project = simulatedCameraPoses.find(settings->projectName);
  if (project == simulatedCameraPoses.end()) return nullptr;
  const auto pose = project->second.find(marker);
  return pose == project->second.end() ? nullptr : &pose->second;
}

// Returns at once; `arrived` runs about 1.5 s later, after the 0.5 s delay and the 1 s glide. An
// empty `arrived` is allowed.
void EditorArDebuggingManager::TweenCameraTo(const SimulatedCameraPose& pose, std::function<void()> arrived) {
  Engine::World& world = GetWorld();
  const Platform::AR::Pose to{glm::vec3(pose.x, kCameraHeight, pose.z),
                              Engine::Math::EulerToQuat(glm::vec3(pose.pitch, pose.yaw, 0.0f))};
  Own(world.GetScheduler().After(
      kTweenDelaySeconds,
      [this, &world, to, arrived = std::move(arrived)] {
        auto& simulation = Platform::AR::ARSimulation::Of(world);
        // Read when the delay is over, not when the method is called, so the glide starts from
        // wherever the camera is by then and doesn't jump.
        const Platform::AR::Pose from = simulation.CameraPose();
        world.Tweens()
            .Float(0.0f, 1.0f, kTweenSeconds,
                   [&world, from, to](float t) {
                     Platform::AR::ARSimulation::Of(world).SetCameraPose(
                         {glm::mix(from.position, to.position, t), glm::slerp(from.rotation, to.rotation, t)});
                   })
            .SetEase(Engine::Ease::InOutSine)
            .SetTarget(Anchor().Flag())
            .OnComplete([arrived] {
              if (arrived) arrived();
            });
      },
      Anchor().Flag()));
}

// Numbers outside 1..5 are ignored, which keeps the id at three characters: 3 becomes "003". With
// a configured pose the station is selected when the camera arrives, otherwise immediately.
void EditorArDebuggingManager::QRMarker(int n) {
  ARCalibrationManager* ar = Calibration();
  if (!ar || n < 1 || n > 5) return;
  const std::string station = "00" + std::to_string(n);
  if (const SimulatedCameraPose* pose = PoseFor(n)) {
    // The project's simulated site shows this code: the camera goes to look at it.
    if (!ar->IsAREnabled()) ar->StartAR();
    // The id is captured by value because this method has returned by the time the camera arrives.
    // The manager is looked up again for the same reason, as it may be gone by then.
    TweenCameraTo(*pose, [this, station] {
      if (ARCalibrationManager* a = Calibration()) a->SetStationFromQR(FindStation(*a, station));
    });
    return;
  }
  // Without a pose, code 5 selects its station but leaves AR as it is, while 1 to 4 also start AR.
  if (n <= 4 && !ar->IsAREnabled()) ar->StartAR();
  ar->SetStationFromQR(FindStation(*ar, station));
}

void EditorArDebuggingManager::ARMarker001() {
  ARCalibrationManager* ar = Calibration();
  if (!ar) return;
  if (!ar->IsAREnabled()) ar->StartAR();
  // The simulated environment's marker, in front of the camera: what the
  // marker calibration looks for.
  Engine::World& world = GetWorld();
  // The marker is placed relative to the camera at the moment this runs, so it has to follow the
  // glide; shown earlier, it would stay where the camera used to be.
  auto showMarker = [&world] {
    auto& simulation = Platform::AR::ARSimulation::Of(world);
    simulation.ShowMarker(kMarkerName, simulation.InFrontOfCamera(0.5f));
  };
  if (const SimulatedCameraPose* pose = PoseFor(0)) {
    TweenCameraTo(*pose, showMarker);
    return;
  }
  showMarker();
}

// Scatters stations up to 0.01 degrees from the project's map start in each direction: a start
// latitude of 48.0 gives values from 47.99 to 48.01. The database changed event is triggered here
// once after the loop, even when count is zero.
void EditorArDebuggingManager::CreateRandomStations(int count) {
  ARCalibrationManager* ar = Calibration();
  Data::DatabaseManager* db = ar && ar->databaseManager ? ar->databaseManager() : nullptr;
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!db || !settings) return;
  const double lat = std::strtod(settings->mapStartingLat.c_str(), nullptr);
  const double lon = std::strtod(settings->mapStartingLon.c_str(), nullptr);
  // Each call takes the next seed, so repeated calls give different positions, while starting
  // again from the same randomSeed repeats the same series.
  std::mt19937 random(randomSeed++);
  std::uniform_real_distribution<double> offset(-0.01, 0.01);
  for (int i = 0; i < count; ++i) {
    Data::GeoLocation at;
    at.latitude = lat + offset(random);
    at.longitude = lon + offset(random);
    db->CreateStation(at, false, true);
  }
  db->TriggerDatabaseChangedEvent();
}

// The id is kept in stationId, so a later call without an argument goes to the same station.
StationSwitchResult DebugStationChange::ChangeStation(const std::string& id) {
  stationId = id;
  return ChangeStation();
}

// NotFound is returned here only when there is no calibration manager; otherwise the result is
// whatever SwitchStationContent makes of the station looked up.
StationSwitchResult DebugStationChange::ChangeStation() {
  ARCalibrationManager* ar = Resolve(arCalibrationManager);
  if (!ar) return StationSwitchResult::NotFound;
  return SwitchStationContent(*ar, FindStation(*ar, stationId), {});
}

}  // namespace Mirvel::ARCalibration
