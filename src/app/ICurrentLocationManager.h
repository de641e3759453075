// ICurrentLocationManager: the location sensors as the start-up starts them.
// Implemented by the location subsystem (a stand-in until then).
// Thread rules: main thread only.
#pragma once

namespace Mirvel::General {

class ICurrentLocationManager {
 public:
  virtual ~ICurrentLocationManager() = default;
  // Does nothing once the sensors were initialised.
  virtual void InitLocationSensors() = 0;
  // The map's location service runs.
  virtual bool IsLocationServiceStarted() const = 0;
  virtual void StartLocationService() = 0;
};

}  // namespace Mirvel::General
