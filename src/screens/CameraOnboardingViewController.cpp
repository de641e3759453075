/*
 * Runs the camera request behind the onboarding screen and remembers its outcome in the
 * preferences. A press of the button leads to one permission request, whose answer ends in either
 * OnCameraGranted or OnCameraRefused; both clear asking_ so that a later press can ask again. The
 * stored key is what the check for showing the screen reads next time.
 */
#include "screens/CameraOnboardingViewController.h"

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/PermissionsManager.h"
#include "ui/HelpScreenOpener.h"

namespace Mirvel::Screens {

using General::AppStatus;

// Only the base is copied; the other members start from their defaults, so a copy looks up its own
// help opener in Awake.
CameraOnboardingViewController::CameraOnboardingViewController(const CameraOnboardingViewController& other)
    : UI::AbstractViewController(other) {}

void CameraOnboardingViewController::Awake() {
  UI::AbstractViewController::Awake();
  if (!helpScreenOpener)
    if (auto* opener = GetNode().GetComponentInChildren<UI::HelpScreenOpener>(true))
      helpScreenOpener = opener->Weak<UI::HelpScreenOpener>();
  if (Engine::Button* button = continueButton.Get()) Listen(button->OnClick(), [this] { OnCameraOnboardingDone(); });
}

bool CameraOnboardingViewController::CheckIfCameraOnboardingNeedsToBeShown() {
  // Opened before Current(), which is given no world of its own.
  Engine::World::Scope scope(GetWorld());
  auto settings = General::ActiveProjectConfiguration::Current();
  // The permission onboarding asks for the camera itself.
  if (settings && settings->permissionBasedOnboarding) return false;
  return GetWorld().Prefs().GetInt(AppStatus::camOnboardingShownKey, 0) == 0;
}

// Takes the reference already set, then a manager found in the world, then a new one on this node.
// The result is kept as a weak reference, so a destroyed manager leads to a new search.
General::PermissionsManager* CameraOnboardingViewController::Permissions() {
  if (General::PermissionsManager* manager = permissionsManager.Get()) return manager;
  General::PermissionsManager* manager = GetWorld().FindComponent<General::PermissionsManager>(true);
  if (!manager) manager = GetNode().AddComponent<General::PermissionsManager>();
  permissionsManager = manager->Weak<General::PermissionsManager>();
  return manager;
}

void CameraOnboardingViewController::OnCameraOnboardingDone() {
  // A second dialog would answer twice and start AR twice.
  if (asking_) return;
  // Set before the request, since an already granted permission answers inside the call; set
  // afterwards, it would stay true and block later presses.
  asking_ = true;
  // The answer may come after this view is gone, so the callbacks hold a weak reference instead of
  // this.
  auto self = Weak<CameraOnboardingViewController>();
  auto refused = [self] {
    if (CameraOnboardingViewController* me = self.Get()) me->OnCameraRefused();
  };
  Permissions()->RequestPermission(
      General::Permission::Camera,
      [self] {
        if (CameraOnboardingViewController* me = self.Get()) me->OnCameraGranted();
      },
      refused, refused);
}

void CameraOnboardingViewController::OnCameraGranted() {
  asking_ = false;
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetInt(AppStatus::camOnboardingShownKey, 1);
  prefs.SetString(AppStatus::lastCamKey, kLastCamValue);
  // Saved before the message goes out, so its receivers already find the grant in the preferences.
  prefs.Save();
  // A receiver of the message may destroy this view, so it is looked up again before hiding.
  auto self = Weak<CameraOnboardingViewController>();
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CameraOnboardingFinishedMsg>().Send();
  if (CameraOnboardingViewController* me = self.Get()) me->Hide();
}

void CameraOnboardingViewController::OnCameraRefused() {
  asking_ = false;
  // Needed again next time, also when the camera was taken away after an
  // earlier grant through this screen.
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetInt(AppStatus::camOnboardingShownKey, 0);
  prefs.Save();
  if (UI::HelpScreenOpener* opener = helpScreenOpener.Get()) {
    Engine::World::Scope scope(GetWorld());
    opener->Show();
  }
}

void CameraOnboardingViewController::HideCameraDeniedView() {
  if (UI::AbstractViewController* view = cameraDeniedView.Get()) view->Hide();
}

}  // namespace Mirvel::Screens
