/*
 * Runs the start-up and tracking state machine of an AR session. The state itself lives in the
 * world's ARSimulation, while the component holds just the start time of the current phase and a
 * pending install request. Enabling and each update call Step, which compares the clock with that
 * start time and the device's settings and moves the shared state on. Disabling or resetting
 * changes the state directly, and the next Step continues from there.
 */
#include "platform/ar/ARSession.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/permissions/IPermissionPlatform.h"

namespace Mirvel::Platform::AR {

ARSessionState ARSession::State() const { return ARSimulation::Of(GetWorld()).SessionState(); }

NotTrackingReason ARSession::GetNotTrackingReason() const {
  return ARSimulation::Of(GetWorld()).GetNotTrackingReason();
}

ARSessionState ARSession::StateOf(Engine::World& world) { return ARSimulation::Of(world).SessionState(); }

Engine::Event<ARSessionState>& ARSession::StateChanged(Engine::World& world) {
  return ARSimulation::Of(world).OnSessionStateChanged;
}

// Asked again on every step in a running state, so a permission granted or withdrawn later takes
// effect without a restart.
bool ARSession::CameraAllowed() const {
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  if (!sim.requireCameraPermission) return true;
  return Permissions::IPermissionPlatform::Granted(GetWorld(), Permissions::kCamera);
}

void ARSession::OnEnable() {
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  // Restarts the timing of whatever phase the world is in: a session disabled halfway through an
  // install waits the full installSeconds again.
  phaseStart_ = sim.Now();
  if (sim.SessionState() == ARSessionState::None)
    sim.SetSessionState(ARSessionState::CheckingAvailability, NotTrackingReason::None);
  Step();
}

void ARSession::OnDisable() {
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  // States before running are left alone. From Ready, the next enable starts initializing again at
  // once.
  if (sim.IsRunning()) sim.SetSessionState(ARSessionState::Ready, NotTrackingReason::None);
}

void ARSession::Update() { Step(); }

// Sets a flag that Step consumes in NeedsInstall; a request made earlier waits there until that
// state is reached.
void ARSession::Install() { installRequested_ = true; }

void ARSession::Reset() {
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  if (!sim.IsRunning()) return;
  // The epoch grows before the state is set, so a listener to the state change already sees the
  // new one. A reset while initializing restarts the wait but raises no event, as the state stays
  // the same.
  sim.AdvanceEpoch();
  phaseStart_ = sim.Now();
  sim.SetSessionState(ARSessionState::SessionInitializing, NotTrackingReason::Initializing);
}

void ARSession::Step() {
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  // Read once, so a phase begun in this call has exactly zero time elapsed. With all durations at
  // 0, a start with an install takes five passes, from CheckingAvailability to SessionTracking,
  // within the loop's limit of 8.
  const double now = sim.Now();
  // Each transition may lead straight to the next within one call: a
  // zero-length phase takes no frame.
  for (int guard = 0; guard < 8; ++guard) {
    const ARSessionState before = sim.SessionState();
    switch (before) {
      case ARSessionState::None:
      case ARSessionState::Unsupported:
        return;
      case ARSessionState::CheckingAvailability:
        if (now - phaseStart_ < sim.availabilityCheckSeconds) return;
        if (!sim.supported) {
          Engine::Log::Warning("ARSession: AR is not supported on this device");
          sim.SetSessionState(ARSessionState::Unsupported, NotTrackingReason::None);
          return;
        }
        sim.SetSessionState(sim.needsInstall ? ARSessionState::NeedsInstall : ARSessionState::Ready,
                            NotTrackingReason::None);
        break;
      case ARSessionState::NeedsInstall:
        // The device setting may have been cleared while waiting, and then no install phase is
        // needed.
        if (!sim.needsInstall) {
          sim.SetSessionState(ARSessionState::Ready, NotTrackingReason::None);
          break;
        }
        if (!attemptUpdate && !installRequested_) return;
        installRequested_ = false;
        phaseStart_ = now;
        sim.SetSessionState(ARSessionState::Installing, NotTrackingReason::None);
        break;
      case ARSessionState::Installing:
        if (now - phaseStart_ < sim.installSeconds) return;
        sim.needsInstall = false;
        sim.SetSessionState(ARSessionState::Ready, NotTrackingReason::None);
        break;
      case ARSessionState::Ready:
        // Must come before running starts, because camera poses are measured from this anchor;
        // later calls keep the first one.
        sim.BeginSessionSpace();
        phaseStart_ = now;
        sim.SetSessionState(ARSessionState::SessionInitializing, NotTrackingReason::Initializing);
        break;
      case ARSessionState::SessionInitializing:
        if (!CameraAllowed()) {
          // Pushing the start forward on each blocked step makes the full wait begin after the
          // last one: with 0.5 s and a last blocked step at 3.0, tracking starts at the first step
          // from 3.5 on.
          phaseStart_ = now;
          // Passing the same state updates the reason without raising an event.
          sim.SetSessionState(before, NotTrackingReason::CameraUnavailable);
          return;
        }
        if (sim.IsTrackingLost()) {
          phaseStart_ = now;
          sim.SetSessionState(before, sim.LostTrackingReason());
          return;
        }
        if (now - phaseStart_ < sim.initializingSeconds) {
          sim.SetSessionState(before, NotTrackingReason::Initializing);
          return;
        }
        sim.SetSessionState(ARSessionState::SessionTracking, NotTrackingReason::None);
        return;
      case ARSessionState::SessionTracking:
        if (!CameraAllowed()) {
          // Regaining tracking later costs the whole initializing wait again. The permission is
          // tested first, so its reason wins when both apply.
          phaseStart_ = now;
          sim.SetSessionState(ARSessionState::SessionInitializing, NotTrackingReason::CameraUnavailable);
        } else if (sim.IsTrackingLost()) {
          phaseStart_ = now;
          sim.SetSessionState(ARSessionState::SessionInitializing, sim.LostTrackingReason());
        }
        return;
    }
  }
}

}  // namespace Mirvel::Platform::AR
