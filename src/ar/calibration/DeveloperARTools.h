// Developer AR tools, placed only in debug builds: EditorArDebuggingManager
// switches the simulated AR environment, puts the mock GPS position on test
// positions, fakes QR and image-marker scans and adds random stations;
// DebugStationChange jumps to a station by id and rebuilds its content.
// Owner: the main scene's "DeveloperTools" node. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "ar/calibration/StationContentSwitch.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::Engine {
class Node;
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
  std::uint32_t randomSeed = 1;

  void ShowSimulatedAR(bool show);
  void GpsAccuracyChanged();
  void GpsAtOffice();
  void GpsNextStation();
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
};

class DebugStationChange : public Engine::Component {
 public:
  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;
  std::string stationId;

  StationSwitchResult ChangeStation();
  StationSwitchResult ChangeStation(const std::string& id);
};

}  // namespace Mirvel::ARCalibration
