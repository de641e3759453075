// The camera onboarding with the real AR calibration manager: AR start
// waits for the granted camera, passes at once when it is granted, never
// shows the screen in permission-onboarding projects, and a refusal opens
// the camera help while the screen stays and asks again.
#include <gtest/gtest.h>

#include <string>

#include "ar/calibration/ARSessionTestSupport.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "frame/AppStatus.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "screens/CameraOnboardingViewController.h"
#include "ui/HelpScreenOpener.h"
#include "ui/HelpScreenViewController.h"

namespace Mirvel::Screens {
namespace {

using General::AppStatus;
using Platform::Permissions::kCamera;
using Permissions = Platform::Permissions::SimulatedPermissions;

// Puts the onboarding screen, its control and the camera help on a canvas and links the screen to
// the calibration manager, so that StartAR runs against the real waiting logic. Tests press goOn,
// answer the simulated permission dialog and step frames, then read the outcome from the screen's
// visibility, the stored preference and whether AR is enabled. The simulated device holds the
// permission state shared by the screen and the manager, so a test sets that state before the step
// that depends on it.
class CameraOnboarding : public ARCalibration::Testing::ARManagerFixture {
 protected:
  CameraOnboardingViewController* view = nullptr;
  Engine::Button* goOn = nullptr;
  UI::HelpScreenViewController* help = nullptr;

  void SetUp() override {
    // Runs first because everything below uses the world and the manager it prepares.
    ARManagerFixture::SetUp();
    // The location services ask too; only the camera's dialogs are this screen's.
    Device().SetState(Platform::Permissions::kFineLocation, Permissions::State::Granted);
    while (Device().ShowingDialog()) Device().AnswerDialog(Permissions::Choice::Allow);
    // Set after the loop, which allows whatever dialog is open; set earlier, a camera dialog
    // answered there would leave the permission granted.
    Device().SetState(kCamera, Permissions::State::NotAsked);
    Engine::Node* canvas = world.FindNode("Canvas");
    help = UI::HelpScreenViewController::BuildDefault(world, canvas, 0);
    world.Build([&] {
      Engine::Node* node = world.CreateNode("CameraOnboarding", canvas);
      node->AddComponent<Engine::RectTransform>();
      goOn = world.CreateNode("GoOn", node)->AddComponent<Engine::Button>();
      auto* opener = world.CreateNode("CameraHelp", node)->AddComponent<UI::HelpScreenOpener>();
      opener->title = "Help.Camera.Title";
      view = node->AddComponent<CameraOnboardingViewController>();
      // Without an animation, isVisible can be checked right after a press or a single frame.
      view->animationMethod = UI::ViewAnimationMethod::Instant;
      view->disableViewNameLogging = true;
      view->continueButton = goOn->Weak<Engine::Button>();
    });
    // Through this link StartAR finds the screen to wait on. It is a weak reference, so the node
    // keeps ownership of the screen.
    manager->cameraOnboarding = view->Weak<ARCalibration::ICameraOnboarding>();
    Frames(1);
  }

  Permissions& Device() { return Permissions::Of(world); }
  // The fallback of -1 tells a preference that was never stored from a stored 0.
  int Pref(const char* key) { return world.Prefs().GetInt(key, -1); }
  // Compares the name, so a dialog for another permission does not count as the camera's.
  bool Asking() { return Device().ShowingDialog() == std::string(kCamera); }
  void Answer(Permissions::Choice choice) {
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_TRUE(Device().AnswerDialog(choice));
    Frames(2);
  }
};

TEST_F(CameraOnboarding, ARStartWaitsOnTheScreenUntilTheCameraIsGranted) {
  manager->StartAR();
  Frames(1);
  EXPECT_TRUE(view->isVisible);
  EXPECT_FALSE(Asking()) << "the screen explains first; its control asks";
  Run(2.0);
  EXPECT_FALSE(manager->IsAREnabled());

  goOn->Press();
  EXPECT_TRUE(Asking());
  Run(2.0);
  EXPECT_FALSE(manager->IsAREnabled()) << "nothing times out";

  Answer(Permissions::Choice::Allow);
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_FALSE(view->isVisible);
  EXPECT_EQ(Pref(AppStatus::camOnboardingShownKey), 1);
  EXPECT_EQ(world.Prefs().GetString(AppStatus::lastCamKey), "cam");
  EXPECT_FALSE(view->CheckIfCameraOnboardingNeedsToBeShown());
}

TEST_F(CameraOnboarding, AGrantedCameraPassesAtOnce) {
  Device().SetState(kCamera, Permissions::State::Granted);
  // Shown once before: AR start goes straight on without a dialog.
  world.Prefs().SetInt(AppStatus::camOnboardingShownKey, 1);
  manager->StartAR();
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_FALSE(view->isVisible);
  EXPECT_TRUE(Device().DialogsShown().empty());

  // Never shown through the screen: its control passes inside the press.
  manager->SetAREnabled(false);
  // At 0 the screen is shown although the camera is granted. The press then stores 1 and hides the
  // screen before Press returns, so both are checked without running a frame.
  world.Prefs().SetInt(AppStatus::camOnboardingShownKey, 0);
  manager->StartAR();
  Frames(1);
  ASSERT_TRUE(view->isVisible);
  goOn->Press();
  EXPECT_EQ(Pref(AppStatus::camOnboardingShownKey), 1);
  EXPECT_FALSE(view->isVisible);
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_TRUE(Device().DialogsShown().empty());
}

TEST_F(CameraOnboarding, PermissionOnboardingProjectsAskDirectlyAndNeverShowTheScreen) {
  settings->permissionBasedOnboarding = true;
  EXPECT_FALSE(view->CheckIfCameraOnboardingNeedsToBeShown()) << "even with the preference 0";
  manager->StartAR();
  Frames(1);
  EXPECT_FALSE(view->isVisible);
  // The dialog comes from StartAR itself here; goOn is never pressed.
  EXPECT_TRUE(Asking());
  Answer(Permissions::Choice::Allow);
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_FALSE(view->isVisible);
}

// The parameter is the visitor's refusal, so a plain denial and one with "don't ask again" must
// lead to the same result.
class CameraOnboardingRefusal : public CameraOnboarding, public ::testing::WithParamInterface<Permissions::Choice> {};

TEST_P(CameraOnboardingRefusal, OpensTheHelpAndTheControlAsksAgain) {
  manager->StartAR();
  Frames(1);
  goOn->Press();
  Answer(GetParam());
  Run(2.0);
  EXPECT_TRUE(help->currentlyActive) << "the camera help is open";
  EXPECT_EQ(help->ShownTitle(), "Help.Camera.Title");
  EXPECT_TRUE(view->isVisible) << "the screen stays";
  EXPECT_FALSE(manager->IsAREnabled());
  // A refusal must not count as shown, or the next AR start could pass the screen by.
  EXPECT_EQ(Pref(AppStatus::camOnboardingShownKey), 0);

  // The visitor allows it in the system settings, then presses again.
  Device().SetState(kCamera, Permissions::State::Granted);
  // StartAR is not called a second time: the first call is still waiting, and this press lets it
  // finish once the camera is found granted.
  goOn->Press();
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_FALSE(view->isVisible);
}

INSTANTIATE_TEST_SUITE_P(Answers, CameraOnboardingRefusal,
                         ::testing::Values(Permissions::Choice::Deny, Permissions::Choice::DenyDontAskAgain));

TEST_F(CameraOnboarding, APressWhileTheDialogIsOpenAsksOnceAndARStartsOnce) {
  manager->StartAR();
  Frames(1);
  goOn->Press();
  // The second press must join the request already open; a second dialog or a second waiting start
  // would show up in the counts below.
  goOn->Press();
  EXPECT_EQ(Device().OpenDialogCount(), 1u);
  Answer(Permissions::Choice::Allow);
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_EQ(scenes->builds, 1);
}

TEST_F(CameraOnboarding, ARCalibrationsRefusalMakesTheScreenNeededAgain) {
  Device().SetState(kCamera, Permissions::State::Granted);
  view->OnCameraOnboardingDone();
  ASSERT_FALSE(view->CheckIfCameraOnboardingNeedsToBeShown());
  // The answer arrives as text. "false" takes back what OnCameraOnboardingDone recorded, even
  // though the simulated device still has the camera granted.
  manager->iOSPermissionCallback("false");
  EXPECT_TRUE(view->CheckIfCameraOnboardingNeedsToBeShown());
}

}  // namespace
}  // namespace Mirvel::Screens
