/*
 * Runs the show and hide cycle of a tutorial panel that stays up until the current goal is met. A
 * delayed task calls ShowARCoachingOverlay, which either finds the goal already met or subscribes
 * to plane or tracking events and opens the panel. The event handlers end the cycle by calling the
 * same method with false. coachingIsActive carries the latest accepted request and is checked
 * again when the panel animation ends. The delayed and subscribed callbacks hold weak references,
 * so they do nothing once the component is gone.
 */
#include "ar/calibration/ARCoachingOverlay.h"

#include "ar/calibration/MarkerCollaborators.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/WeakRegistration.h"
#include "ui/ModalPanelBehaviour.h"

namespace Mirvel::ARCalibration {

namespace {

// No registered switch counts as AR off, so show requests are then refused.
bool IsAROn() {
  const General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

bool IsGuest() {
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Name() == "Guest";
}

}  // namespace

ARCoachingOverlay* ARCoachingOverlay::Registered() {
  return General::internal::RegisteredWeakInCurrentWorld<ARCoachingOverlay>();
}

void ARCoachingOverlay::Awake() { General::internal::RegisterWeak(GetWorld(), Weak<ARCoachingOverlay>()); }

void ARCoachingOverlay::Update() {
  // The AR switch registers itself when it wakes, which may be after us.
  if (arChangedToken_.IsSet()) return;
  General::IARSwitch* ar = General::IARSwitch::Registered();
  if (!ar) return;
  Engine::WeakPtr<ARCoachingOverlay> self = Weak<ARCoachingOverlay>();
  // Switching AR off clears only this flag; the handler does not hide an overlay that is up.
  arChangedToken_ = ar->OnARChanged().Subscribe([self](bool on) {
    if (ARCoachingOverlay* overlay = self.Get(); overlay && !on) overlay->m_ActivatesAutomatically = false;
  });
}

void ARCoachingOverlay::OnDestroy() {
  GetWorld().GetScheduler().Abort(activationCheck);
  StopListening();
  arChangedToken_.Remove();
}

void ARCoachingOverlay::ScheduleCheckForActivation() {
  Engine::Log::Info("schedule showing generic AR coaching");
  GetWorld().GetScheduler().Abort(activationCheck);
  Engine::WeakPtr<ARCoachingOverlay> self = Weak<ARCoachingOverlay>();
  activationCheck = GetWorld().GetScheduler().After(kActivationDelaySeconds, [self] {
    if (ARCoachingOverlay* overlay = self.Get()) {
      // This task is already running, so its handle is cleared first; otherwise the Abort inside
      // ShowARCoachingOverlay would be given the handle of the running task.
      overlay->activationCheck = {};
      overlay->ShowARCoachingOverlay(true, true);
    }
  });
}

void ARCoachingOverlay::EnableForAnyPlane() {
  m_Goal = CoachingGoal::AnyPlane;
  ScheduleCheckForActivation();
}

void ARCoachingOverlay::ShowARCoachingOverlay(bool showOverlay, bool triggerEvents) {
  // Only showing needs AR. A hide still goes through when AR is off, so an open overlay can be
  // closed.
  if (showOverlay && !IsAROn()) return;
  // Read before it is overwritten: a second hide in a row finds false here and raises no event.
  const bool wasActive = coachingIsActive;
  coachingIsActive = showOverlay;
  // Any accepted request replaces the pending one. If a show is due after 2 s and a hide arrives
  // at 1 s, the delayed show never runs.
  GetWorld().GetScheduler().Abort(activationCheck);

  if (!showOverlay) {
    StopListening();
    ShowPanel(false);
    if (wasActive && triggerEvents) onHideOverlay_.Raise();
    return;
  }

  // A missing state counts as not reached, so coaching starts instead of being skipped.
  IMarkerCalibrationState* state = IMarkerCalibrationState::Registered();
  const bool reached = m_Goal == CoachingGoal::Tracking ? (state && state->IsARTrackingStable())
                                                         : (state && state->IsARPlaneDetected());
  if (reached) {
    // Was set to true above and must be taken back before ShowPanel(false), whose callback
    // finishes the hide only if this flag is false.
    coachingIsActive = false;
    StopListening();
    ShowPanel(false);
    if (triggerEvents) onHideOverlay_.Raise();
    return;
  }

  // A repeated show listens once.
  StopListening();
  Engine::WeakPtr<ARCoachingOverlay> self = Weak<ARCoachingOverlay>();
  if (m_Goal == CoachingGoal::Tracking) {
    if (state) {
      trackingToken_ = state->OnTrackingStabilized().Subscribe([self] {
        ARCoachingOverlay* overlay = self.Get();
        if (!overlay) return;
        overlay->ShowARCoachingOverlay(false, true);
        Engine::Log::Info("tracking stabilized, hiding overlay");
      });
    }
  } else if (IMarkerARRig* rig = IMarkerARRig::Registered()) {
    planesToken_ = rig->PlanesChangedRelay().Subscribe([self](const Platform::AR::ARPlanesChangedEventArgs& args) {
      if (ARCoachingOverlay* overlay = self.Get()) overlay->OnPlanesChanged(args);
    });
  }
  ShowPanel(true);
  if (triggerEvents) onShowOverlay_.Raise();
}

// Added planes take precedence and the two lists are not combined. With the goal HorizontalPlane,
// one added vertical plane and one updated horizontal plane, only the vertical one is examined and
// the overlay stays. The first fitting plane ends the search, since hiding has already dropped the
// subscription.
void ARCoachingOverlay::OnPlanesChanged(const Platform::AR::ARPlanesChangedEventArgs& args) {
  const std::vector<Platform::AR::ARPlane*>* considered = &args.added;
  if (args.added.empty()) {
    const IMarkerCalibrationState* state = IMarkerCalibrationState::Registered();
    // Updates alone count only until the first plane was detected.
    if (args.updated.empty() || (state && state->IsARPlaneDetected())) return;
    considered = &args.updated;
  }
  for (const Platform::AR::ARPlane* plane : *considered) {
    if (!plane || !Fits(*plane)) continue;
    ShowARCoachingOverlay(false, true);
    Engine::Log::Info("plane detected, hiding overlay");
    return;
  }
}

bool ARCoachingOverlay::Fits(const Platform::AR::ARPlane& plane) const {
  using Platform::AR::PlaneAlignment;
  switch (m_Goal) {
    case CoachingGoal::HorizontalPlane:
      return Platform::AR::IsHorizontal(plane.Alignment());
    case CoachingGoal::VerticalPlane:
      return plane.Alignment() == PlaneAlignment::Vertical;
    case CoachingGoal::AnyPlane:
      return true;
    // Planes never satisfy this goal. The case matters if SetGoal picks Tracking while a plane
    // subscription from an earlier goal is still in place.
    case CoachingGoal::Tracking:
      return false;
  }
  return false;
}

// Drops both tokens whatever the goal is now, because the goal may have changed since the
// subscription was made.
void ARCoachingOverlay::StopListening() {
  planesToken_.Remove();
  trackingToken_.Remove();
}

// Showing activates the nodes before the panel is asked to open. Hiding works the other way round:
// the tutorial is deactivated in the callback, so the closing animation is not cut off. Without a
// panel there is nothing to wait for and the node is switched at once.
void ARCoachingOverlay::ShowPanel(bool show) {
  Engine::Node* tutorial = planeDetectionTutorial.Get();
  if (!tutorial) return;
  if (show) tutorial->SetActive(true);
  UI::ModalPanelBehaviour* panel = tutorial->GetComponentInChildren<UI::ModalPanelBehaviour>(true);
  if (!panel) {
    if (!show) tutorial->SetActive(false);
    return;
  }
  if (show) panel->GetNode().SetActive(true);
  Engine::WeakPtr<ARCoachingOverlay> self = Weak<ARCoachingOverlay>();
  Engine::WeakPtr<UI::ModalPanelBehaviour> weakPanel = panel->Weak<UI::ModalPanelBehaviour>();
  panel->Show(show, [self, weakPanel, show] {
    ARCoachingOverlay* overlay = self.Get();
    if (!overlay) return;
    // A request that came during the animation decides what stays.
    if (overlay->coachingIsActive != show) return;
    if (!show) {
      if (Engine::Node* t = overlay->planeDetectionTutorial.Get()) t->SetActive(false);
      return;
    }
    // IsGuest is false when there is no current persona, so the cancel button appears then as
    // well.
    if (UI::ModalPanelBehaviour* p = weakPanel.Get())
      if (Engine::Node* cancel = p->cancelButton.Get()) cancel->SetActive(!IsGuest());
  });
}

}  // namespace Mirvel::ARCalibration
