// CameraOnboardingViewController: the screen that explains why AR needs the
// camera, shown the first time a visitor enters AR in projects without the
// permission onboarding. AR calibration asks it whether it is needed, shows
// or hides it, and lets it ask for the camera; AR start goes on when it sends
// CameraOnboardingFinishedMsg.
//
// Guarantees: CameraOnboardingFinishedMsg is sent only after the camera was
// granted, once per grant; one request at a time (a press of the go-on
// control while the system dialog is open does nothing); a refusal opens
// the camera help screen and leaves the screen as it was, so its control
// can ask again; nothing times out.
// Example: StartAR with "camOnboardingShown" 0 shows the screen; the visitor
// presses go on, allows the camera, the screen hides and AR starts.
// Owner: its node (a view of the screen framework). Thread rules: main
// thread only.
#pragma once

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class Button;
}
namespace Mirvel::General {
class PermissionsManager;
}
namespace Mirvel::UI {
class HelpScreenOpener;
}

namespace Mirvel::Screens {

class CameraOnboardingViewController : public UI::AbstractViewController, public ARCalibration::ICameraOnboarding {
 public:
  static constexpr const char* kLastCamValue = "cam";

  CameraOnboardingViewController() = default;
  // A copy takes the settings, never the references or the request state.
  CameraOnboardingViewController(const CameraOnboardingViewController& other);

  // Set in the scene; when unset, the first opener below the view (inactive
  // ones included), looked up when the view wakes.
  Engine::WeakPtr<UI::HelpScreenOpener> helpScreenOpener;
  // The go-on control: each press asks for the camera.
  Engine::WeakPtr<Engine::Button> continueButton;
  // None: the world's permissions manager (one is added here when it has none).
  Engine::WeakPtr<General::PermissionsManager> permissionsManager;
  // The screen shown after a refusal on platforms that have one; none here.
  Engine::WeakPtr<UI::AbstractViewController> cameraDeniedView;

  // ICameraOnboarding.
  // True while the project has no permission onboarding and the camera was
  // never granted through this screen ("camOnboardingShown" absent or 0).
  bool CheckIfCameraOnboardingNeedsToBeShown() override;
  void ShowCameraOnboarding() override { Show(); }
  void HideCameraOnboarding() override { Hide(); }
  // Asks for the camera. Granted (also already granted, then inside this
  // call): "camOnboardingShown" 1, "lastCam" "cam", the message, the screen
  // hides. Refused: "camOnboardingShown" 0 and the help screen opens.
  void OnCameraOnboardingDone() override;
  void HideCameraDeniedView() override;

  // A request is waiting for the visitor's answer.
  bool IsAsking() const { return asking_; }

 protected:
  void Awake() override;

 private:
  General::PermissionsManager* Permissions();
  void OnCameraGranted();
  void OnCameraRefused();

  bool asking_ = false;
};

}  // namespace Mirvel::Screens
