// GuidingLineCollaborators: what GuidingSplineManager needs of AR tracking
// and of the guided tour, each as the least it reads. The scene builder sets
// weak handles to them on the line; an unset or gone handle gets the neutral
// answer written next to each, so the line runs before those parts exist.
// AR on and off comes from General::IARSwitch, the current station and scene
// from Location::ILocationTourContent.
// Thread rules: main thread only.
#pragma once

#include <optional>

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::ARScene {

// The floor and the camera as AR tracking sees them. Without one the line
// asks the world's AR calibration manager, if there is one; without that
// there is no floor (the last floor height stays) and no rig camera (the
// line's own camera setting stays).
class IGuidingLineAR {
 public:
  virtual ~IGuidingLineAR() = default;
  // World height of the lowest detected horizontal plane; none before the
  // first plane and after AR was switched off or calibration reset.
  virtual std::optional<float> LowestGroundPlaneHeight() const = 0;
  // The AR rig's camera node, valid for the current call; none while AR is off.
  virtual Engine::Node* ARCameraNode() const = 0;
};

// The guide-mode controller's view of the tour. Without one the tour counts
// as started, as it does for every visitor once calibration succeeded.
class IGuidingLineTour {
 public:
  virtual ~IGuidingLineTour() = default;
  virtual bool IsTourStarted() const = 0;
};

}  // namespace Mirvel::ARScene
