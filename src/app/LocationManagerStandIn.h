// LocationManagerStandIn: the location sensors until the location subsystem
// builds them: starting them asks nothing and reports GPS initialised at
// once, denied when the simulated device has refused fine location.
// Registers itself as the world's ILocationStatus when it wakes.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "app/ICurrentLocationManager.h"
#include "engine/Component.h"
#include "frame/ILocationStatus.h"

namespace Mirvel::App {

class LocationManagerStandIn : public Engine::Component,
                               public General::ICurrentLocationManager,
                               public General::ILocationStatus {
 public:
  void InitLocationSensors() override;
  bool IsLocationServiceStarted() const override { return serviceStarted_; }
  void StartLocationService() override;

  bool IsGPSInitialized() const override { return initialized_; }
  bool IsLocationPermissionDenied() const override;
  bool IsLocationServiceRunning() const override { return serviceStarted_; }

 protected:
  void Awake() override;

 private:
  bool initialized_ = false;
  bool serviceStarted_ = false;
};

}  // namespace Mirvel::App
