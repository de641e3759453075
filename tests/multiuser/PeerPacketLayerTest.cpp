// The peer packet layer on the byte level: the serializer's encodings, a
// golden trace of each packet kind, a table of malformed packets that are
// dropped and counted, the user table with its 20 s rule, the state source,
// delivery to components; and the real pair (MultiPeerBackend on the
// loopback network) between two devices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "multiuser/MultiPeerBackend.h"
#include "multiuser/NetSerializer.h"
#include "multiuser/PeerPacket.h"
#include "PeerLayerFakes.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;

constexpr std::int64_t kStart = 1'700'000'000'000;  // 11/14/2023 22:13:20 UTC
constexpr double kFrame = 1.0 / 60;

// "11/14/2023 22:13:20" as a serialized string.
constexpr const char* kConnectTimeHex =
    "13 00 00 00 31 31 2f 31 34 2f 32 30 32 33 20 32 32 3a 31 33 3a 32 30";

// 1.0f is 0x3F800000 and so appears as 00 00 80 3f. Strings have a four-byte length in front, and
// blank text is written as length 0, just like an empty string.
TEST(NetSerializerTest, WritesEachEncodingLittleEndian) {
  NetSerializer s;
  s.Add(std::uint8_t{0xAB});
  s.Add(true);
  s.Add(false);
  s.Add(1.0f);
  s.Add(-0.5f);
  s.Add(std::string("Wien"));
  s.Add(std::string("   "));
  s.Add(std::string());
  EXPECT_EQ(Hex(s.GetBuffer()), "ab 01 00 00 00 80 3f 00 00 00 bf 04 00 00 00 57 69 65 6e 00 00 00 00 00 00 00 00");
  // Taking the buffer empties the serializer, so one instance can build message after message.
  EXPECT_TRUE(s.Written().empty());
}

TEST(NetSerializerTest, ReadsBackWhatItWroteAndBlankTextArrivesEmpty) {
  NetSerializer s;
  s.Add(std::uint8_t{9});
  s.Add(std::string("St. Stephan \xC3\xA4"));
  s.Add(std::string(" \t "));
  s.Add(3.25f);
  s.Add(true);
  // The reads below take these bytes as an argument; the serializer itself keeps only the read
  // position and the failure flag. They must follow the order of the Add calls, since the bytes
  // carry no field types.
  const Bytes data = s.GetBuffer();
  EXPECT_EQ(s.GetByte(data), 9);
  EXPECT_EQ(s.GetString(data), "St. Stephan \xC3\xA4");
  EXPECT_EQ(s.GetString(data), "");
  EXPECT_EQ(s.GetFloat(data), 3.25f);
  EXPECT_TRUE(s.GetBool(data));
  EXPECT_FALSE(s.Failed());
  // The position ends exactly at the end, so no field was read too short or too long.
  EXPECT_EQ(s.Index(), data.size());
  // Any non-zero byte is true.
  s.Reset();
  EXPECT_TRUE(s.GetBool(Bytes{0x7F}));
}

// Every length is bounded by what is left and by the maximum.
TEST(NetSerializerTest, LyingOrCutFieldsFailAndYieldNothing) {
  struct Case {
    const char* name;
    const char* hex;
  };
  // The first four bytes are a signed little-endian length. 05 00 00 00 promises 5 bytes where 2
  // follow, and ff ff ff ff is -1, which must not turn into a huge unsigned size.
  const Case cases[] = {
      {"no bytes for a string length", ""},
      {"a cut string length", "05 00 00"},
      {"a length beyond the bytes left", "05 00 00 00 41 42"},
      {"a negative length", "ff ff ff ff 41"},
      {"a length beyond the maximum", "01 10 00 00 41"},
      {"the largest length", "ff ff ff 7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetSerializer s;
    const Bytes data = FromHex(c.hex);
    EXPECT_EQ(s.GetString(data), "");
    EXPECT_TRUE(s.Failed());
    // Once failed, every later read fails too.
    EXPECT_EQ(s.GetByte(data), 0);
    EXPECT_TRUE(s.Failed());
  }
  // A fresh serializer, since the failure flag stays set until Reset. Three bytes are one short of
  // a float, so the read gives 0 and fails.
  NetSerializer s;
  EXPECT_EQ(s.GetFloat(FromHex("00 00 80")), 0.0f);
  EXPECT_TRUE(s.Failed());
  s.Reset();
  EXPECT_FALSE(s.Failed());
}

// The layout is one length byte and the sender, one length byte and the recipient, then the
// payload. A single length byte limits an id to 255 bytes, so 256 is refused. An empty recipient
// means everybody, while an empty sender is not allowed.
TEST(PeerPacketTest, FramesSenderRecipientAndPayload) {
  EXPECT_EQ(Hex(Framed("g", "", {0x04})), "01 67 00 04");
  EXPECT_EQ(Hex(Framed("g", "ab", {0x04, 0x01})), "01 67 02 61 62 04 01");
  EXPECT_FALSE(PeerPacket::Frame("", "", {0x04}));
  EXPECT_FALSE(PeerPacket::Frame(std::string(256, 'x'), "", {0x04}));
  EXPECT_TRUE(PeerPacket::Frame(std::string(255, 'x'), std::string(255, 'y'), {0x04}));
  const auto read = PeerPacket::Read(FromHex("01 67 02 61 62 04 01"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fromUserId, "g");
  EXPECT_EQ(read->toUserId, "ab");
  EXPECT_EQ(Hex(read->payload), "04 01");
}

// A started manager with one recording component in a world of its own. The scope is declared
// after the world, so it is open during the whole test and closes before the world is destroyed.
struct ManagerFixture : ::testing::Test {
  World world{Engine::WorldOptions{.name = "guide"}};
  World::Scope scope{world};
  FakeBackend* manager = nullptr;
  RecordingComponent* component = nullptr;

  ManagerFixture() {
    // Set before the service starts, because pings carry the start time and peers' times are
    // compared with it.
    world.GetClock().SetWallClockStart(kStart);
    world.Build([&] {
      manager = world.CreateNode("network")->AddComponent<FakeBackend>();
      component = world.CreateNode("component")->AddComponent<RecordingComponent>();
    });
    ResultsData result;
    // The callback runs before StartService returns. The checks below rely on that, as does the
    // capture of a local by reference.
    manager->StartService([&](const ResultsData& r) { result = r; });
    EXPECT_EQ(result.results, Results::Success);
    EXPECT_EQ(result.message, "The multiuser backend was successfully initialized");
  }

  // Takes any text as the time, so that it can build malformed pings as well as good ones.
  Bytes PingFrom(const std::string& id, const std::string& time) {
    NetSerializer s;
    s.Add(std::uint8_t{0});
    s.Add(time);
    return Framed(id, "", s.GetBuffer());
  }
  void Frame() { world.Step(kFrame); }
};

// One golden packet of each kind the system sends, through Send.
TEST_F(ManagerFixture, GoldenTraceOfEachPacketKind) {
  // The first ping leaves at 5 s. The extra frame makes sure that the sum of many 1/60 s steps
  // really passes that mark.
  world.RunFor(5.0 + kFrame, kFrame);
  ASSERT_EQ(manager->sent.size(), 1u);
  // Five seconds have gone by, yet the text is still 22:13:20: a ping tells when this device
  // started, not when the ping was sent.
  EXPECT_EQ(Hex(manager->sent[0].first), std::string("01 67 00 00 ") + kConnectTimeHex) << "ping";
  EXPECT_EQ(manager->sent[0].second, PacketReliability::ReliableUnordered);

  struct Case {
    const char* kind;
    // Writes the payload into the component's own serializer, the way a real component builds its
    // messages.
    std::function<void(NetSerializer&)> body;
    const char* to;
    const char* hex;
  };
  const Case cases[] = {
      {"user pose",
       [](NetSerializer& s) {
         s.Add(std::uint8_t{1});
         for (float f : {1.0f, 2.0f, -0.5f, 0.0f, 0.0f, 1.0f}) s.Add(f);
       },
       "", "01 67 00 01 00 00 80 3f 00 00 00 40 00 00 00 bf 00 00 00 00 00 00 00 00 00 00 80 3f"},
      {"shared event",
       [](NetSerializer& s) {
         s.Add(std::uint8_t{3});
         s.Add(std::string("door"));
         s.Add(std::string("11/14/2023 22:13:20"));
         s.Add(std::string("001"));
         s.Add(std::string("10"));
       },
       "",
       "01 67 00 03 04 00 00 00 64 6f 6f 72 13 00 00 00 31 31 2f 31 34 2f 32 30 32 33 20 32 32 3a 31 33 3a 32 30 "
       "03 00 00 00 30 30 31 02 00 00 00 31 30"},
      {"state request", [](NetSerializer& s) { s.Add(std::uint8_t{4}); }, "", "01 67 00 04"},
      {"content switch to one user",
       [](NetSerializer& s) {
         s.Add(std::uint8_t{6});
         s.Add(std::string("lamp"));
         s.Add(true);
       },
       "u2", "01 67 02 75 32 06 04 00 00 00 6c 61 6d 70 01"},
      {"station and scene",
       [](NetSerializer& s) {
         s.Add(std::uint8_t{9});
         s.Add(std::string("001"));
         s.Add(std::string("10"));
         s.Add(false);
       },
       "", "01 67 00 09 03 00 00 00 30 30 31 02 00 00 00 31 30 00"},
      {"world trigger",
       [](NetSerializer& s) {
         s.Add(std::uint8_t{10});
         s.Add(std::string("gate"));
         s.Add(false);
       },
       "", "01 67 00 0a 04 00 00 00 67 61 74 65 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Drops the ping and the packets of earlier rows, so that index 0 is this row's packet.
    manager->sent.clear();
    c.body(component->serializer);
    // Both ways end in SendToAllInternal. SendToUser only puts the recipient into the header, and
    // it is the receivers that ignore packets meant for others.
    if (std::string(c.to).empty())
      component->Send(component->serializer.GetBuffer(), PacketReliability::ReliableOrdered);
    else
      component->SendToUser(component->serializer.GetBuffer(), c.to, PacketReliability::ReliableOrdered);
    ASSERT_EQ(manager->sent.size(), 1u);
    EXPECT_EQ(Hex(manager->sent[0].first), c.hex);
    // What was sent reads back the same.
    const auto read = PeerPacket::Read(manager->sent[0].first);
    ASSERT_TRUE(read);
    // Framing the parsed parts again must give identical bytes, which shows that reading loses
    // nothing.
    EXPECT_EQ(Framed(read->fromUserId, read->toUserId, read->payload), manager->sent[0].first);
  }
}

// Outside input: each of these is dropped, counted, and changes nothing.
TEST_F(ManagerFixture, MalformedPacketsAreDroppedAndCounted) {
  struct Case {
    const char* name;
    Bytes packet;
    const char* transportSender;
  };
  // The payload alone already has the maximum size, so the four header bytes (02 75 31 00) push
  // the packet over it.
  Bytes oversized = Framed("u1", "", Bytes(PeerPacket::kMaxPacketBytes, 0x03));
  // In the hex rows 02 75 31 is the sender "u1". Two pings have a time text of the right 19
  // characters that is still no valid time, so checking the length is not enough.
  const Case cases[] = {
      {"empty", {}, ""},
      {"no sender id", FromHex("00 00 03"), ""},
      {"sender longer than the packet", FromHex("05 75 31"), ""},
      {"no recipient length", FromHex("02 75 31"), ""},
      {"recipient longer than the packet", FromHex("02 75 31 09 67"), ""},
      {"no payload", FromHex("02 75 31 00"), ""},
      {"no payload after a recipient", FromHex("02 75 31 01 67"), ""},
      {"larger than a peer may send", oversized, ""},
      {"a header that names another sender", Framed("u1", "", {0x04}), "u2"},
      {"a ping without its time", FromHex("02 75 31 00 00"), ""},
      {"a ping whose time length lies", FromHex("02 75 31 00 00 40 00 00 00 31 31"), ""},
      {"a ping whose time length is negative", FromHex("02 75 31 00 00 fe ff ff ff"), ""},
      {"a ping with another text", PingFrom("u1", "yesterday at noon!!"), ""},
      {"a ping with a month 13", PingFrom("u1", "13/14/2023 22:13:20"), ""},
      {"a ping with bytes after its time", [&] {
         Bytes p = PingFrom("u1", "11/14/2023 22:13:20");
         p.push_back(0);
         return p;
       }(), ""},
  };
  std::size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->Receive(c.packet, c.transportSender);
    Frame();
    // The expected count grows by one per row, so a packet that is counted twice fails just like
    // one that is not counted.
    EXPECT_EQ(manager->DroppedPacketCount(), ++expected);
    // A malformed packet must not enter its sender in the user table, even when the sender id
    // itself was readable. Validation therefore has to come before the user is added.
    EXPECT_EQ(manager->GetConnectedUsersCount(), 0);
    EXPECT_TRUE(component->lines.empty());
  }
  // Still working afterwards.
  manager->Receive(Framed("u1", "", {0x04}), "u1");
  // The same kind of packet, well formed and with a matching transport sender, still adds its
  // user.
  Frame();
  EXPECT_EQ(manager->GetConnectedUsersCount(), 1);
}

// All packets wait in the queue together and one frame handles them all. The first kMaxUsers
// senders fill the table and the remaining three are counted as dropped, which keeps invented ids
// from growing it without limit.
TEST_F(ManagerFixture, SendersBeyondAGroupAreDropped) {
  for (std::size_t i = 0; i < NetworkManagerBase::kMaxUsers + 3; ++i)
    manager->Receive(Framed("u" + std::to_string(i), "", {0x09}));
  Frame();
  EXPECT_EQ(static_cast<std::size_t>(manager->GetConnectedUsersCount()), NetworkManagerBase::kMaxUsers);
  EXPECT_EQ(manager->DroppedPacketCount(), 3u);
}

TEST_F(ManagerFixture, FirstPacketAddsTheUserAndOtherTypesReachComponents) {
  manager->Receive(Framed("u1", "", {0x06, 0x00, 0x00, 0x00, 0x00, 0x01}));
  Frame();
  // The connection is reported before the data of the same packet, so a component knows the user
  // by the time it gets the data.
  EXPECT_EQ(component->lines, (std::vector<std::string>{"connected u1", "data u1 06 00 00 00 00 01"}));
  ASSERT_EQ(manager->GetConnectedUsers(), std::vector<std::string>{"u1"});
  // A first packet that is not a ping leaves the epoch for good: later pings only refresh.
  EXPECT_EQ(manager->ConnectedUsers().at("u1").connectedAtUnixMillis, 0);
  // The year 2000 is long before this device's start. If a later ping could still set the connect
  // time, u1 would become the state source, which the checks below rule out.
  manager->Receive(PingFrom("u1", "01/01/2000 00:00:00"));
  Frame();
  EXPECT_EQ(manager->ConnectedUsers().at("u1").connectedAtUnixMillis, 0);
  EXPECT_EQ(manager->UserToRequestStateFrom(), "");
  EXPECT_EQ(component->lines.size(), 2u) << "pings do not reach components";
}

// The own echo reaches the component but does not make this device a user of itself. The packet
// for u2 is not delivered, yet it is well formed and so does not count as dropped.
TEST_F(ManagerFixture, OwnEchoAndPacketsForOthers) {
  manager->Receive(Framed("g", "", {0x09}));
  manager->Receive(Framed("u1", "u2", {0x09}));
  manager->Receive(Framed("u1", "g", {0x0a}));
  Frame();
  EXPECT_EQ(component->lines, (std::vector<std::string>{"data g 09", "connected u1", "data u1 0a"}));
  EXPECT_EQ(manager->GetConnectedUsers(), std::vector<std::string>{"u1"});
  EXPECT_EQ(manager->DroppedPacketCount(), 0u);
}

// The text form has whole seconds; the own time is compared at full precision.
TEST(NetworkManagerStateSourceTest, AnEarlierPeerWithinTheSameSecondIsTheSource) {
  // The peer's text 22:13:20 is kStart to the millisecond. Against an own start at kStart + 400 it
  // is earlier; if the own time were cut to whole seconds too, the two would be equal and no
  // source would be found. Equal times give no source.
  struct Case {
    std::int64_t ownMillis;
    const char* peerTime;
    bool source;
  };
  const Case cases[] = {
      {kStart + 400, "11/14/2023 22:13:20", true},   // same second, not exactly on it
      {kStart, "11/14/2023 22:13:20", false},        // equal
      {kStart, "11/14/2023 22:13:21", false},        // later
      {kStart, "11/14/2023 22:13:19", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peerTime);
    World world{Engine::WorldOptions{.name = "guide"}};
    World::Scope scope(world);
    // The own time is taken when the service starts, so the clock is set first and each row gets a
    // new world.
    world.GetClock().SetWallClockStart(c.ownMillis);
    FakeBackend* manager = nullptr;
    world.Build([&] { manager = world.CreateNode("network")->AddComponent<FakeBackend>(); });
    manager->StartService();
    NetSerializer s;
    s.Add(std::uint8_t{0});
    s.Add(std::string(c.peerTime));
    manager->Receive(Framed("u1", "", s.GetBuffer()));
    world.Step(kFrame);
    EXPECT_EQ(manager->UserToRequestStateFrom(), c.source ? "u1" : "");
  }
}

TEST_F(ManagerFixture, ASilentUserLeavesBetween20And25SecondsAfterItsLastPing) {
  // The time lies 20 s before this device's start, which makes u1 the earlier peer and so the
  // state source.
  manager->Receive(PingFrom("u1", "11/14/2023 22:13:00"));
  Frame();
  const std::int64_t lastPing = manager->ConnectedUsers().at("u1").lastPingUnixMillis;
  EXPECT_EQ(manager->UserToRequestStateFrom(), "u1");
  std::int64_t goneAt = 0;
  // At most 30 s of frames, more than the 25 s limit needs. A goneAt of 0 means that the user is
  // still there, and the loop ends in the frame that removes it.
  for (int i = 0; i < 60 * 30 && !goneAt; ++i) {
    Frame();
    if (manager->GetConnectedUsersCount() == 0) goneAt = world.GetClock().UnixMillisNow();
  }
  ASSERT_NE(goneAt, 0);
  EXPECT_GT(goneAt - lastPing, 20'000);
  // Silence is checked at the 5 s ping wake-ups, so a user can outlast the 20 s by nearly one
  // interval. The extra 20 ms allow for one frame of about 17 ms.
  EXPECT_LE(goneAt - lastPing, 25'000 + 20);
  EXPECT_EQ(component->lines, (std::vector<std::string>{"connected u1", "disconnected u1"}));
  // Heard again, it is a new user.
  manager->Receive(Framed("u1", "", {0x09}));
  // The removal leaves nothing behind that would stop the same id from joining again.
  Frame();
  EXPECT_EQ(manager->GetConnectedUsersCount(), 1);
}

TEST_F(ManagerFixture, AUserPingedExactly20SecondsAgoStays) {
  // Quarter seconds are exact, so the user's ping and the ping wake-ups meet
  // on the same frames: pings leave at 5, 10, ... s, and the user's arrives at 5 s.
  constexpr double kQuarter = 0.25;
  // Nineteen quarters are 4.75 s; the ping queued next is handled by the step that reaches 5 s.
  for (int i = 0; i < 19; ++i) world.Step(kQuarter);
  manager->Receive(PingFrom("u1", "11/14/2023 22:13:00"));
  world.Step(kQuarter);
  // The last ping is the local time of arrival, not the 22:13:00 in the text. A wrong clock on the
  // peer therefore cannot make it time out.
  ASSERT_EQ(manager->ConnectedUsers().at("u1").lastPingUnixMillis, kStart + 5000);
  while (world.GetClock().UnixMillisNow() < kStart + 25'000) world.Step(kQuarter);
  // At the 25 s wake-up the age is 25'000 - 5'000 = 20'000 ms, and only a greater age removes the
  // user.
  EXPECT_EQ(manager->GetConnectedUsersCount(), 1) << "exactly 20 s: stays";
  while (world.GetClock().UnixMillisNow() < kStart + 29'750) world.Step(kQuarter);
  EXPECT_EQ(manager->GetConnectedUsersCount(), 1);
  // This step reaches 30 s, the next wake-up, where the age is 25'000 ms.
  world.Step(kQuarter);
  EXPECT_EQ(manager->GetConnectedUsersCount(), 0) << "removed at the next wake-up, 25 s after";
}

TEST_F(ManagerFixture, StateMessagesGoToStateComponentsOnlyWhileTheSceneIsVisible) {
  StateComponent* state = nullptr;
  // Added after the service has started, and it still has to be subscribed: the lines below show
  // that it hears the connection.
  world.Build([&] { state = world.CreateNode("state")->AddComponent<StateComponent>(); });
  manager->Receive(Framed("u1", "", {0x04}));
  Frame();
  // Until the scene is visible, a state request is passed on as ordinary data instead of going to
  // OnStateRequested.
  EXPECT_EQ(state->lines, (std::vector<std::string>{"connected u1", "data u1 04"}));
  General::AppStatus::Instance()->SetArState(General::AppStatus::ARState::sceneVisible);
  state->lines.clear();
  component->lines.clear();
  manager->Receive(Framed("u1", "", {0x04}));
  manager->Receive(Framed("u1", "", {0x05, 0x01}));
  Frame();
  // Types 04 and 05 now go to the two state callbacks and no longer to OnDataReceived as well.
  EXPECT_EQ(state->lines, (std::vector<std::string>{"state requested by u1", "state from u1"}));
  EXPECT_TRUE(component->lines.empty()) << "a component without IState gets nothing";
}

TEST_F(ManagerFixture, StateIsRequestedAtEachSceneVisibleOnceAnEarlierPeerWasHeard) {
  General::AppStatus* status = General::AppStatus::Instance();
  status->SetArState(General::AppStatus::ARState::sceneVisible);
  EXPECT_TRUE(manager->sent.empty()) << "no earlier peer yet";
  // Leaves sceneVisible, so that setting it again is a change of state.
  status->SetArState(General::AppStatus::ARState::init);
  manager->Receive(PingFrom("u1", "11/14/2023 22:13:00"));
  Frame();
  status->SetArState(General::AppStatus::ARState::sceneVisible);
  status->SetArState(General::AppStatus::ARState::calibrated);
  status->SetArState(General::AppStatus::ARState::sceneVisible);
  // One request for each of the two entries into sceneVisible since the ping. Far less than 5 s
  // have passed, so no ping is mixed in.
  ASSERT_EQ(manager->sent.size(), 2u);
  // The recipient length is 0, so the request goes to everybody and does not name u1.
  EXPECT_EQ(Hex(manager->sent[0].first), "01 67 00 04");
  EXPECT_EQ(manager->sent[1].second, PacketReliability::ReliableOrdered);
}

// The fixture has already started the service. A second start that began its own ping loop would
// leave two packets after 5 s instead of one.
TEST_F(ManagerFixture, ASecondStartIsRefusedAndPingsOnce) {
  ResultsData second;
  manager->StartService([&](const ResultsData& r) { second = r; });
  EXPECT_EQ(second.results, Results::Failure);
  world.RunFor(5.0 + kFrame, kFrame);
  EXPECT_EQ(manager->sent.size(), 1u);
}

TEST(NetworkManagerSupportTest, AnUnsupportedBackendNeverStartsAndNoComponentSubscribes) {
  World world{Engine::WorldOptions{.name = "guest"}};
  World::Scope scope(world);
  FakeBackend* manager = nullptr;
  RecordingComponent* component = nullptr;
  world.Build([&] {
    manager = world.CreateNode("network")->AddComponent<FakeBackend>();
    // Set inside the build, before StartService asks for it.
    manager->supported = false;
    component = world.CreateNode("component")->AddComponent<RecordingComponent>();
  });
  ResultsData result;
  // Preset to the opposite, so that the failure checked below can only come from the callback.
  result.results = Results::Success;
  manager->StartService([&](const ResultsData& r) { result = r; });
  EXPECT_EQ(result.results, Results::Failure);
  EXPECT_EQ(result.message, "Current platform or Persona does not support this multiuser backend");
  EXPECT_FALSE(component->IsSubscribed());
  // Sending from a component that is not subscribed does nothing; it needs no check by the caller.
  component->Send({0x09}, PacketReliability::ReliableOrdered);
  EXPECT_TRUE(manager->sent.empty());
}

// A component disabled is unsubscribed; enabled again, subscribed once.
TEST_F(ManagerFixture, ComponentsSubscribeWhileEnabledOnlyAndOnce) {
  EXPECT_EQ(manager->SubscribedCount(), 1u);
  component->SetEnabled(false);
  EXPECT_EQ(manager->SubscribedCount(), 0u);
  // Switches on, off and on again. If disabling left a subscription behind, the count would exceed
  // one and the lines below would appear twice.
  component->SetEnabled(true);
  component->SetEnabled(false);
  component->SetEnabled(true);
  EXPECT_EQ(manager->SubscribedCount(), 1u);
  manager->Receive(Framed("u1", "", {0x09}));
  Frame();
  EXPECT_EQ(component->lines, (std::vector<std::string>{"connected u1", "data u1 09"}));
}

// The real pair: the backend on the in-process loopback between two devices.
TEST(MultiPeerBackendTest, TwoDevicesPingAndDeliverOverTheLoopback) {
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  // One device with its own world, standing for a separate process. The pointers refer to
  // components in that world, which lives as long as the device.
  struct Device {
    World world;
    MultiPeerBackend* manager = nullptr;
    RecordingComponent* component = nullptr;
    explicit Device(const std::string& name) : world(Engine::WorldOptions{.name = name}) {}
  };
  Device guide("guide"), guest("guest");
  for (Device* d : {&guide, &guest}) {
    // Code that works on one device needs that device's world as the current one, so each block
    // opens its own scope.
    World::Scope scope(d->world);
    d->world.GetClock().SetWallClockStart(kStart);
    // Attached before the service starts. The world's name given here becomes the local user id,
    // as the check for "guide" below shows.
    network->Attach(d->world, d->world.Name());
    d->world.Build([&] {
      d->manager = d->world.CreateNode("network")->AddComponent<MultiPeerBackend>();
      d->manager->serviceName = "city-tour";
      d->component = d->world.CreateNode("component")->AddComponent<RecordingComponent>();
    });
    d->manager->StartService();
  }
  // Steps both worlds in turn, so their clocks stay together to within one frame and a packet sent
  // in one round can arrive in the next.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i)
      for (Device* d : {&guide, &guest}) {
        World::Scope scope(d->world);
        d->world.Step(kFrame);
      }
  };
  // A few frames for the two backends to find each other and start running.
  frames(3);
  {
    World::Scope scope(guide.world);
    ASSERT_TRUE(guide.manager->IsRunning());
    EXPECT_EQ(guide.manager->GetLocalUserId(), "guide");
    guide.component->serializer.Add(std::uint8_t{9});
    guide.component->Send(guide.component->serializer.GetBuffer(), PacketReliability::ReliableOrdered);
  }
  frames(2);
  // Only five frames have passed, well before the first ping, so it is the data packet itself that
  // makes the guide known.
  EXPECT_EQ(guest.component->lines, (std::vector<std::string>{"connected guide", "data guide 09"}));
  // Six seconds take both devices past their first ping at 5 s, and that ping is how the guide
  // learns of the guest, which has sent nothing else.
  frames(60 * 6);
  EXPECT_EQ(guide.manager->GetConnectedUsers(), std::vector<std::string>{"guest"});
  EXPECT_EQ(guest.manager->GetConnectedUsers(), std::vector<std::string>{"guide"});
  {
    World::Scope scope(guest.world);
    ResultsData stopped;
    guest.manager->StopService([&](const ResultsData& r) { stopped = r; });
    EXPECT_EQ(stopped.message, "Multipeer uninitialized");
    // Stopping empties the guest's own table at once, without waiting for any timeout.
    EXPECT_EQ(guest.manager->GetConnectedUsersCount(), 0);
  }
  // The guest's last ping came at about 5 s, so the guide removes it by about 30 s. These 26 s
  // bring the clock to roughly 32 s.
  frames(60 * 26);
  EXPECT_EQ(guide.manager->GetConnectedUsersCount(), 0) << "the silent guest timed out";
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
