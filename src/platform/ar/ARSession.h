// ARSession: the AR framework's session. Enabling it starts AR on the
// simulated device; disabling it pauses AR (state Ready, trackables kept).
//
// States, as a start goes: None -> CheckingAvailability (once per world;
// Unsupported ends there) -> NeedsInstall -> Installing (only when the AR
// services are missing; with attemptUpdate the install starts by itself) ->
// Ready -> SessionInitializing (the camera runs and frames arrive) ->
// SessionTracking after ARSimulation::initializingSeconds with the camera
// permission. Tracking lost (scripted) or the permission taken away returns
// to SessionInitializing with a reason. Every change raises
// ARSimulation::OnSessionStateChanged (also reachable as StateChanged).
//
// One session per world is meant; the state is the world's (StateOf).
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

class ARSession : public Engine::Component {
 public:
  // Install the AR services when they are missing, without being asked.
  bool attemptUpdate = true;

  ARSessionState State() const;
  NotTrackingReason GetNotTrackingReason() const;
  static ARSessionState StateOf(Engine::World& world);
  static Engine::Event<ARSessionState>& StateChanged(Engine::World& world);

  // Forgets every trackable (the managers report them removed at their next
  // update) and tracks again from initializing. Does nothing unless running.
  void Reset();
  // Starts the install while NeedsInstall (for attemptUpdate false).
  void Install();

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Step();
  bool CameraAllowed() const;

  double phaseStart_ = 0.0;
  bool installRequested_ = false;
};

}  // namespace Mirvel::Platform::AR
