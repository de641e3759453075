#include "ar/calibration/DeveloperARTools.h"

#include "platform/map/MapView.h"

#include <random>

#include "ar/calibration/ARCalibrationManager.h"
#include "data/DatabaseManager.h"
#include "data/GeoLocation.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "location/MapLocationService.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::ARCalibration {

namespace {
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

void EditorArDebuggingManager::GpsNextStation() {
  ARCalibrationManager* ar = Calibration();
  Location::ContentManager* content = ar ? ar->contentManager.Get() : nullptr;
  if (content && content->currentStation && Location::MapLocationService::isInstantiated())
    Location::MapLocationService::Instance()->mockPosition = {content->currentStation->latitude,
                                                              content->currentStation->longitude};
  Console("Fake AR: GPS at Next Station");
}

void EditorArDebuggingManager::QRMarker(int n) {
  ARCalibrationManager* ar = Calibration();
  if (!ar || n < 1 || n > 5) return;
  if (n <= 4 && !ar->IsAREnabled()) ar->StartAR();
  ar->SetStationFromQR(FindStation(*ar, "00" + std::to_string(n)));
}

void EditorArDebuggingManager::ARMarker001() {
  ARCalibrationManager* ar = Calibration();
  if (!ar) return;
  if (!ar->IsAREnabled()) ar->StartAR();
  // The simulated environment's marker, in front of the camera: what the
  // marker calibration looks for.
  auto& simulation = Platform::AR::ARSimulation::Of(GetWorld());
  simulation.ShowMarker(kMarkerName, simulation.InFrontOfCamera(0.5f));
}

void EditorArDebuggingManager::CreateRandomStations(int count) {
  ARCalibrationManager* ar = Calibration();
  Data::DatabaseManager* db = ar && ar->databaseManager ? ar->databaseManager() : nullptr;
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!db || !settings) return;
  const double lat = std::strtod(settings->mapStartingLat.c_str(), nullptr);
  const double lon = std::strtod(settings->mapStartingLon.c_str(), nullptr);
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

StationSwitchResult DebugStationChange::ChangeStation(const std::string& id) {
  stationId = id;
  return ChangeStation();
}

StationSwitchResult DebugStationChange::ChangeStation() {
  ARCalibrationManager* ar = Resolve(arCalibrationManager);
  if (!ar) return StationSwitchResult::NotFound;
  return SwitchStationContent(*ar, FindStation(*ar, stationId), {});
}

}  // namespace Mirvel::ARCalibration
