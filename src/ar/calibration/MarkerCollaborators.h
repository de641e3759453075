// MarkerCollaborators: what the coaching overlay, the marker tutorial and the
// image-marker method need of the calibration manager, of the AR rig's set-up
// and of the guided-tour layer, each as the least they call. The manager and
// the rig set-up register a weak handle per world; the guided-tour layer is
// set on the tutorial by the scene builder. Unset or gone means: AR planes
// not found yet, tracking not stable, not calibrated, no rig (nothing to
// listen to), livestream mode off.
// Thread rules: main thread only.
#pragma once

#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/WeakRegistration.h"
#include "platform/ar/ARPlaneManager.h"

namespace Mirvel::Engine {
class Camera;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::AR {
class ARSessionOrigin;
class ARTrackedImageManager;
}  // namespace Mirvel::Platform::AR

namespace Mirvel::ARCalibration {

// The calibration manager's flags the markers side reads.
class IMarkerCalibrationState {
 public:
  virtual ~IMarkerCalibrationState() = default;
  virtual bool IsARPlaneDetected() const = 0;
  virtual bool IsARTrackingStable() const = 0;
  // The current station counts as calibrated.
  virtual bool IsCalibrated() const = 0;
  virtual Engine::Event<>& OnTrackingStabilized() = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IMarkerCalibrationState> service) {
    General::internal::RegisterWeak(world, std::move(service));
  }
  static IMarkerCalibrationState* Registered() {
    return General::internal::RegisteredWeakInCurrentWorld<IMarkerCalibrationState>();
  }
};

// The AR rig as the app set it up. The relay outlives rig rebuilds, so a
// subscription made before the rig exists hears its planes.
class IMarkerARRig {
 public:
  virtual ~IMarkerARRig() = default;
  virtual Engine::Event<const Platform::AR::ARPlanesChangedEventArgs&>& PlanesChangedRelay() = 0;
  // None while no rig exists; valid for the current call only.
  virtual Platform::AR::ARTrackedImageManager* TrackedImageManager() const = 0;
  virtual Platform::AR::ARSessionOrigin* SessionOrigin() const = 0;
  virtual Engine::Camera* ARCamera() const = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IMarkerARRig> service) {
    General::internal::RegisterWeak(world, std::move(service));
  }
  static IMarkerARRig* Registered() { return General::internal::RegisteredWeakInCurrentWorld<IMarkerARRig>(); }
};

// Guided tours: whether this device mirrors a guide's livestream.
class ILivestreamMode {
 public:
  virtual ~ILivestreamMode() = default;
  virtual bool IsLivestreamModeEnabled() const = 0;
};

// The developer tools' simulated AR environment, for the marker search that
// replaces image tracking inside the editor.
class ISimulatedMarkerEnvironment {
 public:
  virtual ~ISimulatedMarkerEnvironment() = default;
  // The printed pictures of the environment, in list order (gone ones read as none).
  virtual std::vector<Engine::WeakPtr<Engine::Node>> ARMarkers() const = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<ISimulatedMarkerEnvironment> service) {
    General::internal::RegisterWeak(world, std::move(service));
  }
  static ISimulatedMarkerEnvironment* Registered() {
    return General::internal::RegisteredWeakInCurrentWorld<ISimulatedMarkerEnvironment>();
  }
};

}  // namespace Mirvel::ARCalibration
