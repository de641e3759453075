// VisionMLManager: room recognition at a venue. After calibration the floor
// plan lies on the content origin and the recogniser tracks the room the AR
// camera stands in: entering a room switches the signage to that room's
// sign; the load button is offered while the room's content is not the one
// loaded, and SelectStation switches the AR content to the room's station.
// It never writes a persona: what the content does leaves the visitor's
// rights as they are.
// Owner: the main scene, only when the project uses room recognition.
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

class RoomTrackingBehaviour;

class VisionMLManager : public Engine::Component {
 public:
  enum class Mode { None, RoomTracking, MachineLearning };
  static constexpr double waitingForCalibrationInterval = 20.0;

  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;
  Engine::WeakPtr<RoomTrackingBehaviour> roomTracking;
  Engine::WeakPtr<Engine::Node> loadButton;
  Mode mode = Mode::None;
  std::string candidateRoom;
  std::string roomTrackingLoadedID;
  double waitingForCalibrationUntil = -1;
  // The room the camera entered (an empty id: it left every room).
  Engine::Event<const std::string&> OnRoomEntered;

  void UpdateMode(Mode newMode) {
    if (mode != newMode) mode = newMode;
  }
  void SelectStation();
  void Reset();

 protected:
  void Start() override;
  void Update() override;

 private:
  ARCalibration::ARCalibrationManager* Calibration() const;
  bool TrackRoom();
  void OnCalibrationFinished();
};

}  // namespace Mirvel::ARScene
