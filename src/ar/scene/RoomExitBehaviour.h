// RoomExitBehaviour: a calibrated room exit of a venue. When a calibration
// succeeds it carries the floor plan (the recogniser's RoomTracking node)
// onto itself through the floor plan's reference point whose identifier
// ends this node's name, leaves the floor plan at the top level and starts
// room tracking. Its Mesh node shows only in edit mode.
// Owner: the content origin (the calibrated pose is where the exit stands).
// Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::ARScene {

class VisionMLManager;

class RoomExitBehaviour : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Node> Mesh;
  // None: the world's single calibration manager.
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;
  Engine::WeakPtr<VisionMLManager> recogniser;
  // The identifier of the reference point the floor plan was aligned by.
  Engine::Event<const std::string&> OnFloorPlanAligned;

  // Aligns the floor plan at this exit; nothing without a floor plan or a
  // reference point of this exit.
  void PositionReferencePoint();

 protected:
  void Start() override;
  void Update() override;

 private:
  // Looked up once, at the first alignment.
  Engine::WeakPtr<Engine::Node> floorPlan_;
};

// Keeps its node 1.0 m above the lowest detected floor (at most 3 m/s).
class HallwayOffset : public Engine::Component {
 public:
  static constexpr float kHeight = 1.0f;
  // None: the world's single calibration manager.
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;

 protected:
  void Update() override;
};

}  // namespace Mirvel::ARScene
