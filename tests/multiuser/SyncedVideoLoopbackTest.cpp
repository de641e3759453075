// Synchronized video over the real guided-tour channel: a guide's start is
// confirmed by a guest over the loopback and both players start at the
// common instant; the guide's pause reaches the guest with the frame to
// show. Golden traces of the commands each device runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/MarkerCollaborators.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/SyncedVideoChannel.h"
#include "multiuser/TourCommandInterpreter.h"
#include "multiuser/TourCommandType.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;
using Lines = std::vector<std::string>;

constexpr std::int64_t kStart = 1'700'000'000'000;
// Exact in binary and in milliseconds, so instants compare exactly.
constexpr double kStep = 0.125;

// What the video players read of calibration: the device's real AR
// calibration manager.
struct CalibrationView : ARCalibration::IMarkerCalibrationState {
  Engine::WeakAnchor anchor;
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;
  Engine::Event<> stabilized;
  bool IsARPlaneDetected() const override { return true; }
  bool IsARTrackingStable() const override { return true; }
  bool IsCalibrated() const override { return ar.Get() && ar.Get()->IsCalibrated(); }
  Engine::Event<>& OnTrackingStabilized() override { return stabilized; }
};

// One device: the channel with its interpreter, video adapter and guide mode
// controller, AR calibration (whose heartbeat says hello and, once
// calibrated by its marker, that it is calibrated, every 0.75 s), a visible
// scene and the video "v1" (10 s at 30 fps, described by hand).
struct Device {
  World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  CalibrationView calibration;
  MultipeerManager* manager = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  ARScene::ARSceneManager* scenes = nullptr;
  Engine::VideoPlayer* player = nullptr;
  std::unique_ptr<ARScene::SyncedVideoPlayerHandler> handler;
  Lines trace;

  Device(const std::string& name, std::shared_ptr<Data::Persona> persona) : world(Engine::WorldOptions{.name = name}) {
    World::Scope scope(world);
    world.GetClock().SetWallClockStart(kStart);
    settings->useMultipeerGuideSync = true;
    settings->useMarkersForCalibration = true;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::move(persona));
    world.Build([&] {
      manager = MultipeerManager::Instance();
      manager->serviceName = "city-tour";
      auto* interpreter = world.CreateNode("interpreter")->AddComponent<TourCommandInterpreter>();
      auto* guide = world.CreateNode("guide mode")->AddComponent<GuideModeController>();
      interpreter->multipeerManager = manager->Weak<MultipeerManager>();
      interpreter->guideModeController = guide->Weak<GuideModeController>();
      manager->interpreter = interpreter->Weak<ITourCommandInterpreter>();
      guide->multipeerManager = manager->Weak<MultipeerManager>();
      guide->interpreter = interpreter->Weak<TourCommandInterpreter>();
      ar = world.CreateNode("ARCalibrationManager")->AddComponent<ARCalibration::ARCalibrationManager>();
      ar->guideTools = guide->Weak<ARCalibration::IARGuideTools>();
      world.CreateNode("video channel")->AddComponent<SyncedVideoChannel>()->Connect(*manager);
      scenes = world.CreateNode("ARSceneManager")->AddComponent<ARScene::ARSceneManager>();
      scenes->isCurrentSceneVisible = true;
    });
    calibration.ar = ar->Weak<ARCalibration::ARCalibrationManager>();
    ARCalibration::IMarkerCalibrationState::Register(world, {&calibration, calibration.anchor.Flag()});
    player = world.CreateNode("screen")->AddComponent<Engine::VideoPlayer>();
    player->playOnAwake = false;
    player->frameCount = 300;
    player->frameRate = 30;
    for (int t = 20; t <= 26; ++t)
      if (t <= 22 || t == 26)
        manager->AddCommandListener(static_cast<TourCommandType>(t),
                                    TourCommandListener::Bind<&Device::OnCommand>(Engine::MakeWeak(this)));
  }
  // The station's marker was found: the heartbeat reports the device calibrated.
  void CalibrateByMarker() { ar->didInitWithMarker = true; }
  int CalibratedPeers() {
    World::Scope scope(world);
    return ARScene::ISyncedVideoChannel::Registered(world)->GetCalibratedPeerCount();
  }
  void MakeHandler() {
    World::Scope scope(world);
    auto record = std::make_shared<Data::SceneObjectRecord>();
    record->objectID = "v1";
    handler = std::make_unique<ARScene::SyncedVideoPlayerHandler>(player, record);
  }
  // (ms since the start of the walk on this device's clock, command, sender, number)
  void OnCommand(const TourCommandData& c) {
    const std::int64_t now = world.GetClock().UnixMillisNow() - origin;
    const bool instant = c.command == TourCommandType::seekAndPlayVideo ||
                         c.command == TourCommandType::validateVideoState;
    const std::int64_t n = instant && c.param.numParam ? c.param.numParam - origin : c.param.numParam;
    char line[160];
    std::snprintf(line, sizeof line, "%lld %s from %s f=%.3f n=%lld", static_cast<long long>(now),
                  TourCommandTypeName(c.command).c_str(), c.fromPeer.c_str(), c.param.floatParam,
                  static_cast<long long>(n));
    trace.push_back(line);
  }
  const Engine::WeakAnchor& Anchor() const { return anchor; }
  Engine::WeakAnchor anchor;
  std::int64_t origin = 0;
};

class SyncedVideoLoopbackTest : public ::testing::Test {
 protected:
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  Device guide{"guide", std::make_shared<Data::Guide>()};
  Device guest{"guest", std::make_shared<Data::Guest>()};

  void SetUp() override {
    network->Attach(guide.world, "guide");
    network->Attach(guest.world, "guest");
    for (Device* d : {&guide, &guest}) {
      World::Scope scope(d->world);
      d->manager->Initialize(false);
    }
    Steps(4);
    ASSERT_TRUE(guide.manager->isRunning && guest.manager->isRunning);
    // Both find their marker; their heartbeats tell each other.
    guide.CalibrateByMarker();
    guest.CalibrateByMarker();
    Steps(16);
    ASSERT_EQ(guide.CalibratedPeers(), 2) << "the guest's calibration report arrived";
    ASSERT_EQ(guest.CalibratedPeers(), 2);
    guide.MakeHandler();
    guest.MakeHandler();
    guide.origin = guide.world.GetClock().UnixMillisNow();
    guest.origin = guest.world.GetClock().UnixMillisNow();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      guide.world.Step(kStep);
      guest.world.Step(kStep);
    }
  }
};

TEST_F(SyncedVideoLoopbackTest, AConfirmedStartPlaysOnBothDevicesAtTheCommonInstant) {
  {
    World::Scope scope(guide.world);
    guide.handler->Play();
  }
  for (int i = 0; i < 24 && !(guide.player->IsPlaying() && guest.player->IsPlaying()); ++i) Steps(1);
  ASSERT_TRUE(guide.player->IsPlaying());
  ASSERT_TRUE(guest.player->IsPlaying());
  EXPECT_FALSE(guide.handler->IsValidating());
  // Each hop over the loopback takes a frame; the guide asks at 0 (its own
  // request does not run on it) and hears the answer a round trip later.
  EXPECT_EQ(guide.trace, (Lines{
                             "125 seekAndPauseVideo from guide f=0.000 n=0",
                             // the guest's answer, with the request's instant echoed
                             "250 validateVideoState from guest f=1.000 n=0",
                             // sent at 250: now + the longest answer (250) + the lead (250)
                             "375 seekAndPlayVideo from guide f=0.000 n=750",
                         }));
  EXPECT_EQ(guest.trace, (Lines{
                             "125 seekAndPauseVideo from guide f=0.000 n=0",
                             "125 validateVideoState from guide f=0.000 n=0",
                             "375 seekAndPlayVideo from guide f=0.000 n=750",
                         }));
  EXPECT_EQ(guide.world.GetClock().UnixMillisNow() - guide.origin, 750) << "both start at the common instant";
  EXPECT_EQ(guest.world.GetClock().UnixMillisNow() - guest.origin, 750);
  EXPECT_EQ(guide.player->Frame(), guest.player->Frame());
}

TEST_F(SyncedVideoLoopbackTest, AGuidesPauseStopsTheGuestOnTheSameFrame) {
  {
    World::Scope scope(guide.world);
    guide.handler->Play();
  }
  for (int i = 0; i < 24 && !(guide.player->IsPlaying() && guest.player->IsPlaying()); ++i) Steps(1);
  Steps(8);
  guide.trace.clear();
  guest.trace.clear();
  {
    World::Scope scope(guide.world);
    guide.handler->Pause();
  }
  Steps(8);
  EXPECT_FALSE(guide.player->IsPlaying());
  EXPECT_FALSE(guest.player->IsPlaying());
  ASSERT_EQ(guest.trace.size(), 1u);
  EXPECT_NE(guest.trace[0].find("seekAndPauseVideo from guide"), std::string::npos) << guest.trace[0];
  EXPECT_EQ(guide.player->Frame(), guest.player->Frame());
}

// A guide and two guests, calibrated by their heartbeats. One guest is still
// on its way to the scene (its scene is hidden), so it cannot confirm the
// start: the guide waits out the time-out once, then starts with the guest
// that shows the video; the one on its way is left alone.
class SyncedVideoThreeDevicesTest : public ::testing::Test {
 protected:
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  Device guide{"guide", std::make_shared<Data::Guide>()};
  Device watching{"watching", std::make_shared<Data::Guest>()};
  Device walking{"walking", std::make_shared<Data::Guest>()};
  std::vector<Device*> all{&guide, &watching, &walking};

  void SetUp() override {
    for (Device* d : all) {
      network->Attach(d->world, d->world.Name());
      World::Scope scope(d->world);
      d->manager->Initialize(false);
    }
    Steps(4);
    for (Device* d : all) {
      ASSERT_TRUE(d->manager->isRunning) << d->world.Name();
      d->CalibrateByMarker();
    }
    Steps(16);
    ASSERT_EQ(guide.CalibratedPeers(), 3) << "both guests reported calibration";
    walking.scenes->isCurrentSceneVisible = false;
    for (Device* d : all) {
      d->MakeHandler();
      d->origin = d->world.GetClock().UnixMillisNow();
    }
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i)
      for (Device* d : all) d->world.Step(kStep);
  }
};

TEST_F(SyncedVideoThreeDevicesTest, AStartOneGuestCannotConfirmPlaysAfterOneTimeOutWithTheOtherGuest) {
  {
    World::Scope scope(guide.world);
    guide.handler->Play();
  }
  Steps(12);  // 1.5 s: the watching guest answered, the walking one did not
  EXPECT_TRUE(guide.handler->IsValidating());
  EXPECT_FALSE(guide.player->IsPlaying());
  for (int i = 0; i < 40 && !(guide.player->IsPlaying() && watching.player->IsPlaying()); ++i) Steps(1);
  ASSERT_TRUE(guide.player->IsPlaying()) << "the retry after the time-out starts";
  ASSERT_TRUE(watching.player->IsPlaying());
  EXPECT_EQ(guide.handler->PlayAttempts(), 1);
  EXPECT_EQ(guide.player->Frame(), watching.player->Frame()) << "both from the frame they paused on";
  EXPECT_FALSE(walking.player->IsPlaying()) << "a guest whose scene is hidden is not started";
  const auto starts = [](const Lines& trace) {
    return std::count_if(trace.begin(), trace.end(),
                         [](const std::string& l) { return l.find("seekAndPlayVideo from guide") != std::string::npos; });
  };
  EXPECT_EQ(starts(guide.trace), 1);
  EXPECT_EQ(starts(watching.trace), 1);
  const auto answers = std::count_if(guide.trace.begin(), guide.trace.end(), [](const std::string& l) {
    return l.find("validateVideoState from watching f=1.000") != std::string::npos;
  });
  EXPECT_EQ(answers, 1) << "one request, answered by the watching guest alone";

  // Later the video plays to its end on the guide.
  for (int i = 0; i < 8 * 12 && guide.player->IsPlaying(); ++i) Steps(1);
  EXPECT_FALSE(guide.player->IsPlaying());
  EXPECT_EQ(guide.player->Frame(), -1) << "stopped at its end";
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
