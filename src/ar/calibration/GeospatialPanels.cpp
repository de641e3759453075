/*
 * Switches the locate and failure panels, attaches the editors' visual to the content origin and
 * answers the pose and permission questions of a calibration run. Hiding a panel finishes later,
 * in a callback, so those callbacks hold weak pointers and deactivate the node only if it still
 * exists. Missing panels or visuals are skipped.
 */
#include "ar/calibration/GeospatialPanels.h"

#include <cmath>

#include "ar/calibration/GeospatialCalibrationAsync.h"
#include "data/Access.h"
#include "data/Persona.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "platform/ar/ARAnchor.h"
#include "ui/ModalPanelBehaviour.h"

namespace Mirvel::ARCalibration {

void GeospatialPanels::ShowLocate() const {
  if (UI::ModalPanelBehaviour* panel = locate.Get()) panel->ShowIfInAR(true, {});
}

void GeospatialPanels::HideFailedThenShowLocate() const {
  UI::ModalPanelBehaviour* panel = failed.Get();
  if (panel && panel->GetNode().ActiveSelf())
    panel->ShowIfInAR(false, [weak = panel->Weak<UI::ModalPanelBehaviour>()] {
      if (auto* p = weak.Get()) p->GetNode().SetActive(false);
    });
  ShowLocate();
}

void GeospatialPanels::HideLocate(bool thenShowFailure) const {
  UI::ModalPanelBehaviour* panel = locate.Get();
  // Captures a copy of the weak pointer, not this: Panels() returns this struct by value, so it
  // may be gone when the hide finishes.
  auto showFailure = [weak = failed, thenShowFailure] {
    if (!thenShowFailure) return;
    if (UI::ModalPanelBehaviour* f = weak.Get()) f->ShowIfInAR(true, {});
  };
  // Without a locate panel there is no hide to wait for, so the failure panel comes up at once.
  if (!panel) return showFailure();
  panel->ShowIfInAR(false, [weak = panel->Weak<UI::ModalPanelBehaviour>(), showFailure] {
    if (auto* p = weak.Get()) p->GetNode().SetActive(false);
    showFailure();
  });
}

void GeospatialPanels::HideBoth() const {
  for (const auto& weak : {locate, failed})
    if (UI::ModalPanelBehaviour* panel = weak.Get(); panel && panel->isVisible) panel->ShowIfInAR(false, {});
}

void ShowAnchorVisual(CloudAnchorPrefabBehaviour* visual, Engine::Node& origin) {
  if (!visual) return;
  visual->GetNode().SetParent(&origin, false);
  visual->GetNode().SetLocalPosition(glm::vec3(0.0f));
  visual->GetNode().SetLocalRotation(glm::quat(1, 0, 0, 0));
  visual->GetNode().SetActive(true);
  if (Engine::Node* icon = visual->earthIcon.Get()) icon->SetActive(true);
}

void HideAnchorVisual(CloudAnchorPrefabBehaviour* visual) {
  if (!visual || !visual->GetNode().ActiveSelf()) return;
  visual->GetNode().SetActive(false);
  if (Engine::Node* icon = visual->earthIcon.Get()) icon->SetActive(false);
}

// q and -q are the same rotation, hence the absolute value. The dot product is the cosine of half
// the angle, so turns below about 0.16 degrees count as identity.
bool IsIdentityRotation(const glm::quat& q) { return std::abs(glm::dot(q, glm::quat(1, 0, 0, 0))) > 0.999999f; }

// Both parts must have changed: more than about 0.00001 units from zero and turned off the
// identity. A pose that only moved or only turned is refused.
bool HasValidPose(const Engine::Node& node) {
  const glm::vec3 p = node.Position();
  return glm::dot(p, p) >= 1e-10f && !IsIdentityRotation(node.Rotation());
}

bool AnchorPoseReady(const Platform::AR::ARAnchor& anchor) {
  return anchor.GetTrackingState() == Platform::AR::TrackingState::Tracking || HasValidPose(anchor.GetNode());
}

bool CurrentPersonaCan(Data::Access right) {
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Can(right);
}

}  // namespace Mirvel::ARCalibration
