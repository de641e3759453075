/*
 * Moves a whole floor plan so that one of its exit points lands on this exit's node, and keeps
 * hallway nodes at their height. A successful calibration starts the alignment, which can also be
 * called directly. The plan comes from the recogniser's room tracking, and its reference points
 * carry the ids that RoomTrackingBehaviour::BuildPoints gave them. The recogniser changes mode
 * only once the plan is in place, and the event comes last.
 */
#include "ar/scene/RoomExitBehaviour.h"

#include <string_view>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/QTVSignageBehaviour.h"
#include "ar/scene/RoomTrackingBehaviour.h"
#include "ar/scene/SceneAccess.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "ar/scene/VisionMLManager.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {
ARCalibration::ARCalibrationManager* CalibrationOr(ARCalibration::ARCalibrationManager* set) {
  if (set) return set;
  return ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                               : nullptr;
}
// The size test has to come first: with a longer ending the unsigned subtraction would wrap and
// substr would throw.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
}  // namespace

void RoomExitBehaviour::Start() {
  if (auto* ar = CalibrationOr(arCalibrationManager.Get()))
    Listen(ar->OnCalibrationSuccess(), [this] { PositionReferencePoint(); });
}

void RoomExitBehaviour::PositionReferencePoint() {
  VisionMLManager* ml = recogniser.Get();
  if (!floorPlan_)
    if (RoomTrackingBehaviour* rooms = ml ? ml->roomTracking.Get() : nullptr) floorPlan_ = rooms->GetNode().Weak();
  Engine::Node* plan = floorPlan_.Get();
  if (!plan) return;
  SceneObjectRelationship* reference = nullptr;
  // An empty identifier would end every name: it names no exit.
  for (SceneObjectRelationship* r : plan->GetComponentsInChildren<SceneObjectRelationship>(true))
    if (!r->identifier.empty() && EndsWith(GetNode().Name(), r->identifier)) {
      // The first match wins; a node named "Exit_A12" fits the identifier "A12".
      reference = r;
      break;
    }
  if (!reference) return;
  Engine::Node& point = reference->GetNode();
  Engine::Node* pointParent = point.Parent();
  // The point has to leave the plan first, as the plan cannot hang below its own descendant. Once
  // the plan is the point's child, posing the point carries the plan along; then both links are
  // undone.
  point.SetParent(nullptr, true);
  plan->SetParent(&point, true);
  point.SetPosition(GetNode().Position());
  point.SetRotation(GetNode().Rotation());
  plan->SetParent(nullptr, true);
  point.SetParent(pointParent, true);
  if (ml) ml->UpdateMode(VisionMLManager::Mode::RoomTracking);
  OnFloorPlanAligned.Raise(reference->identifier);
}

void RoomExitBehaviour::Update() {
  Engine::Node* mesh = Mesh.Get();
  const bool show = SceneAccess::IsEditMode();
  if (mesh && mesh->ActiveSelf() != show) mesh->SetActive(show);
}

void HallwayOffset::Update() {
  QTVSignageBehaviour::KeepAboveGround(GetNode(), CalibrationOr(arCalibrationManager.Get()), kHeight,
                                       static_cast<float>(GetWorld().GetClock().DeltaTime()));
}

}  // namespace Mirvel::ARScene
