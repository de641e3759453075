/*
 * Drives the session through its states on simulated devices and checks the states, reasons,
 * camera frames and camera pose that result. A test sets switches such as support, install or
 * permission, steps the world clock by hand and reads the outcome from the simulation, the rig or
 * a subscribed event. Where state changes are recorded, the whole list is compared, so a skipped,
 * repeated or extra state fails too.
 */
#include <vector>

#include "ARRigFixture.h"
#include "platform/device/SimulatedLocation.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

using State = ARSessionState;

class ARSessionTest : public ARRigFixture {
 protected:
  std::vector<State> states;
  // Filled by Record(). The handler writes to states, which is destroyed before the base class's
  // world, so the subscription has to end in the destructor.
  Engine::EventToken recording;
  // The world outlives this part of the fixture and still reports its end.
  ~ARSessionTest() override { recording.Remove(); }
  // Call it after StartTracking() to leave the startup states out; the list then begins with the
  // next change.
  void Record() {
    recording = sim.OnSessionStateChanged.Subscribe([this](State s) { states.push_back(s); });
  }
};

TEST_F(ARSessionTest, StartGoesThroughTheStatesTheDeviceAllows) {
  struct Case {
    const char* name;
    bool supported;
    bool needsInstall;
    bool cameraGranted;
    std::vector<State> expected;
    NotTrackingReason reason;
  };
  // Without the camera the session stays in SessionInitializing for the whole run, and only the
  // reason tells why. An unsupported device stops earlier and gives no reason.
  const Case cases[] = {
      {"healthy", true, false, true,
       {State::CheckingAvailability, State::Ready, State::SessionInitializing, State::SessionTracking},
       NotTrackingReason::None},
      {"unsupported", false, false, true, {State::CheckingAvailability, State::Unsupported}, NotTrackingReason::None},
      {"install first", true, true, true,
       {State::CheckingAvailability, State::NeedsInstall, State::Installing, State::Ready, State::SessionInitializing,
        State::SessionTracking},
       NotTrackingReason::None},
      {"no camera", true, false, false,
       {State::CheckingAvailability, State::Ready, State::SessionInitializing},
       NotTrackingReason::CameraUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A world per case keeps states and permissions from leaking into the next; the fixture's own
    // world is not used here.
    Engine::World device;
    ARSimulation& s = ARSimulation::Of(device);
    s.supported = c.supported;
    s.needsInstall = c.needsInstall;
    s.installSeconds = 0.5;
    Permissions::SimulatedPermissions::Of(device).SetState(
        Permissions::kCamera, c.cameraGranted ? Permissions::SimulatedPermissions::State::Granted
                                              : Permissions::SimulatedPermissions::State::Denied);
    std::vector<State> seen;
    // Subscribed before the rig exists, otherwise CheckingAvailability could be missed.
    Engine::EventToken token = s.OnSessionStateChanged.Subscribe([&](State st) { seen.push_back(st); });
    device.Instantiate(ARRigTemplate("AR Rig"));
    // The run has to cover the 0.5 s install and the initializing time together.
    device.RunFor(3.0, kFrame);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(s.GetNotTrackingReason(), c.reason);
    token.Remove();  // `seen` goes before the world does
  }
}

TEST_F(ARSessionTest, TrackingBeginsOnlyAfterTheInitializingTime) {
  sim.initializingSeconds = 1.0;
  GrantCamera();
  MakeRig();
  // 0.9 s is still short of the 1.0 s set above; the 0.2 s that follow bring the clock to 1.1 s,
  // past it.
  world.RunFor(0.9, kFrame);
  EXPECT_EQ(rig.session->State(), State::SessionInitializing);
  EXPECT_EQ(rig.session->GetNotTrackingReason(), NotTrackingReason::Initializing);
  world.RunFor(0.2, kFrame);
  EXPECT_EQ(rig.session->State(), State::SessionTracking);
}

TEST_F(ARSessionTest, WithoutAutomaticUpdateTheInstallWaitsToBeAsked) {
  sim.needsInstall = true;
  sim.installSeconds = 0.0;
  GrantCamera();
  // MakeRig() does not fit here, because attemptUpdate must be cleared in the same callback that
  // hands over the parts.
  world.Instantiate(ARRigTemplate("AR Rig", [this](Engine::World&, const ARRigParts& parts) {
    rig = parts;
    parts.session->attemptUpdate = false;  // before it wakes
  }));
  // A full second with an install time of zero shows that the session is waiting for the call and
  // not for the install.
  world.RunFor(1.0, kFrame);
  EXPECT_EQ(sim.SessionState(), State::NeedsInstall);
  rig.session->Install();
  world.RunFor(1.0, kFrame);
  EXPECT_EQ(sim.SessionState(), State::SessionTracking);
}

TEST_F(ARSessionTest, LostTrackingAndTheCameraTakenAwayDropToInitializingWithTheReason) {
  StartTracking();
  Record();
  sim.LoseTracking(NotTrackingReason::ExcessiveMotion);
  Frame();
  EXPECT_EQ(sim.SessionState(), State::SessionInitializing);
  EXPECT_EQ(sim.GetNotTrackingReason(), NotTrackingReason::ExcessiveMotion);
  // Time alone must not bring tracking back; that takes RegainTracking() and then the initializing
  // time again.
  world.RunFor(2.0, kFrame);
  EXPECT_EQ(sim.SessionState(), State::SessionInitializing) << "no recovery while lost";
  sim.RegainTracking();
  world.RunFor(sim.initializingSeconds + 0.05, kFrame);
  EXPECT_EQ(sim.SessionState(), State::SessionTracking);

  GrantCamera(false);
  Frame();
  EXPECT_EQ(sim.SessionState(), State::SessionInitializing);
  EXPECT_EQ(sim.GetNotTrackingReason(), NotTrackingReason::CameraUnavailable);
  // Three entries for the loss, the recovery and the withdrawn permission: the two seconds spent
  // lost added no repeats.
  EXPECT_EQ(states, (std::vector<State>{State::SessionInitializing, State::SessionTracking, State::SessionInitializing}));
}

TEST_F(ARSessionTest, DisablingPausesAndEnablingResumesWithoutCheckingAgain) {
  StartTracking();
  Record();
  rig.session->SetEnabled(false);
  // Read without stepping a frame: disabling takes effect within the call.
  EXPECT_EQ(sim.SessionState(), State::Ready);
  world.RunFor(1.0, kFrame);
  rig.session->SetEnabled(true);
  world.RunFor(sim.initializingSeconds + 0.05, kFrame);
  // Ready comes from the disabling. Enabling goes straight to SessionInitializing, with no
  // CheckingAvailability and no second Ready.
  EXPECT_EQ(states, (std::vector<State>{State::Ready, State::SessionInitializing, State::SessionTracking}));
}

TEST_F(ARSessionTest, CameraFramesArriveOncePerFrameOnlyWhileRunningWithTheCamera) {
  GrantCamera(false);
  MakeRig();
  int frames = 0;
  rig.cameraManager->Own(rig.cameraManager->OnFrameReceived.Subscribe([&](const ARCameraFrameEventArgs&) { ++frames; }));
  world.StepFrames(10, kFrame);
  EXPECT_EQ(frames, 0) << "no camera permission";
  GrantCamera();
  // Ten steps have to give ten frames, so the first step after the grant already delivers one.
  world.StepFrames(10, kFrame);
  EXPECT_EQ(frames, 10) << "initializing already delivers frames";
  rig.session->SetEnabled(false);
  world.StepFrames(10, kFrame);
  EXPECT_EQ(frames, 10) << "paused";
}

TEST_F(ARSessionTest, AFrameCarriesTheRequestedLightAndTheCameraMatrices) {
  sim.environmentLight.averageBrightness = 0.4f;
  sim.environmentLight.averageColorTemperature = 5200.0f;
  sim.environmentLight.mainLightDirection = glm::vec3(0, -1, 0);
  sim.cameraVerticalFieldOfView = 90.0f;
  StartTracking();
  // The simulation offers brightness, colour temperature and a light direction, but only the
  // requested part may be filled in; the others must stay without a value.
  rig.cameraManager->requestedLightEstimation = LightEstimation::AmbientIntensity;
  std::optional<ARCameraFrameEventArgs> last;
  rig.cameraManager->Own(
      rig.cameraManager->OnFrameReceived.Subscribe([&](const ARCameraFrameEventArgs& f) { last = f; }));
  Frame();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->lightEstimation.averageBrightness, 0.4f);
  EXPECT_FALSE(last->lightEstimation.averageColorTemperature.has_value()) << "not asked for";
  EXPECT_FALSE(last->lightEstimation.mainLightDirection.has_value()) << "not asked for";
  ASSERT_TRUE(last->projectionMatrix.has_value());
  // This matrix element is 1 / tan(half the vertical angle): with 90 degrees, 1 / tan(45) = 1.
  EXPECT_NEAR((*last->projectionMatrix)[1][1], 1.0f, 1e-5f) << "90 degrees vertical";
  ASSERT_TRUE(last->displayMatrix.has_value());
  ASSERT_EQ(last->textures.size(), 1u);
  EXPECT_EQ(last->propertyNames, std::vector<std::string>{ARCameraManager::kMainTexName});
}

TEST_F(ARSessionTest, TheCameraFollowsTheDeviceFromWhereTheSessionBegan) {
  auto& location = Device::SimulatedLocation::Of(world);
  location.SetPosition(52.0, 13.0);
  location.SetHeading(90.0f);  // facing east: session +Z is east
  StartTracking();
  // The place where the session began is the origin, so latitude 52 and longitude 13 give a local
  // position of zero.
  ExpectNear(rig.cameraNode->LocalPosition(), glm::vec3(0.0f));

  // 10 m north is to the left of the initial facing (-X).
  const double metresPerDegree = Device::SimulatedLocation::DistanceMeters({52.0, 13.0}, {53.0, 13.0});
  // A degree of latitude is about 111 km, so 10 m is about 0.00009 degrees. The divisor comes from
  // the simulation's own distance function, so both use the same size of the earth.
  location.SetPosition(52.0 + 10.0 / metresPerDegree, 13.0);
  location.SetHeading(180.0f);  // turned right by 90 degrees
  // The offset is added to the device's movement, which is where the height of 1.5 in the expected
  // position comes from.
  sim.cameraOffset.position = glm::vec3(0.0f, 1.5f, 0.0f);
  Frame();
  ExpectNear(rig.cameraNode->LocalPosition(), glm::vec3(-10.0f, 1.5f, 0.0f), 0.01f);
  // The camera first faced +Z; a right turn of 90 degrees leaves it facing +X.
  ExpectNear(rig.cameraNode->Forward(), glm::vec3(1.0f, 0.0f, 0.0f), 1e-3f);

  sim.LoseTracking();
  // Back at the starting place, a camera that still followed would read x = 0 and not -10.
  location.SetPosition(52.0, 13.0);
  Frame();
  SCOPED_TRACE("frozen without tracking");
  ExpectNear(rig.cameraNode->LocalPosition(), glm::vec3(-10.0f, 1.5f, 0.0f), 0.01f);
}

TEST_F(ARSessionTest, ResetRemovesEveryTrackableAndTracksAgain) {
  StartTracking();
  rig.planes->SetEnabled(true);
  sim.AddFloorBelowCamera(1.2f);
  Frame();
  ASSERT_EQ(rig.planes->TrackableCount(), 1u);
  std::size_t removed = 0;
  rig.planes->Own(
      rig.planes->OnPlanesChanged.Subscribe([&](const ARPlanesChangedEventArgs& a) { removed += a.removed.size(); }));
  rig.session->Reset();
  EXPECT_EQ(sim.SessionState(), State::SessionInitializing);
  // Reset() changes the state at once, but the removal is checked after a frame step, when the
  // change event has been raised.
  Frame();
  EXPECT_EQ(removed, 1u);
  EXPECT_EQ(rig.planes->TrackableCount(), 0u);
  // The simulated floor outlives the reset, so it turns up again once tracking is back, without
  // being added a second time.
  world.RunFor(sim.initializingSeconds + 0.05, kFrame);
  EXPECT_EQ(rig.planes->TrackableCount(), 1u) << "the floor is found again";
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
