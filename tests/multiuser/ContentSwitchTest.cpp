// The shared content switch: its payload byte for byte, which received
// payloads it obeys (and that it does not send them on), and the real pair:
// a switch pressed on the guide's device switches on the guest's over the
// loopback packet layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeerLayerFakes.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/MultiPeerBackend.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;

constexpr double kFrame = 1.0 / 60;

struct SwitchRig {
  World world;
  World::Scope scope{world};
  FakeBackend* manager = nullptr;
  ContentSwitch* lamp = nullptr;
  std::vector<std::string> events;

  explicit SwitchRig(bool defaultOn = false) {
    world.Build([&] {
      manager = world.CreateNode("network")->AddComponent<FakeBackend>();
      manager->id = "me";
      Engine::Node* node = world.CreateNode("Lamp");
      node->SetActive(false);
      lamp = node->AddComponent<ContentSwitch>();
      lamp->identifier = "Lamp";
      lamp->defaultSwitchState = defaultOn;
      lamp->networkManager = manager->Weak<NetworkManagerBase>();
      node->SetActive(true);
    });
    manager->StartService();
    (void)lamp->onSwitchOn.Subscribe([this](bool v) { events.push_back(v ? "on true" : "on false"); });
    (void)lamp->onSwitchOff.Subscribe([this](bool v) { events.push_back(v ? "off true" : "off false"); });
  }
  void Receive(const Bytes& payload) {
    manager->Receive(Framed("peer", "", payload), "peer");
    world.Step(kFrame);
  }
  // The payload of the last packet sent (after the frame's sender and recipient).
  std::string LastPayload() const {
    const std::string all = Hex(manager->sent.back().first);
    const std::string frame = Hex(Framed("me", "", {}));
    return all.substr(frame.size() + 1);
  }
};

TEST(ContentSwitchTest, TogglingBroadcastsTheLengthPrefixedIdentifierAndTheOffFlag) {
  SwitchRig r;
  EXPECT_FALSE(r.lamp->IsOn());
  r.lamp->SwitchState();
  EXPECT_TRUE(r.lamp->IsOn());
  EXPECT_EQ(r.events, (std::vector<std::string>{"on true"}));
  ASSERT_EQ(r.manager->sent.size(), 1u);
  EXPECT_EQ(r.LastPayload(), "06 04 00 00 00 4c 61 6d 70 00");
  EXPECT_EQ(r.manager->sent.back().second, PacketReliability::ReliableOrdered);
  r.lamp->SwitchState();
  EXPECT_EQ(r.LastPayload(), "06 04 00 00 00 4c 61 6d 70 01");
  r.lamp->SwitchOff();
  EXPECT_EQ(r.events, (std::vector<std::string>{"on true", "off false", "off false"})) << "an off switch turns off again";
  EXPECT_EQ(Hex(ContentSwitch::Payload("  ", true)), "06 00 00 00 00 01") << "blank travels as empty";
}

TEST(ContentSwitchTest, ObeysOnlyWellFormedPayloadsForItsOwnIdentifierAndSendsNothingOn) {
  SwitchRig r(true);
  EXPECT_TRUE(r.lamp->IsOn());
  Bytes cut = ContentSwitch::Payload("Lamp", true);
  cut.pop_back();
  Bytes longer = ContentSwitch::Payload("Lamp", true);
  longer.push_back(0);
  Bytes world10 = ContentSwitch::Payload("Lamp", true);
  world10[0] = 10;
  for (const Bytes& ignored : {ContentSwitch::Payload("lamp", true), ContentSwitch::Payload("", true), cut, longer, world10})
    r.Receive(ignored);
  EXPECT_TRUE(r.events.empty());
  EXPECT_TRUE(r.lamp->IsOn());
  r.Receive(ContentSwitch::Payload("Lamp", true));
  EXPECT_FALSE(r.lamp->IsOn());
  EXPECT_EQ(r.events, (std::vector<std::string>{"off false"}));
  EXPECT_TRUE(r.manager->sent.empty()) << "a received state is not sent on";
  r.lamp->OnStateRequested("peer");
  ASSERT_EQ(r.manager->sent.size(), 1u);
}

TEST(ContentSwitchTest, ToggleOnEnableFlipsAtEveryEnable) {
  SwitchRig r;
  r.lamp->triggerSwitchOnEnable = true;
  r.lamp->SetEnabled(false);
  r.lamp->SetEnabled(true);
  EXPECT_TRUE(r.lamp->IsOn());
  r.lamp->SetEnabled(false);
  r.lamp->SetEnabled(true);
  EXPECT_FALSE(r.lamp->IsOn());
}

TEST(ContentSwitchTest, ASwitchPressedOnTheGuidesDeviceSwitchesOnTheGuests) {
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  struct Device {
    World world;
    MultiPeerBackend* manager = nullptr;
    ContentSwitch* lamp = nullptr;
    std::vector<bool> seen;
    explicit Device(const std::string& name) : world(Engine::WorldOptions{.name = name}) {}
  };
  Device guide("guide"), guest("guest");
  for (Device* d : {&guide, &guest}) {
    World::Scope scope(d->world);
    network->Attach(d->world, d->world.Name());
    d->world.Build([&] {
      d->manager = d->world.CreateNode("network")->AddComponent<MultiPeerBackend>();
      d->manager->serviceName = "city-tour";
      d->lamp = d->world.CreateNode("Lamp")->AddComponent<ContentSwitch>();
      d->lamp->identifier = "Lamp";
    });
    (void)d->lamp->onSwitchOn.Subscribe([d](bool v) { d->seen.push_back(v); });
    (void)d->lamp->onSwitchOff.Subscribe([d](bool v) { d->seen.push_back(v); });
    d->manager->StartService();
  }
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i)
      for (Device* d : {&guide, &guest}) {
        World::Scope scope(d->world);
        d->world.Step(kFrame);
      }
  };
  frames(3);
  {
    World::Scope scope(guide.world);
    guide.lamp->SwitchOn();
  }
  frames(3);
  EXPECT_TRUE(guest.lamp->IsOn());
  EXPECT_EQ(guest.seen, std::vector<bool>{true});
  {
    World::Scope scope(guest.world);
    guest.lamp->SwitchOff();
  }
  frames(3);
  EXPECT_FALSE(guide.lamp->IsOn());
  EXPECT_EQ(guide.seen, (std::vector<bool>{true, false})) << "the guest's change came back once, not echoed";
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
