// The peer transport: the default reports no transport; the in-memory
// loopback connects worlds of one process, delivers in the receiver's next
// frame, keeps reliable order, addresses one peer or all, and follows peers
// leaving, coming back and failing to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/peer/IPeerTransport.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Platform::Peer::Testing {
namespace {

using Engine::World;

// One device: its world, its session and what the session reported.
struct Device {
  // Declared before the session, so the session is destroyed while its world still exists.
  World world;
  std::unique_ptr<IPeerSession> session;
  std::vector<std::string> events;
  // Read when an invitation arrives, not when the session starts; false declines it.
  bool acceptInvitations = true;

  explicit Device(const std::string& name) : world(Engine::WorldOptions{.name = name}) {}

  // The handlers capture this device, so it must stay at the same address while its session can
  // still report. Calling Start again replaces the old session only after the transport has
  // returned the new one.
  void Start(const std::string& service = "tour") {
    PeerSessionEvents e;
    e.onStarted = [this](const std::string& id) { events.push_back("started " + id); };
    e.onInvitation = [this](const std::string& id) {
      events.push_back("invited by " + id);
      return acceptInvitations;
    };
    e.onPeerConnected = [this](const std::string& id) { events.push_back("connected " + id); };
    e.onPeerDisconnected = [this](const std::string& id) { events.push_back("disconnected " + id); };
    e.onReceived = [this](const std::string& from, const std::string& payload) {
      events.push_back("from " + from + ": " + payload);
    };
    e.onBrowserDidNotStart = [this](const std::string& error) { events.push_back("browser: " + error); };
    e.onAdvertiserDidNotStart = [this](const std::string& error) { events.push_back("advertiser: " + error); };
    session = IPeerTransport::Of(world)->Start(service, std::move(e));
  }
  // Keeps only payload lines, in order of arrival, so tests can compare deliveries without the
  // started and connected lines mixed in.
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("from ", 0) == 0) out.push_back(e);
    return out;
  }
};

class LoopbackPeerNetworkTest : public ::testing::Test {
 protected:
  // Declared before the devices, so the fixture's hold on the network outlasts their sessions and
  // worlds.
  std::shared_ptr<LoopbackPeerNetwork> network = LoopbackPeerNetwork::Create();
  Device guide{"guide"};
  Device guestA{"guestA"};
  Device guestB{"guestB"};

  // Attaching must come before Start: a world without it gets the default transport, whose Start
  // returns null, and the tests would then use a null session.
  void SetUp() override {
    network->Attach(guide.world, "guide");
    network->Attach(guestA.world, "guestA");
    network->Attach(guestB.world, "guestB");
  }
  // One frame on every device, in a fixed order.
  void StepAll(int frames = 1) {
    for (int i = 0; i < frames; ++i)
      for (Device* d : {&guide, &guestA, &guestB}) d->world.Step(1.0 / 60);
  }
  // All three sessions start before any world steps. Four rounds are enough for every pair to
  // connect, and the tests that call this rely on those links without checking them first.
  void StartAll() {
    for (Device* d : {&guide, &guestA, &guestB}) d->Start();
    StepAll(4);
  }
};

TEST(NullPeerTransport, IsTheDefaultAndStartsNothing) {
  World world;
  auto transport = IPeerTransport::Of(world);
  // The default is a real object and not null, so a caller can ask whether peers are supported
  // before it tries to start.
  EXPECT_FALSE(transport->IsSupported());
  EXPECT_EQ(transport->Start("tour", {}), nullptr);
}

TEST_F(LoopbackPeerNetworkTest, SessionsOnOneServiceConnectEveryPairOnceRunning) {
  guide.Start();
  guestA.Start();
  // Start returns a session that is not running yet: it has no id and refuses to send until the
  // worlds have stepped.
  EXPECT_EQ(guide.session->State(), PeerSessionState::Starting);
  EXPECT_EQ(guide.session->LocalPeerId(), "");
  EXPECT_EQ(guide.session->Send("", "x", PeerDelivery::Reliable), PeerSendResult::NotRunning);
  EXPECT_TRUE(guide.events.empty()) << "nothing is reported inside Start";

  StepAll(4);
  EXPECT_EQ(guide.session->State(), PeerSessionState::Running);
  EXPECT_EQ(guide.session->LocalPeerId(), "guide");
  EXPECT_EQ(guide.session->ConnectedPeers(), std::vector<std::string>{"guestA"});
  EXPECT_EQ(guestA.session->ConnectedPeers(), std::vector<std::string>{"guide"});
  // The session reports its own start before any peer, so a handler knows its local id by the time
  // the first connection comes.
  EXPECT_EQ(guide.events.front(), "started guide");

  // guestB is attached to the same network and steps as well; only the different service name
  // keeps it apart.
  guestB.Start("another service");
  StepAll(4);
  EXPECT_TRUE(guestB.session->ConnectedPeers().empty());
  EXPECT_FALSE(guide.session->IsConnected("guestB"));
}

TEST_F(LoopbackPeerNetworkTest, ADeclinedInvitationLeavesBothUnconnected) {
  guestA.acceptInvitations = false;
  guestA.Start();
  // guestA runs alone for two frames first, which makes the guide the newcomer that sends the
  // invitation.
  StepAll(2);
  guide.Start();
  StepAll(4);
  EXPECT_TRUE(guide.session->ConnectedPeers().empty());
  // No connected line follows the invitation, and the decline is not reported as a disconnect
  // either.
  EXPECT_EQ(guestA.events, (std::vector<std::string>{"started guestA", "invited by guide"}));
}

TEST_F(LoopbackPeerNetworkTest, PayloadsArriveInTheReceiversNextFrameInOrder) {
  StartAll();
  ASSERT_EQ(guide.session->Send("", "one", PeerDelivery::Reliable), PeerSendResult::Sent);
  // Loss is off unless a test turns it on, so the unreliable payload arrives too, behind the
  // reliable one sent before it.
  ASSERT_EQ(guide.session->Send("", "two", PeerDelivery::Unreliable), PeerSendResult::Sent);
  EXPECT_TRUE(guestA.Received().empty()) << "never inside Send";

  // Stepping one receiver alone shows that delivery hangs on that world's own frame: guestB stays
  // empty until it steps, and the guide need not step at all.
  guestA.world.Step(1.0 / 60);
  EXPECT_EQ(guestA.Received(), (std::vector<std::string>{"from guide: one", "from guide: two"}));
  EXPECT_TRUE(guestB.Received().empty()) << "guestB has not stepped yet";
  guestB.world.Step(1.0 / 60);
  EXPECT_EQ(guestB.Received().size(), 2u);
  EXPECT_TRUE(guide.Received().empty()) << "a sender does not hear itself";
}

TEST_F(LoopbackPeerNetworkTest, SendAddressesOnePeerOrRefuses) {
  StartAll();
  struct Case {
    std::string toPeer;
    std::size_t payloadSize;
    PeerSendResult expected;
    // The last two flags say which guests must receive the payload. The size limit is inclusive:
    // kMaxPayloadBytes is sent, one byte more is refused for everyone.
    bool guestAGets;
    bool guestBGets;
  } cases[] = {
      {"guestB", 3, PeerSendResult::Sent, false, true},
      {"nobody", 3, PeerSendResult::UnknownPeer, false, false},
      {"", kMaxPayloadBytes, PeerSendResult::Sent, true, true},
      {"", kMaxPayloadBytes + 1, PeerSendResult::TooLarge, false, false},
  };
  for (const Case& c : cases) {
    // Forgets the previous case's payloads; without this guestB would still hold the one from the
    // first case and the counts below would be off.
    guestA.events.clear();
    guestB.events.clear();
    EXPECT_EQ(guide.session->Send(c.toPeer, std::string(c.payloadSize, 'p'), PeerDelivery::Reliable), c.expected)
        << c.toPeer << " " << c.payloadSize;
    StepAll();
    EXPECT_EQ(guestA.Received().size(), c.guestAGets ? 1u : 0u) << c.toPeer << " " << c.payloadSize;
    EXPECT_EQ(guestB.Received().size(), c.guestBGets ? 1u : 0u) << c.toPeer << " " << c.payloadSize;
  }
}

TEST_F(LoopbackPeerNetworkTest, LossTakesOnlyUnreliablePayloads) {
  StartAll();
  network->SetUnreliableLoss(true);
  // The sender is told Sent even though the payload is dropped; the loss shows only in the
  // network's count.
  EXPECT_EQ(guide.session->Send("guestA", "lost", PeerDelivery::Unreliable), PeerSendResult::Sent);
  EXPECT_EQ(guide.session->Send("guestA", "kept", PeerDelivery::Reliable), PeerSendResult::Sent);
  StepAll();
  EXPECT_EQ(guestA.Received(), std::vector<std::string>{"from guide: kept"});
  EXPECT_EQ(network->LostCount(), 1u);
}

TEST_F(LoopbackPeerNetworkTest, APeerOutOfRangeDisconnectsBothSidesAndReconnectsOnReturn) {
  StartAll();
  // Sent while still connected but not yet delivered, since guestA has not stepped; leaving range
  // must discard it.
  guide.session->Send("guestA", "in flight", PeerDelivery::Reliable);
  network->SetInRange("guestA", false);
  StepAll();
  EXPECT_TRUE(guestA.Received().empty()) << "a payload in flight is lost with the connection";
  EXPECT_FALSE(guide.session->IsConnected("guestA"));
  EXPECT_NE(std::find(guide.events.begin(), guide.events.end(), "disconnected guestA"), guide.events.end());
  EXPECT_NE(std::find(guestA.events.begin(), guestA.events.end(), "disconnected guide"), guestA.events.end());
  // A peer that has left is refused like a name that never existed.
  EXPECT_EQ(guide.session->Send("guestA", "x", PeerDelivery::Reliable), PeerSendResult::UnknownPeer);

  network->SetInRange("guestA", true);
  // Three rounds are enough to link again with no new Start. The last check covers guestB as well,
  // because going out of range cuts all of a peer's links and not just the one to the guide.
  StepAll(3);
  EXPECT_TRUE(guide.session->IsConnected("guestA"));
  EXPECT_TRUE(guestA.session->IsConnected("guestB"));
}

TEST_F(LoopbackPeerNetworkTest, AStoppedSessionReportsNothingMoreAndPeersSeeItLeave) {
  StartAll();
  guide.session->Send("guestA", "late", PeerDelivery::Reliable);
  // Drops the lines from starting up, so the empty check below covers only what comes after Stop,
  // including the payload still waiting for guestA.
  guestA.events.clear();
  guestA.session->Stop();
  guestA.session->Stop();  // harmless twice
  StepAll();
  EXPECT_TRUE(guestA.events.empty());
  EXPECT_EQ(guestA.session->State(), PeerSessionState::Stopped);
  EXPECT_EQ(guestA.session->Send("", "x", PeerDelivery::Reliable), PeerSendResult::NotRunning);
  EXPECT_EQ(guide.session->ConnectedPeers(), std::vector<std::string>{"guestB"});
  // The guide learns of the stop during its own step, and its link to guestB is untouched.
  EXPECT_EQ(guide.events.back(), "disconnected guestA");
}

TEST_F(LoopbackPeerNetworkTest, AFailedStartReportsItsErrorsAndStops) {
  // The failure is registered under the attached name before Start and is used up by that one
  // start.
  network->FailNextStart("guide", "no local network", "");
  guide.Start();
  StepAll(2);
  // The browser error is the whole report: no started line comes with a failed start.
  EXPECT_EQ(guide.events, std::vector<std::string>{"browser: no local network"});
  EXPECT_EQ(guide.session->State(), PeerSessionState::Stopped);
  // A stopped session is not revived; this makes a new one in its place, and it reaches Running as
  // usual.
  guide.Start();  // the failure was for one start only
  StepAll(2);
  EXPECT_EQ(guide.session->State(), PeerSessionState::Running);
}

TEST(LoopbackPeerNetwork, AWorldMayGoBeforeItsPeersSendToIt) {
  auto network = LoopbackPeerNetwork::Create();
  // Held by pointer so that one device, world included, can be destroyed in the middle of the
  // test.
  auto guide = std::make_unique<Device>("guide");
  auto guest = std::make_unique<Device>("guest");
  network->Attach(guide->world, "guide");
  network->Attach(guest->world, "guest");
  guide->Start();
  guest->Start();
  for (int i = 0; i < 4; ++i) {
    guide->world.Step(1.0 / 60);
    guest->world.Step(1.0 / 60);
  }
  ASSERT_TRUE(guide->session->IsConnected("guest"));
  // The session outlives its world here; the world's end must cut it off.
  std::unique_ptr<IPeerSession> kept = std::move(guest->session);
  // The kept session's handlers still point at the device freed here, so any report from it after
  // this line would write to freed memory.
  guest.reset();
  // The guide has not stepped since the guest went, so it still counts it as connected and accepts
  // the payload, although nobody is left to read it.
  EXPECT_EQ(guide->session->Send("guest", "anyone?", PeerDelivery::Reliable), PeerSendResult::Sent);
  guide->world.Step(1.0 / 60);
  // Ends the session after its world is gone, the reverse of the usual order; this must not reach
  // back into that world.
  kept.reset();
  guide->world.Step(1.0 / 60);
  EXPECT_FALSE(guide->session->IsConnected("guest"));
}

}  // namespace
}  // namespace Mirvel::Platform::Peer::Testing
