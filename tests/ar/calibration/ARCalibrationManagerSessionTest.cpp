/*
 * Takes an ARCalibrationManager through entering, leaving and re-entering AR in a simulated world.
 * A test starts from the world the fixture has built, calls the manager directly or goes through
 * EnterAR, then steps frames or simulated seconds, since parts of the entry end in later frames.
 * Results are read from the manager's state, from counters in the fakes and from the one log the
 * fakes share, which shows the order across them. The last test adds a fake content source to see
 * which downloads the warm-up asks for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ar/calibration/ARSessionTestSupport.h"
#include "data/ContentSourceFakes.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using General::AppStatus;

// ShowCameraOnboarding just counts, so with needsShow set the entry stays waiting.
// OnCameraOnboardingDone sends the finished message on the world's bus, and that message is what
// lets the manager switch AR on.
struct FakeOnboarding : Engine::Component, ICameraOnboarding {
  bool needsShow = false;
  int shown = 0, done = 0, hidden = 0;
  bool CheckIfCameraOnboardingNeedsToBeShown() override { return needsShow; }
  void ShowCameraOnboarding() override { ++shown; }
  void HideCameraOnboarding() override { ++hidden; }
  void OnCameraOnboardingDone() override {
    ++done;
    MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CameraOnboardingFinishedMsg>().Send();
  }
  void HideCameraDeniedView() override {}
};

using ARCalibrationManagerSession = ARManagerFixture;

TEST_F(ARCalibrationManagerSession, StartARRunsTheEntryOnceUntilARIsSwitchedOff) {
  auto* onboarding = world.CreateNode("Onboarding")->AddComponent<FakeOnboarding>();
  manager->cameraOnboarding = onboarding->Weak<ICameraOnboarding>();
  manager->StartAR();
  // The entry is already under way, so this second call must not reach the onboarding or the scene
  // build again.
  manager->StartAR();
  Run(1.0);
  EXPECT_EQ(onboarding->done, 1);
  EXPECT_TRUE(manager->IsAREnabled());
  EXPECT_EQ(scenes->builds, 1);

  // Switching off arms StartAR again. No frame is run before done is checked, so the onboarding
  // step has to happen inside the StartAR call itself.
  manager->SetAREnabled(false);
  manager->StartAR();
  EXPECT_EQ(onboarding->done, 2);

  // Onboarding still to be shown: AR waits for its message.
  manager->SetAREnabled(false);
  onboarding->needsShow = true;
  manager->StartAR();
  Run(1.0);
  EXPECT_EQ(onboarding->shown, 1);
  EXPECT_FALSE(manager->IsAREnabled());
}

TEST_F(ARCalibrationManagerSession, SwitchingOnMakesTheRigAndRaisesAfterTheSynchronousSteps) {
  bool sawRigAndUIState = false;
  int raises = 0;
  // The state is sampled inside the callback, because a check after SetAREnabled returns would not
  // show whether the rig, the UI state and the toast removal came before the event.
  auto token = manager->OnARChanged().Subscribe([&](bool on) {
    ++raises;
    sawRigAndUIState = on && manager->ARSetup() && manager->ARSetup()->GetNode().ActiveInHierarchy() &&
                       AppStatus::Instance()->appUIState() == AppStatus::AppUIState::AR &&
                       std::count(log.begin(), log.end(), "toasts removed") == 1;
  });
  manager->SetAREnabled(true);
  manager->SetAREnabled(true);
  EXPECT_TRUE(sawRigAndUIState);
  EXPECT_EQ(raises, 1) << "setting the current value raises nothing";
  // The callback refers to locals of this test, so it is taken off before they go out of scope.
  token.Remove();
}

TEST_F(ARCalibrationManagerSession, ReadinessWaitsForFrameDelayMediaLoadingAndScenes) {
  scenes->buildAtOnce = false;
  media->fullscreen = true;
  manager->StartAR();
  Run(2.0);
  ASSERT_TRUE(manager->IsAREnabled());
  EXPECT_TRUE(loading->isVisible);
  EXPECT_EQ(popup->shows, 0);
  scenes->Build();  // hides the loading screen too
  Run(2.0);
  EXPECT_EQ(popup->shows, 0) << "fullscreen media still open";
  media->fullscreen = false;
  Frames(2);
  EXPECT_EQ(popup->shows, 1);
  EXPECT_FALSE(cameraView->isVisible) << "the camera view waits for the popup";
  popup->Press();
  EXPECT_TRUE(cameraView->isVisible);
  EXPECT_EQ(overlay->enabled, 1);
}

// popupsOverTwoStarts is the sum over both starts: 1 means that the popup came at one start and
// not at the other, 0 that it did not come at all.
struct CautionCase {
  const char* project;
  int popupsOverTwoStarts;
};
class ARCalibrationManagerCaution : public ARManagerFixture, public ::testing::WithParamInterface<CautionCase> {};

TEST_P(ARCalibrationManagerCaution, PopupOncePerRunAndNeverForQTV) {
  settings->projectName = GetParam().project;
  for (int start = 0; start < 2; ++start) {
    EnterAR();
    manager->SetAREnabled(false);
    Frames(1);
  }
  EXPECT_EQ(popup->shows, GetParam().popupsOverTwoStarts);
}

INSTANTIATE_TEST_SUITE_P(Projects, ARCalibrationManagerCaution,
                         ::testing::Values(CautionCase{"Sample", 1}, CautionCase{"QTV", 0}));

TEST_F(ARCalibrationManagerSession, CautionButtonAfterLeavingARSwitchesAROff) {
  manager->StartAR();
  Run(1.0);
  ASSERT_EQ(popup->shows, 1);
  // AR's UI state is left while the popup is still open; the button's callback must look at the
  // state when it is pressed, not when the popup was made.
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
  popup->Press();
  EXPECT_FALSE(manager->IsAREnabled());
  EXPECT_FALSE(cameraView->isVisible);
}

TEST_F(ARCalibrationManagerSession, SwitchingOffRunsItsStepsInOrderThenRaises) {
  EnterAR();
  FindFloor();
  origin->SetPosition({1, 2, 3});
  // A weak pointer does not keep the rig alive, so it reads null once the node is destroyed.
  Engine::WeakPtr<Engine::Node> rig = manager->ARSetup()->GetNode().Weak();
  log.clear();
  auto token = manager->OnARChanged().Subscribe([&](bool on) { log.push_back(on ? "raised on" : "raised off"); });
  manager->SetAREnabled(false);
  Frames(1);
  const Log expected = {"free placement off", "delete scenes", "fade guiding line", "coaching auto off",
                        "coaching hide silently", "raised off"};
  Log seen;
  // Lines that are not expected are dropped, so other calls may log in between; order and repeats
  // still count. A log of "free placement off", "toasts removed", "delete scenes" shrinks to its
  // first and last line, while a second "delete scenes" would make the comparison fail.
  std::copy_if(log.begin(), log.end(), std::back_inserter(seen), [&](const std::string& line) {
    return std::find(expected.begin(), expected.end(), line) != expected.end();
  });
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(rig.Get()) << "the rig lives only while AR is on";
  EXPECT_EQ(origin->Position(), glm::vec3(0.0f));
  EXPECT_TRUE(manager->detectedPlanes.empty());
  EXPECT_FALSE(manager->lowestGroundPlane.Get());
  EXPECT_FALSE(Location::CurrentLocationManager::Instance()->isCameraUIStarted);
  EXPECT_FALSE(cameraView->isVisible);
  token.Remove();
}

TEST_F(ARCalibrationManagerSession, GuestInLivestreamModeKeepsRigAndScenesWhenClosing) {
  EnterAR();
  // The persona is set on the UserManager class, not on this world; the fixture's SetUp puts
  // Traveller back for the next test.
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  guide->livestream = true;
  log.clear();
  manager->SetAREnabled(false);
  Frames(1);
  EXPECT_FALSE(manager->IsAREnabled());
  EXPECT_TRUE(manager->ARSetup());
  EXPECT_TRUE(std::find(log.begin(), log.end(), "delete scenes") == log.end());
}

TEST_F(ARCalibrationManagerSession, LowestGroundPlaneTakesOnlyAStrictlyLowerPlane) {
  EnterAR();
  EXPECT_EQ(manager->ForceToGroundPlane({1, 5, 2}), glm::vec3(1, 5, 2)) << "no plane yet";
  int updates = 0;
  auto token = manager->OnLowestGroundPlaneUpdated.Subscribe([&] { ++updates; });
  manager->EnablePlaneDetection();
  const Platform::AR::TrackableId first = sim.AddFloorBelowCamera(1.2f);
  Frames(2);
  ASSERT_EQ(updates, 1);
  const float floor = manager->lowestGroundPlane->GetNode().Position().y;
  // Kept to compare identity: a plane at the same height must not replace the one already chosen,
  // which a height check alone would miss.
  Engine::WeakPtr<Platform::AR::ARPlane> firstPlane = manager->lowestGroundPlane;

  sim.AddFloorBelowCamera(1.2f, {2.0f, 2.0f});  // same height
  Frames(2);
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(manager->lowestGroundPlane == firstPlane);

  sim.AddFloorBelowCamera(1.6f);  // lower
  Frames(2);
  EXPECT_EQ(updates, 2);
  EXPECT_LT(manager->lowestGroundPlane->GetNode().Position().y, floor);

  // A copy of the simulated plane is changed and sent back under the same id, so the manager gets
  // an update rather than a new plane. The count stays at 3: the first plane, its equal and the
  // lower one.
  Platform::AR::SimulatedPlane moved = *sim.FindPlane(first);
  moved.pose.position.x += 0.5f;
  sim.UpdatePlane(first, moved);
  Frames(2);
  EXPECT_EQ(manager->detectedPlanes.size(), 3u) << "an updated plane is kept once";
  EXPECT_FLOAT_EQ(manager->ForceToGroundPlane({1, 5, 2}).y, manager->lowestGroundPlane->GetNode().Position().y);
  token.Remove();
}

TEST_F(ARCalibrationManagerSession, CameraPermissionAnswerIsStoredAndADenialClosesARAfterASecond) {
  auto* onboarding = world.CreateNode("Onboarding")->AddComponent<FakeOnboarding>();
  manager->cameraOnboarding = onboarding->Weak<ICameraOnboarding>();
  int closes = 0;
  auto close = [&closes] { ++closes; };
  auto& closeMsg = MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>();
  closeMsg.AddListener(MessageBus::MessageHandler<>::Callable(close));

  auto& permissions = Platform::Permissions::SimulatedPermissions::Of(world);
  permissions.SetState(Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Denied);
  EXPECT_FALSE(manager->VerifyPermission());
  EXPECT_EQ(onboarding->shown, 1);
  world.SetFocus(false);
  world.SetFocus(true);
  // The default of -1 tells a key that was not written from a stored 0.
  EXPECT_EQ(world.Prefs().GetInt(ARCalibrationManager::didDenyCameraPermissionPrefsKey, -1), 1);
  EXPECT_EQ(world.Prefs().GetInt(AppStatus::camOnboardingShownKey, -1), 0);
  // 0.9 s and then 0.2 s put one check on each side of the one-second delay: nothing at 0.9 s, one
  // close by 1.1 s.
  Run(0.9);
  EXPECT_EQ(closes, 0);
  Run(0.2);
  EXPECT_EQ(closes, 1);

  permissions.SetState(Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Granted);
  EXPECT_TRUE(manager->VerifyPermission());
  manager->iOSPermissionCallback("true");
  EXPECT_EQ(world.Prefs().GetInt(ARCalibrationManager::didDenyCameraPermissionPrefsKey, -1), 0);
  closeMsg.RemoveListener(MessageBus::MessageHandler<>::Callable(close));
}

TEST_F(ARCalibrationManagerSession, WarmUpWithoutCurrentStationClosesARAndTheLoadingScreen) {
  // With no station there is nothing to warm up. The manager must also undo the entry, or the
  // second StartAR below would be ignored as a repeat.
  content->currentStation = nullptr;
  manager->StartAR();
  Run(1.0);
  EXPECT_FALSE(manager->IsAREnabled());
  EXPECT_FALSE(loading->isVisible);
  EXPECT_EQ(scenes->builds, 0);
  content->currentStation = Station(1);
  manager->StartAR();
  Run(1.0);
  EXPECT_TRUE(manager->IsAREnabled()) << "AR can be entered again";
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing

namespace Mirvel::ARCalibration::Testing {
namespace {

// Entering AR fills the caches with the current station's objects: not the
// rest of the tour, one object after another.
TEST_F(ARCalibrationManagerSession, TheWarmUpFetchesOnlyTheCurrentStationsObjectsOneAtATime) {
  // The source writes a load into the journal when it is asked for, as "source:load:" and the
  // path, so the entries show which fetches have begun and in what order.
  auto journal = std::make_shared<Data::testing::Journal>();
  auto source = std::make_shared<Data::testing::FakeSource>("source", journal);
  for (const char* path : {"Images/Square", "Objects/Chair", "Audio/Talk", "Objects/Elsewhere"})
    source->replies[path] = {.delaySeconds = 0.25};
  Data::UploadDownloadManager::AddHandler(source);
  const auto add = [](const std::shared_ptr<Data::StationRecord>& station, auto set) {
    auto object = std::make_shared<Data::SceneObjectRecord>();
    set(*object);
    station->scenes.front()->objects.Add(object);
  };
  add(Station(1), [](Data::SceneObjectRecord& o) { o.imagePath = "Images/Square"; });
  add(Station(1), [](Data::SceneObjectRecord& o) { o.prefabPath = "Objects/Chair"; });
  auto second = std::make_shared<Data::SceneRecord>();
  second->sceneID = "11";
  Station(1)->scenes.push_back(second);
  add(Station(1), [](Data::SceneObjectRecord& o) { o.audioPath = "Audio/Talk"; });  // the first scene again
  add(Station(2), [](Data::SceneObjectRecord& o) { o.prefabPath = "Objects/Elsewhere"; });

  std::vector<float> progress;
  int completions = 0;
  manager->PreloadAllScenes(Station(1), [&](float p) { progress.push_back(p); }, [&] { ++completions; });
  EXPECT_EQ(journal->entries, (std::vector<std::string>{"source:load:Images/Square"}));
  // A load takes 0.25 s, so after 0.3 s the first is in and the second has been asked for. The
  // third ends at about 0.75 s, well inside the next second.
  Run(0.3);
  EXPECT_EQ(journal->entries.size(), 2u) << "the next object only once the first is in";
  Run(1.0);
  EXPECT_EQ(journal->entries, (std::vector<std::string>{"source:load:Images/Square", "source:load:Objects/Chair",
                                                        "source:load:Audio/Talk"}))
      << "another station's objects are not fetched";
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(progress.empty()) << "the source reported no progress of its own";

  // Switching AR off stops a warm-up under way: no scenes are built for an AR that is off.
  journal->entries.clear();
  manager->StartAR();
  // Two frames are about 0.03 s, less than one 0.25 s load, so AR goes off while the first object
  // is still being fetched.
  Frames(2);
  ASSERT_TRUE(manager->IsAREnabled());
  manager->SetAREnabled(false);
  // Two seconds would be enough for all three loads; a single journal entry shows that the rest of
  // the chain was dropped.
  Run(2.0);
  EXPECT_EQ(journal->entries.size(), 1u);
  EXPECT_EQ(scenes->builds, 0);
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
