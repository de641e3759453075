// Developer AR tools, placed only in debug builds: EditorArDebuggingManager
// switches the simulated AR environment, puts the mock GPS position on test
// positions, fakes QR and image-marker scans and adds random stations;
// DebugStationChange jumps to a station by id and rebuilds its content;
// SimulatedAREnvironmentController marks a simulated site's markers and floor.
// Owner: the main scene's "DeveloperTools" node. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "ar/calibration/StationContentSwitch.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::Engine {
class MeshRenderer;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class EditorArDebuggingManager : public Helpers::Singleton<EditorArDebuggingManager> {
 public:
  static constexpr const char* kMarkerName = "station-marker";

  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  Engine::WeakPtr<Engine::Node> simulatedAREnvironment;
  // Office, Tamsey entrance, Tamsey middle (latitude, longitude).
  std::vector<glm::dvec2> testPositions;
  // The map screen's view, whose centre GpsToMapCenter takes.
  Engine::WeakPtr<Platform::Map::MapView> mapView;
  std::uint32_t randomSeed = 1;
  // Where the camera stands in a project's simulated site to see a marker:
  // (x, z) at 1.4 m, turned by pitch and yaw (degrees). Keyed by project
  // name, then by marker: 1..5 the QR codes, 0 the image marker.
  struct SimulatedCameraPose {
    float x = 0;
    float z = 0;
    float pitch = 0;
    float yaw = 0;
  };
  static constexpr float kCameraHeight = 1.4f;
  static constexpr double kTweenDelaySeconds = 0.5;
  static constexpr double kTweenSeconds = 1.0;
  std::map<std::string, std::map<int, SimulatedCameraPose>> simulatedCameraPoses;

  void ShowSimulatedAR(bool show);
  void GpsAccuracyChanged();
  void GpsAtOffice();
  void GpsNextStation();
  void GpsToMapCenter();
  void GpsTamseyEntrance();
  void GpsTamseyMiddle();
  // The QR code of station "00n" (1..5), as a decoded code would select it.
  void QRMarker(int n);
  // The station's image marker held up in front of the camera.
  void ARMarker001();
  void CreateRandomStations(int count);

 private:
  ARCalibrationManager* Calibration() const;
  void SetMock(std::size_t index, const char* log);
  const SimulatedCameraPose* PoseFor(int marker) const;
  // After the delay, the AR camera glides to the pose; `arrived` runs at the end.
  void TweenCameraTo(const SimulatedCameraPose& pose, std::function<void()> arrived);
};

// Marks the parts of a simulated environment (a modelled site) that stand in
// for what AR detection would find: copies of the image markers and the
// floor. No behaviour of its own.
class SimulatedAREnvironmentController : public Engine::Component {
 public:
  std::vector<Engine::WeakPtr<Engine::MeshRenderer>> ARMarkers;
  Engine::WeakPtr<Engine::Node> ground;
};

class DebugStationChange : public Engine::Component {
 public:
  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  std::string stationId;

  StationSwitchResult ChangeStation();
  StationSwitchResult ChangeStation(const std::string& id);
};

}  // namespace Mirvel::ARCalibration
