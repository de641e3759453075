// MapLocationService: the device's location and compass as the app sees
// them. It asks for the fine-location permission, starts the device's
// location service, watches its start-up, smooths the compass heading and
// publishes position and heading changes as events. In mock mode a position
// set by the scene (or a test) stands in for the device.
//
// A single-instance component of the main scene; its permission and start-up
// routines are its own and stop with it. The device is read once per frame
// (Update) while TryStart has run. Positions are double-precision degrees
// (x = latitude, y = longitude) from the device to the events.
// Thread rules: main thread only.
#pragma once

#include <optional>

#include <glm/vec2.hpp>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::General {
class PermissionsManager;
}

namespace Mirvel::Location {

class MapLocationService : public Helpers::Singleton<MapLocationService> {
 public:
  // How long the start-up check waits for the device, seconds.
  float _locationStartUpMaxTime = 30.0f;
  // The location service came up (the start-up check or a direct start).
  bool locationServiceStarted = false;
  bool LocationServicePermissionDenied() const { return _locationServicePermissionDenied; }
  // Stores the value and raises OnLocationPermissionDeniedChanged with it.
  void SetLocationServicePermissionDenied(bool denied);
  Engine::Event<bool> OnLocationPermissionDeniedChanged;

  float desiredAccuracy = 5.0f;  // metres asked of the device
  // The larger of the last fix's vertical and horizontal accuracy; 10 in
  // mock mode and after a denial.
  float currentAccuracy = 0.0f;
  float updateDistance = 1.0f;  // metres between fixes asked of the device
  Engine::Event<glm::dvec2> OnLocationChanged;
  // Once, on the first update after the service started.
  Engine::Event<> OnLocationInited;
  // The smoothed heading moved by more than compassThreshold degrees.
  Engine::Event<float> OnCompassChanged;
  float compassThreshold = 5.0f;

  glm::dvec2 position{0.0, 0.0};
  glm::dvec2 mockPosition{0.0, 0.0};
  // The smoothed heading, -180..180; the mock compass in mock mode.
  float trueHeading = 0.0f;
  bool useMockGPS = false;
  // Switches mock mode off on every update.
  bool disableMockInPublish = true;
  bool isPositionInited = false;
  bool isStarted = false;
  float mockCompass = 0.0f;
  glm::dvec2 emulatorPosition{0.0, 0.0};
  float previousHeading = 0.0f;
  float lastCompassSin = 0.0f;
  float lastCompassCos = 0.0f;
  static constexpr float smoothing = 0.97f;

  // Set in the scene; when unset the first permissions manager found in the
  // world is used, else one of its own on this node.
  Engine::WeakPtr<General::PermissionsManager> permissionsManager;
  // The AR camera, whose yaw is the mock compass while AR is on.
  Engine::WeakPtr<Engine::Node> arCamera;

  // Starts the permission routine once; later calls do nothing.
  void TryStart();
  // Starts the permission routine again (isStarted is left as it is).
  void TryStartLocationService();
  // Enables the compass and starts the device's service (absent values: the fields).
  void StartLocationService(std::optional<float> desiredAccuracyInMeters = std::nullopt,
                            std::optional<float> updateDistanceInMeters = std::nullopt);
  // Clears isStarted and stops the device's service.
  void StopLocationService();
  bool IsLocationServiceRunning() const;
  void GetLocation(double& longitude, double& latitude) const;
  // Starts the start-up check (clears locationServiceStarted, starts the
  // service, waits up to _locationStartUpMaxTime for it to run).
  void CheckLocationStartup();

 protected:
  void Update() override;

 private:
  Engine::Routine PermissionRoutine();
  Engine::Routine GrantedRoutine();
  Engine::Routine StartUpRoutine();
  General::PermissionsManager* Permissions();
  bool FineLocationGranted() const;
  void Deny();
  void UpdateCompass();
  void UpdatePosition();

  bool _locationServicePermissionDenied = false;
  bool mockUpdated_ = false;  // a mock update has run
};

}  // namespace Mirvel::Location
