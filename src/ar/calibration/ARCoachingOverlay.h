// ARCoachingOverlay: asks the visitor to move the device until the AR
// framework has found a plane (or, with the goal Tracking, until tracking is
// stable). Hiding it is the calibration manager's signal to start the
// station's method, so OnHideOverlay is raised exactly when the goal is
// reached or a visible overlay is hidden on request, never for a hide of an
// overlay that was not up. A show request while AR is off does nothing.
//
// Example: ScheduleCheckForActivation() after the outdoor set-up; 2 s later
// the overlay shows (OnShowOverlay) and listens to the rig's planes; the
// first fitting plane hides it (OnHideOverlay).
//
// A scene component; it registers itself as the world's overlay when it
// wakes (Registered()). Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <string>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARPlaneManager.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::ARCalibration {

enum class CoachingGoal : int { Tracking = 0, HorizontalPlane = 1, VerticalPlane = 2, AnyPlane = 3 };

class ARCoachingOverlay : public Engine::Component, public IARCoachingOverlay {
 public:
  static constexpr double kActivationDelaySeconds = 2.0;

  // The plane-finding tutorial; holds a UI::ModalPanelBehaviour with a cancel button.
  Engine::WeakPtr<Engine::Node> planeDetectionTutorial;
  // The overlay is meant to be up (the last request).
  bool coachingIsActive = false;
  // Asks for the platform's own coaching view; without effect here.
  bool useNativeCoaching = false;
  Engine::ScheduleHandle activationCheck;

  CoachingGoal Goal() const { return m_Goal; }
  void SetGoal(CoachingGoal goal) { m_Goal = goal; }
  // Cleared when AR is switched off; nothing else reads it.
  bool iOSActivatesAutomatically() const { return m_ActivatesAutomatically; }
  void SetiOSActivatesAutomatically(bool value) { m_ActivatesAutomatically = value; }

  // Raised when the overlay is shown (hidden) with events.
  Engine::Event<>& OnShowOverlay() override { return onShowOverlay_; }
  Engine::Event<>& OnHideOverlay() override { return onHideOverlay_; }

  // 2 s from now, ShowARCoachingOverlay(true, true); a second call replaces the first.
  void ScheduleCheckForActivation();
  // The outdoor set-up: goal AnyPlane, then ScheduleCheckForActivation.
  void EnableForAnyPlane() override;
  void SetActivatesAutomatically(bool value) override { m_ActivatesAutomatically = value; }
  // Shows (listening for the goal) or hides the overlay; triggerEvents
  // raises OnShowOverlay / OnHideOverlay. May raise OnHideOverlay at once
  // when the goal is already reached.
  void ShowARCoachingOverlay(bool showOverlay, bool triggerEvents) override;

  // The world's overlay; none when there is none or it is gone.
  static ARCoachingOverlay* Registered();

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnPlanesChanged(const Platform::AR::ARPlanesChangedEventArgs& args);
  bool Fits(const Platform::AR::ARPlane& plane) const;
  void StopListening();
  void ShowPanel(bool show);

  CoachingGoal m_Goal = CoachingGoal::AnyPlane;
  bool m_ActivatesAutomatically = false;
  Engine::Event<> onShowOverlay_;
  Engine::Event<> onHideOverlay_;
  Engine::EventToken planesToken_;
  Engine::EventToken trackingToken_;
  Engine::EventToken arChangedToken_;
};

}  // namespace Mirvel::ARCalibration
