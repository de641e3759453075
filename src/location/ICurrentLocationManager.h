// ICurrentLocationManager: the location sensors as the app's start-up starts
// them (the composition root calls these). CurrentLocationManager implements
// it; holders keep a weak handle. Thread rules: main thread only.
#pragma once

namespace Mirvel::General {

class ICurrentLocationManager {
 public:
  virtual ~ICurrentLocationManager() = default;
  // Starts the location side once; does nothing once GPS is initialised.
  virtual void InitLocationSensors() = 0;
  // The map's location service came up.
  virtual bool IsLocationServiceStarted() const = 0;
  // Starts the device's location service with the default accuracy and distance.
  virtual void StartLocationService() = 0;
};

}  // namespace Mirvel::General
