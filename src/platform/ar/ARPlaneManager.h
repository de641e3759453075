// ARPlaneManager: plane detection. While enabled and the session tracks, the
// surfaces of the simulated environment whose alignment the detection mode
// asks for are reported as they become detectable (added), change (updated)
// and go (removed), in one OnPlanesChanged per frame. Planes already found
// keep being updated when the mode changes; disabling the manager stops
// detection and keeps the planes found.
//
// See ARTrackableManager for the node and removal rules. Example: enable it,
// ARSimulation::AddFloorBelowCamera(1.2f), step one frame: OnPlanesChanged
// reports one added, horizontal-up floor 1.2 m below the camera.
// Thread rules: main thread only.
#pragma once

#include <map>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARTrackableManager.h"

namespace Mirvel::Platform::AR {

struct ARPlanesChangedEventArgs {
  std::vector<ARPlane*> added;
  std::vector<ARPlane*> updated;
  std::vector<ARPlane*> removed;
};

struct SimulatedPlane;

class ARPlaneManager : public ARTrackableManager {
 public:
  PlaneDetectionMode requestedDetectionMode = PlaneDetectionMode::Everything;
  // The mode in force: the requested one while enabled, else None.
  PlaneDetectionMode CurrentDetectionMode() const;

  Engine::Event<const ARPlanesChangedEventArgs&> OnPlanesChanged;

  ARPlane* GetPlane(TrackableId id) const;
  // The planes tracked now, in id order.
  std::vector<ARPlane*> Trackables() const;
  std::size_t TrackableCount() const { return planes_.size(); }

 protected:
  void Update() override;

 private:
  bool Detects(const SimulatedPlane& plane) const;

  struct Entry {
    Engine::WeakPtr<ARPlane> plane;
    std::uint64_t version = 0;
  };
  std::map<TrackableId, Entry> planes_;
};

}  // namespace Mirvel::Platform::AR
