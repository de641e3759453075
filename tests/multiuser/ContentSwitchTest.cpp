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
#include "engine/BoxCollider.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/ContentWorldTrigger.h"
#include "multiuser/MultiPeerBackend.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;

constexpr double kFrame = 1.0 / 60;

// One switch named "Lamp" in a world with a recording backend. What it sends lands in
// manager->sent, and what it raises lands in events as text, so a test can check both sides of a
// change.
struct SwitchRig {
  World world;
  World::Scope scope{world};
  FakeBackend* manager = nullptr;
  ContentSwitch* lamp = nullptr;
  // Filled by handlers subscribed after the build, so events holds nothing from the switch taking
  // its default state while it comes up.
  std::vector<std::string> events;

  explicit SwitchRig(bool defaultOn = false) {
    world.Build([&] {
      manager = world.CreateNode("network")->AddComponent<FakeBackend>();
      manager->id = "me";
      Engine::Node* node = world.CreateNode("Lamp");
      // The node stays inactive until the identifier, the default state and the manager are set.
      // Otherwise the switch could come alive with its fields still at their defaults.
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
  // Delivers a payload as a packet from "peer" with an empty recipient, then steps one frame so
  // that callers check the state after the world has run.
  void Receive(const Bytes& payload) {
    manager->Receive(Framed("peer", "", payload), "peer");
    world.Step(kFrame);
  }
  // The payload of the last packet sent (after the frame's sender and recipient).
  std::string LastPayload() const {
    // The hex text of a frame with an empty payload is the part in front of the payload. Cutting
    // off its length plus one, for the space between two bytes, leaves just the payload's own
    // bytes.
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
  // 06 leads, 04 00 00 00 is the length 4 with the lowest byte first, 4c 61 6d 70 is "Lamp". The
  // last byte is the off flag, so switching on sends 00 and switching off sends 01.
  EXPECT_EQ(r.LastPayload(), "06 04 00 00 00 4c 61 6d 70 00");
  EXPECT_EQ(r.manager->sent.back().second, PacketReliability::ReliableOrdered);
  r.lamp->SwitchState();
  EXPECT_EQ(r.LastPayload(), "06 04 00 00 00 4c 61 6d 70 01");
  // The switch is already off here, yet the call raises the off event a second time. Listeners
  // must cope with being told the same state twice.
  r.lamp->SwitchOff();
  EXPECT_EQ(r.events, (std::vector<std::string>{"on true", "off false", "off false"})) << "an off switch turns off again";
  EXPECT_EQ(Hex(ContentSwitch::Payload("  ", true)), "06 00 00 00 00 01") << "blank travels as empty";
}

// Starts switched on and sends only off payloads, so any payload that is wrongly obeyed shows up
// as a change of state and as an event.
TEST(ContentSwitchTest, ObeysOnlyWellFormedPayloadsForItsOwnIdentifierAndSendsNothingOn) {
  SwitchRig r(true);
  EXPECT_TRUE(r.lamp->IsOn());
  // Three damaged forms of a payload that would otherwise be obeyed: one without its last byte,
  // one with a byte too many, and one whose first byte is 10 (0a), the lead byte of the world
  // trigger's payloads. The length must fit exactly and the lead byte must match.
  Bytes cut = ContentSwitch::Payload("Lamp", true);
  cut.pop_back();
  Bytes longer = ContentSwitch::Payload("Lamp", true);
  longer.push_back(0);
  Bytes world10 = ContentSwitch::Payload("Lamp", true);
  world10[0] = 10;
  // The first two are well formed but carry another identifier: "lamp" differs only in case, so
  // the comparison is case-sensitive, and an empty identifier is not a wildcard.
  for (const Bytes& ignored : {ContentSwitch::Payload("lamp", true), ContentSwitch::Payload("", true), cut, longer, world10})
    r.Receive(ignored);
  EXPECT_TRUE(r.events.empty());
  EXPECT_TRUE(r.lamp->IsOn());
  r.Receive(ContentSwitch::Payload("Lamp", true));
  EXPECT_FALSE(r.lamp->IsOn());
  EXPECT_EQ(r.events, (std::vector<std::string>{"off false"}));
  EXPECT_TRUE(r.manager->sent.empty()) << "a received state is not sent on";
  // A peer asking for the state is answered with one packet. It is the first one in this test,
  // since obeying the received payload sent none.
  r.lamp->OnStateRequested("peer");
  ASSERT_EQ(r.manager->sent.size(), 1u);
}

// The flag is set after the rig has enabled the switch once, so that first enable does not count.
// The next enable turns it on, the one after turns it off again.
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
  // Both worlds attach to this one network object, which is what carries packets between them.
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
    // Two worlds live side by side here, so each block of work on a device first makes that
    // device's world the current one.
    World::Scope scope(d->world);
    // Each world joins the network under its own name before its backend starts the service. Both
    // backends use the same service name, so that they find each other.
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
  // Runs n rounds in which the guide steps first and then the guest, each in its own scope.
  // Stepping them in turn lets a packet from one side be taken up by the other within a few
  // rounds.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i)
      for (Device* d : {&guide, &guest}) {
        World::Scope scope(d->world);
        d->world.Step(kFrame);
      }
  };
  // Gives the two devices time to connect before the switch is pressed. A press before that would
  // have no peer to go to.
  frames(3);
  {
    World::Scope scope(guide.world);
    guide.lamp->SwitchOn();
  }
  frames(3);
  EXPECT_TRUE(guest.lamp->IsOn());
  EXPECT_EQ(guest.seen, std::vector<bool>{true});
  {
    // The way back: the guest switches off and the guide has to follow, which shows that the
    // switch is not tied to one role.
    World::Scope scope(guest.world);
    guest.lamp->SwitchOff();
  }
  frames(3);
  EXPECT_FALSE(guide.lamp->IsOn());
  // The true is from the guide's own press and the false from the guest's change. An echo in
  // either direction would add a further entry.
  EXPECT_EQ(guide.seen, (std::vector<bool>{true, false})) << "the guest's change came back once, not echoed";
}


// A trigger box named "Room" with one piece inside it and one above it, on a recording backend.
// The pieces are plain nodes with colliders, so collecting them depends only on where they stand.
struct WorldTriggerRig {
  World world;
  World::Scope scope{world};
  FakeBackend* manager = nullptr;
  ContentWorldTrigger* box = nullptr;
  Engine::Node* inside = nullptr;
  Engine::Node* outside = nullptr;

  WorldTriggerRig() {
    world.Build([&] {
      manager = world.CreateNode("network")->AddComponent<FakeBackend>();
      manager->id = "me";
      auto piece = [&](const char* name, glm::vec3 at) {
        Engine::Node* n = world.CreateNode(name);
        n->SetPosition(at);
        n->AddComponent<Engine::BoxCollider>()->size = glm::vec3(0.2f);
        return n;
      };
      // The scaled box reaches 1 m from its centre along x and z and 0.5 m along y. The inside
      // piece covers 0.8 to 1.0 and would be missed if the scale were ignored; the outside one
      // covers 0.7 to 0.9 in height.
      inside = piece("Inside", {0.9f, 0, 0.9f});    // within the 2 x 1 x 2 box
      outside = piece("Outside", {0, 0.8f, 0});      // above its 1 m height
      Engine::Node* node = world.CreateNode("Box");
      node->SetLocalScale({2, 1, 2});
      node->AddComponent<Engine::BoxCollider>()->isTrigger = true;
      // Inactive until the identifier and manager are set, as in the switch rig.
      node->SetActive(false);
      box = node->AddComponent<ContentWorldTrigger>();
      box->identifier = "Room";
      box->networkManager = manager->Weak<NetworkManagerBase>();
      node->SetActive(true);
    });
    manager->StartService();
  }
};

// Nothing has been collected when the hide arrives, so the trigger must gather its content before
// it can hide it. Hiding an empty list would leave the inside piece active.
TEST(ContentWorldTriggerTest, AReceivedHideCollectsTheScaledBoxFirstAndIsNotSentOn) {
  WorldTriggerRig r;
  r.manager->Receive(Framed("peer", "", ContentWorldTrigger::Payload("Room", false)), "peer");
  r.world.Step(kFrame);
  ASSERT_EQ(r.box->Content().size(), 1u) << "the box's own collider and the piece above it are not collected";
  EXPECT_FALSE(r.inside->ActiveSelf());
  EXPECT_TRUE(r.outside->ActiveSelf());
  EXPECT_TRUE(r.manager->sent.empty());
  // The box has a collider too and lies within its own bounds. Were it collected, it would be
  // hidden with the rest.
  EXPECT_TRUE(r.box->GetNode().GetComponent<Engine::BoxCollider>()->Enabled());
}

// The order inside ClearContentList matters: the pieces are shown and the show is broadcast while
// they are still listed, and only then is the list emptied. Emptied first, the hidden piece would
// stay hidden.
TEST(ContentWorldTriggerTest, ClearingAfterHidingShowsAgainBroadcastsAndForgets) {
  WorldTriggerRig r;
  r.box->GetAndHideContent();
  EXPECT_FALSE(r.inside->ActiveSelf());
  // The payload is laid out like the switch's but led by 0a, with "Room" as its four letters. Its
  // last byte is 00 for hide and 01 for show.
  EXPECT_EQ(Hex(r.manager->sent.back().first).substr(Hex(Framed("me", "", {})).size() + 1),
            "0a 04 00 00 00 52 6f 6f 6d 00");
  r.box->ClearContentList();
  EXPECT_TRUE(r.inside->ActiveSelf());
  EXPECT_EQ(Hex(r.manager->sent.back().first).substr(Hex(Framed("me", "", {})).size() + 1),
            "0a 04 00 00 00 52 6f 6f 6d 01");
  EXPECT_TRUE(r.box->Content().empty());
  // Hidden by hand, so that ShowContent would visibly bring the piece back if it were still
  // listed.
  r.inside->SetActive(false);
  r.box->ShowContent();
  EXPECT_FALSE(r.inside->ActiveSelf()) << "no longer listed";
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
