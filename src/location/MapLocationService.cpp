/*
 * Turns the device's fixes and compass readings, or mock values, into position and heading events.
 * Two routines handle the slow part: PermissionRoutine waits for the grant and hands over to
 * GrantedRoutine, while StartUpRoutine watches the device's status against a time limit. Both set
 * isStarted, which Update needs before it reads anything, and StopLocationService clears it. Deny
 * is the common end of a refusal and of a failed start, and a later success takes the denied flag
 * back.
 */
#include "location/MapLocationService.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/PermissionsManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/device/SimulatedLocation.h"

namespace Mirvel::Location {

using Engine::Wait::EndOfFrame;
using Engine::Wait::Seconds;
using Engine::Wait::Until;
using Platform::Device::LocationServiceStatus;
using Platform::Device::SimulatedLocation;

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kMockAccuracy = 10.0f;
// Coordinates count as changed when they differ by more than this.
constexpr double kSmallestChange = std::numeric_limits<float>::denorm_min();
}  // namespace

// Raises the event even when the value stays the same. The field is written first, so a listener
// that asks LocationServicePermissionDenied reads the new value.
void MapLocationService::SetLocationServicePermissionDenied(bool denied) {
  _locationServicePermissionDenied = denied;
  OnLocationPermissionDeniedChanged.Raise(denied);
}

// isStarted is set without waiting for the permission's answer. Until the device's service runs,
// Update still returns early, except in mock mode, which needs no service.
void MapLocationService::TryStart() {
  if (isStarted) return;
  static_cast<void>(StartRoutine(PermissionRoutine()));
  isStarted = true;
}

void MapLocationService::TryStartLocationService() { static_cast<void>(StartRoutine(PermissionRoutine())); }

void MapLocationService::StartLocationService(std::optional<float> desiredAccuracyInMeters,
                                              std::optional<float> updateDistanceInMeters) {
  SimulatedLocation& device = SimulatedLocation::Of(GetWorld());
  device.EnableCompass(true);
  device.Start(desiredAccuracyInMeters.value_or(desiredAccuracy), updateDistanceInMeters.value_or(updateDistance));
}

void MapLocationService::StopLocationService() {
  isStarted = false;
  SimulatedLocation::Of(GetWorld()).Stop();
}

bool MapLocationService::IsLocationServiceRunning() const { return SimulatedLocation::Of(GetWorld()).IsRunning(); }

// The longitude comes first here, while position keeps the latitude in x, hence the crossed
// assignments.
void MapLocationService::GetLocation(double& longitude, double& latitude) const {
  longitude = position.y;
  latitude = position.x;
}

void MapLocationService::CheckLocationStartup() { static_cast<void>(StartRoutine(StartUpRoutine())); }

// The manager found or created is kept in the weak handle, so the world is searched again only
// when that handle is empty.
General::PermissionsManager* MapLocationService::Permissions() {
  if (General::PermissionsManager* manager = permissionsManager.Get()) return manager;
  General::PermissionsManager* manager = GetWorld().FindComponent<General::PermissionsManager>(true);
  if (!manager) manager = GetNode().AddComponent<General::PermissionsManager>();
  permissionsManager = manager->Weak<General::PermissionsManager>();
  return manager;
}

bool MapLocationService::FineLocationGranted() const {
  return General::PermissionsManager::CheckPermissionIn(GetWorld(), General::Permission::FineLocation);
}

// Sets the flag before sending the message, so a handler of the message already reads the service
// as denied. isStarted is left alone.
void MapLocationService::Deny() {
  SetLocationServicePermissionDenied(true);
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::LocationPermissionDeniedMsg>().Send();
}

Engine::Routine MapLocationService::PermissionRoutine() {
  if (!FineLocationGranted()) {
    // The answer: empty while none has come, then whether it was a refusal.
    auto denied = std::make_shared<std::optional<bool>>();
    // The callbacks share ownership of the answer and do not touch this component, so one that
    // comes after the routine has stopped still writes to live memory. The last two both count as
    // a refusal.
    Permissions()->RequestPermission(
        General::Permission::FineLocation, [denied] { *denied = false; }, [denied] { *denied = true; },
        [denied] { *denied = true; });
    while (!denied->has_value()) co_await Seconds(1.0);
    // A refusal is published only if the device's service is still not running after the services
    // check. The routine does not end here: it goes on waiting for a later grant.
    if (**denied) {
      co_await CurrentLocationManager::CheckLocationServicesRoutine({});
      if (!IsLocationServiceRunning()) Deny();
    }
  }
  // Granted later (in the settings, or by the background check's request).
  co_await Until([this] { return FineLocationGranted(); });
  co_await GrantedRoutine();
}

// Without the permission this asks again and ends; the callbacks then carry on, a grant through
// the start-up check and a refusal through Deny.
Engine::Routine MapLocationService::GrantedRoutine() {
  if (!FineLocationGranted()) {
    // The answer may come after this component is gone, so the callbacks hold it weakly.
    Engine::WeakPtr<MapLocationService> self = Weak<MapLocationService>();
    Permissions()->RequestPermission(
        General::Permission::FineLocation,
        [self] {
          if (MapLocationService* s = self.Get()) s->CheckLocationStartup();
        },
        [self] {
          if (MapLocationService* s = self.Get()) s->Deny();
        });
    co_return;
  }
  StartLocationService();
  // A denial stopped the updates; the granted service is read again.
  isStarted = true;
  locationServiceStarted = true;
  SetLocationServicePermissionDenied(false);
}

Engine::Routine MapLocationService::StartUpRoutine() {
  locationServiceStarted = false;
  StartLocationService();
  SimulatedLocation& device = SimulatedLocation::Of(GetWorld());
  double timer = 0.0;
  auto starting = [&device] {
    // Stopped counts as still starting, so a device that has not yet left that state after Start
    // is waited for and not taken as failed.
    const LocationServiceStatus status = device.Status();
    return status == LocationServiceStatus::Stopped || status == LocationServiceStatus::Initializing;
  };
  // The limit is the sum of frame times. A device that is already running passes without waiting a
  // frame.
  while (starting() && timer < _locationStartUpMaxTime) {
    co_await EndOfFrame();
    timer += GetWorld().GetClock().DeltaTime();
  }
  // If starting() still holds here, the loop ended by the time limit.
  if (device.Status() == LocationServiceStatus::Failed || starting()) {
    General::Logger::LogToConsole("Location service init failed (or timed out)");
    Deny();
    co_return;
  }
  isStarted = true;
  SetLocationServicePermissionDenied(false);
  locationServiceStarted = true;
  General::Logger::LogToConsole("Location service started successfully");
}

void MapLocationService::Update() {
  if (!isStarted) return;
  // Cleared before the test below, so the device is the source in this same frame.
  if (disableMockInPublish) useMockGPS = false;
  if (!useMockGPS && !IsLocationServiceRunning()) return;
  // The heading goes first, so listeners of OnLocationChanged read this frame's trueHeading.
  UpdateCompass();
  UpdatePosition();
}

void MapLocationService::UpdateCompass() {
  if (useMockGPS) {
    General::IARSwitch* ar = General::IARSwitch::Registered();
    // With AR off, mockCompass keeps its last value or whatever the scene set.
    if (ar && ar->IsAREnabled())
      if (Engine::Node* camera = arCamera.Get()) mockCompass = camera->EulerAngles().y;
    // Mock headings skip both the smoothing and compassThreshold: a change of any size is raised.
    if (trueHeading != mockCompass) {
      trueHeading = mockCompass;
      OnCompassChanged.Raise(trueHeading);
    }
    return;
  }
  // A low-pass on the unit vector, so 359° and 1° average to 0°, not 180°.
  const float h = SimulatedLocation::Of(GetWorld()).Compass().trueHeading * kDegToRad;
  // Each frame keeps 97% of the old vector and adds 3% of the new one, so the speed depends on the
  // frame rate: a jump from a settled 0° to 90° passes 45° after about 23 frames. The zero start
  // does no harm, since only the vector's direction counts.
  lastCompassSin = smoothing * lastCompassSin + (1.0f - smoothing) * std::sin(h);
  lastCompassCos = smoothing * lastCompassCos + (1.0f - smoothing) * std::cos(h);
  const float smoothed = std::atan2(lastCompassSin, lastCompassCos) / kDegToRad;
  // The difference is taken the short way round: from 178 to -179 it is 357, which becomes -3 and
  // stays below the default threshold of 5.
  float d = previousHeading - smoothed;
  if (d > 180.0f)
    d -= 360.0f;
  else if (d < -180.0f)
    d += 360.0f;
  // previousHeading moves only when the event is raised, so a slow turn adds up until it passes
  // the threshold. trueHeading follows every frame.
  if (std::fabs(d) > compassThreshold) {
    previousHeading = smoothed;
    OnCompassChanged.Raise(smoothed);
  }
  trueHeading = smoothed;
}

void MapLocationService::UpdatePosition() {
  bool changed = false;
  glm::dvec2 next;
  if (useMockGPS) {
    currentAccuracy = kMockAccuracy;
    emulatorPosition = mockPosition;
    next = emulatorPosition;
    // The first mock update counts as a change even if mockPosition equals the initial 0, 0.
    changed = !mockUpdated_;
    mockUpdated_ = true;
  } else {
    const Platform::Device::LocationFix fix = SimulatedLocation::Of(GetWorld()).LastFix();
    currentAccuracy = std::max(fix.verticalAccuracy, fix.horizontalAccuracy);
    next = {fix.latitude, fix.longitude};
  }
  if (std::fabs(position.x - next.x) > kSmallestChange) {
    position.x = next.x;
    changed = true;
  }
  if (std::fabs(position.y - next.y) > kSmallestChange) {
    position.y = next.y;
    changed = true;
  }
  // Raised before OnLocationChanged in the same frame, with position already filled in.
  if (!isPositionInited) {
    isPositionInited = true;
    OnLocationInited.Raise();
  }
  if (changed) OnLocationChanged.Raise(position);
}

}  // namespace Mirvel::Location
