// Synchronized video over the real guided-tour channel: a guide's start is
// confirmed by a guest over the loopback and both players start at the
// common instant; the guide's pause reaches the guest with the frame to
// show. Golden traces of the commands each device runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
#include "multiuser/MultipeerManager.h"
#include "multiuser/SyncedVideoChannel.h"
#include "multiuser/TourCommandType.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;
using Lines = std::vector<std::string>;

constexpr std::int64_t kStart = 1'700'000'000'000;
// Exact in binary and in milliseconds, so instants compare exactly.
constexpr double kStep = 0.125;

struct Calibrated : ARCalibration::IMarkerCalibrationState {
  Engine::WeakAnchor anchor;
  Engine::Event<> stabilized;
  bool IsARPlaneDetected() const override { return true; }
  bool IsARTrackingStable() const override { return true; }
  bool IsCalibrated() const override { return true; }
  Engine::Event<>& OnTrackingStabilized() override { return stabilized; }
};

// One device: the channel with its video adapter, a visible scene, a
// calibrated AR rig and the video "v1" (10 s at 30 fps, described by hand).
struct Device {
  World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Calibrated calibration;
  MultipeerManager* manager = nullptr;
  Engine::VideoPlayer* player = nullptr;
  std::unique_ptr<ARScene::SyncedVideoPlayerHandler> handler;
  Lines trace;

  Device(const std::string& name, std::shared_ptr<Data::Persona> persona) : world(Engine::WorldOptions{.name = name}) {
    World::Scope scope(world);
    world.GetClock().SetWallClockStart(kStart);
    settings->useMultipeerGuideSync = true;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::move(persona));
    manager = MultipeerManager::Instance();
    manager->serviceName = "city-tour";
    world.CreateNode("video channel")->AddComponent<SyncedVideoChannel>()->Connect(*manager);
    ARCalibration::IMarkerCalibrationState::Register(world, {&calibration, calibration.anchor.Flag()});
    world.CreateNode("ARSceneManager")->AddComponent<ARScene::ARSceneManager>()->isCurrentSceneVisible = true;
    player = world.CreateNode("screen")->AddComponent<Engine::VideoPlayer>();
    player->playOnAwake = false;
    player->frameCount = 300;
    player->frameRate = 30;
    for (int t = 20; t <= 26; ++t)
      if (t <= 22 || t == 26)
        manager->AddCommandListener(static_cast<TourCommandType>(t),
                                    TourCommandListener::Bind<&Device::OnCommand>(Engine::MakeWeak(this)));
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
  void MarkCalibrated(const std::string& peer) {
    PeerInfo info(manager->NowUnixSeconds());
    info.SetIsCalibrated(true, manager->NowUnixSeconds());
    manager->connectedPeers.insert_or_assign(peer, info);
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
    // The peers' calibration reports would have made these entries.
    guide.MarkCalibrated("guest");
    guest.MarkCalibrated("guide");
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

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
