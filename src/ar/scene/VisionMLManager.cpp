#include "ar/scene/VisionMLManager.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/StationContentSwitch.h"
#include "ar/scene/RoomTrackingBehaviour.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

ARCalibration::ARCalibrationManager* VisionMLManager::Calibration() const {
  if (auto* a = arCalibrationManager.Get()) return a;
  return ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                               : nullptr;
}

void VisionMLManager::Start() {
  mode = Mode::None;
  if (auto* ar = Calibration()) Listen(ar->OnCalibrationSuccess(), [this] { OnCalibrationFinished(); });
}

void VisionMLManager::OnCalibrationFinished() {
  // The simulated venue's floor plan lies on the content origin: a
  // calibration places it, as a calibrated room exit would.
  UpdateMode(Mode::RoomTracking);
  if (RoomTrackingBehaviour* rooms = roomTracking.Get()) rooms->ToggleSigns(true);
  waitingForCalibrationUntil = -1;
}

bool VisionMLManager::TrackRoom() {
  auto* ar = Calibration();
  auto* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  Engine::Node* origin = ar ? ar->objectsOrigin.Get() : nullptr;
  RoomTrackingBehaviour* rooms = roomTracking.Get();
  if (!camera || !origin || !rooms) return false;
  const double now = GetWorld().GetClock().Time();
  if (waitingForCalibrationUntil > 0 && now > waitingForCalibrationUntil) {
    roomTrackingLoadedID.clear();
  } else if (waitingForCalibrationUntil <= 0) {
    const glm::vec3 local = origin->InverseTransformPoint(camera->GetNode().Position());
    const VenueRoom* room = rooms->venue.RoomAt(local.x, local.z);
    const std::string id = room ? room->id : std::string();
    if (id != candidateRoom) {
      candidateRoom = id;
      OnRoomEntered.Raise(id);
      if (!id.empty()) rooms->ShowSignage(id);
    }
  }
  return !candidateRoom.empty() && candidateRoom != roomTrackingLoadedID;
}

void VisionMLManager::Update() {
  bool show = mode == Mode::None;
  if (mode == Mode::RoomTracking) show = TrackRoom();
  if (Engine::Node* button = loadButton.Get())
    if (button->ActiveSelf() != show) button->SetActive(show);
}

void VisionMLManager::SelectStation() {
  auto* ar = Calibration();
  RoomTrackingBehaviour* rooms = roomTracking.Get();
  if (!ar) return;
  if (mode != Mode::RoomTracking || !rooms) return;
  const VenueRoom* room = rooms->venue.Find(candidateRoom);
  if (!room) return;
  const auto result = ARCalibration::SwitchStationContent(*ar, ARCalibration::FindStation(*ar, room->station), {});
  if (result == ARCalibration::StationSwitchResult::Initializing ||
      result == ARCalibration::StationSwitchResult::NotFound)
    return;
  roomTrackingLoadedID = candidateRoom;
  waitingForCalibrationUntil = GetWorld().GetClock().Time() + waitingForCalibrationInterval;
}

void VisionMLManager::Reset() {
  roomTrackingLoadedID.clear();
  candidateRoom.clear();
  waitingForCalibrationUntil = -1;
  if (RoomTrackingBehaviour* rooms = roomTracking.Get()) rooms->ToggleSigns(false);
}

}  // namespace Mirvel::ARScene
