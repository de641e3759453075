#include <gtest/gtest.h>

#include <string>

#include "EditorTestRig.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandData.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Editor::Testing {
namespace {

using Multiuser::MultipeerManager;
using Multiuser::TourCommandData;
using Multiuser::TourCommandListener;
using Multiuser::TourCommandType;

// A guest device that only listens to the channel.
struct GuestDevice {
  Engine::World world{Engine::WorldOptions{.name = "guest"}};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  MultipeerManager* channel = nullptr;
  std::vector<std::string> databases;
  Engine::WeakAnchor anchor;

  GuestDevice() {
    Engine::World::Scope scope(world);
    settings->useMultipeerGuideSync = true;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    world.Build([this] { channel = MultipeerManager::Instance(); });
  }
  const Engine::WeakAnchor& Anchor() const { return anchor; }
  void OnSetDatabase(const TourCommandData& command) { databases.push_back(command.param.StringOrEmpty()); }
};

struct RunCounter {
  int runs = 0;
  Engine::WeakAnchor anchor;
  const Engine::WeakAnchor& Anchor() const { return anchor; }
  void OnCommand(const TourCommandData&) { ++runs; }
};

// The closing save reaches a guest over the peer transport with the text
// the guide wrote, and the guide does not run it on itself.
TEST(DeridiriManagerSync, TheGuestReceivesTheSavedDatabaseOverTheRealChannel) {
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  GuestDevice guest;
  EditorDevice guide;
  MultipeerManager* channel = nullptr;
  guide.world.Build([&] { channel = MultipeerManager::Instance(); });
  guide.screen->multipeerManager = channel->Weak<Data::IMultipeerManager>();
  RunCounter onGuide;
  channel->AddCommandListener(TourCommandType::setDatabase,
                              TourCommandListener::Bind<&RunCounter::OnCommand>(Engine::MakeWeak(&onGuide)));
  guest.channel->AddCommandListener(TourCommandType::setDatabase,
                                    TourCommandListener::Bind<&GuestDevice::OnSetDatabase>(Engine::MakeWeak(&guest)));

  network->Attach(guide.world, "guide");
  network->Attach(guest.world, "guest");
  auto stepBoth = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      guide.world.Step(kFrame);
      guest.world.Step(kFrame);
    }
  };
  for (const auto& pair : {std::pair{&guide.world, channel}, std::pair{&guest.world, guest.channel}}) {
    Engine::World::Scope scope(*pair.first);
    pair.second->serviceName = "editor-tour";
    pair.second->Initialize(false);
  }
  stepBoth(4);
  ASSERT_TRUE(channel->isRunning && guest.channel->isRunning);

  {
    Engine::World::Scope scope(guide.world);
    guide.Open();
    guide.screen->dataChanged = true;
    guide.Close();
  }
  ASSERT_EQ(guide.popup->asked.size(), 1u);
  // Each frame waits for both devices' workers, so the save and the send
  // take no frame-clock time and the frame bound holds on any machine.
  for (int i = 0; i < 400 && guest.databases.empty(); ++i) {
    stepBoth(1);
    guide.world.Workers().WaitIdle();
    guest.world.Workers().WaitIdle();
  }
  ASSERT_EQ(guest.databases.size(), 1u);
  EXPECT_EQ(guest.databases[0], guide.SavedFile());
  EXPECT_EQ(onGuide.runs, 0) << "not run on the sending device";
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
