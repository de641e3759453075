/*
 * Plays the location sensors with two flags and a transcript line; no position is read, and the
 * permission is asked for anew at each query.
 */
#include "app/LocationManagerStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {

void LocationManagerStandIn::Awake() { General::ILocationStatus::Register(GetWorld(), Weak<General::ILocationStatus>()); }

void LocationManagerStandIn::InitLocationSensors() {
  if (initialized_) return;
  initialized_ = true;
  StartLocationService();
}

// Reached directly or through InitLocationSensors; the flag keeps the transcript to one line
// either way.
void LocationManagerStandIn::StartLocationService() {
  if (serviceStarted_) return;
  serviceStarted_ = true;
  Transcript::Of(GetWorld()).Write("location: sensors started");
}

bool LocationManagerStandIn::IsLocationPermissionDenied() const {
  return !Platform::Permissions::SimulatedPermissions::Of(GetWorld()).IsGranted(Platform::Permissions::kFineLocation);
}

}  // namespace Mirvel::App
