// The ENet network transport over real UDP sockets on loopback: two devices
// (worlds) of this process find each other by a configured address and
// exchange payloads in each delivery; a raw ENet client plays peers that
// lie in their hello, belong to another project or service, or come back
// after a restart. Waits are bounded and wait on the condition itself.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/World.h"
#include "platform/peer/EnetPeerTransport.h"
#include "platform/peer/PeerHandshake.h"

namespace Mirvel::Platform::Peer {
namespace {

using Engine::World;
using namespace std::chrono_literals;

struct Device {
  World world;
  std::shared_ptr<EnetPeerTransport> transport;
  std::unique_ptr<IPeerSession> session;
  std::vector<std::string> lines;

  Device(const std::string& id, const std::string& project, std::vector<std::string> connectTo = {})
      : world(Engine::WorldOptions{.name = id}) {
    EnetTransportOptions options;
    options.localPeerId = id;
    options.project = project;
    options.bindHost = "127.0.0.1";
    options.connectTo = std::move(connectTo);
    transport = std::make_shared<EnetPeerTransport>(world, options);
  }
  void Start(const std::string& service) {
    PeerSessionEvents events;
    events.onStarted = [this](const std::string& id) { lines.push_back("started " + id); };
    events.onPeerConnected = [this](const std::string& id) { lines.push_back("connected " + id); };
    events.onPeerDisconnected = [this](const std::string& id) { lines.push_back("disconnected " + id); };
    events.onReceived = [this](const std::string& from, const std::string& payload) {
      lines.push_back("from " + from + ": " + payload);
    };
    session = transport->Start(service, std::move(events));
  }
  bool Has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
};

// Steps the worlds until `done`, at most 10 s of wall time.
bool Pump(std::vector<Device*> devices, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    for (Device* d : devices) {
      World::Scope scope(d->world);
      d->world.Step(1.0 / 60);
    }
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(EnetPeerTransportTest, TwoDevicesConnectByAddressAndExchangeEachDelivery) {
  Device guide("guide", "CityTour");
  guide.Start("city-tour");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.transport->LastBoundPort() != 0 && guide.Has("started guide"); }));
  Device guest("guest", "CityTour", {"127.0.0.1:" + std::to_string(guide.transport->LastBoundPort())});
  guest.Start("city-tour");
  ASSERT_TRUE(Pump({&guide, &guest}, [&] { return guide.Has("connected guest") && guest.Has("connected guide"); }));
  EXPECT_EQ(guide.session->ConnectedPeers(), std::vector<std::string>{"guest"});

  EXPECT_EQ(guide.session->Send("", "one", PeerDelivery::Reliable), PeerSendResult::Sent);
  EXPECT_EQ(guide.session->Send("guest", "two", PeerDelivery::ReliableUnordered), PeerSendResult::Sent);
  EXPECT_EQ(guest.session->Send("guide", "three", PeerDelivery::Reliable), PeerSendResult::Sent);
  EXPECT_EQ(guide.session->Send("nobody", "x", PeerDelivery::Reliable), PeerSendResult::UnknownPeer);
  EXPECT_EQ(guide.session->Send("", std::string(kMaxPayloadBytes + 1, 'x'), PeerDelivery::Reliable),
            PeerSendResult::TooLarge);
  ASSERT_TRUE(Pump({&guide, &guest}, [&] {
    return guest.Has("from guide: one") && guest.Has("from guide: two") && guide.Has("from guest: three");
  }));
  // Unreliable payloads may be lost; on loopback one of a few arrives.
  ASSERT_TRUE(Pump({&guide, &guest}, [&] {
    (void)guide.session->Send("", "pose", PeerDelivery::Unreliable);
    return guest.Has("from guide: pose");
  }));

  guest.session->Stop();
  EXPECT_EQ(guest.session->Send("", "late", PeerDelivery::Reliable), PeerSendResult::NotRunning);
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("disconnected guest"); }));
  EXPECT_TRUE(guide.session->ConnectedPeers().empty());
}

// A raw ENet client that sends `hello` as its first packet, keeps what it
// receives and, with a secret, answers the other side's challenge as a
// device would.
struct RawPeer {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::string id;
  std::string secret;
  std::vector<std::string> received;  // on channel 0
  bool disconnected = false;
  RawPeer(std::uint16_t port, std::string ownId = {}, std::string ownSecret = {})
      : id(std::move(ownId)), secret(std::move(ownSecret)) {
    host = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = port;
    peer = enet_host_connect(host, &to, 3, 0);
  }
  ~RawPeer() {
    if (peer) enet_peer_reset(peer);
    enet_host_destroy(host);
  }
  // Services until the event type arrives (bounded by the pump).
  bool Serve(ENetEventType wanted) {
    ENetEvent event;
    bool seen = false;
    while (enet_host_service(host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        std::string bytes(reinterpret_cast<const char*>(event.packet->data), event.packet->dataLength);
        enet_packet_destroy(event.packet);
        PeerChallenge challenge;
        if (!secret.empty() &&
            ReadPeerChallenge(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), challenge))
          Send(WritePeerProof(AnswerPeerChallenge(challenge, secret, id, "guide")));
        if (event.channelID == 0) received.push_back(std::move(bytes));
      }
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
      if (event.type == wanted) seen = true;
    }
    return seen || (wanted == ENET_EVENT_TYPE_DISCONNECT && disconnected);
  }
  void Send(const std::string& bytes, enet_uint8 channel = 0) {
    enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
  // The challenge it received, if any.
  std::optional<PeerChallenge> Challenge() const {
    for (const std::string& bytes : received) {
      PeerChallenge challenge;
      if (ReadPeerChallenge(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), challenge))
        return challenge;
    }
    return std::nullopt;
  }
  bool GotProof() const {
    for (const std::string& bytes : received) {
      PeerProof proof;
      if (ReadPeerProof(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), proof)) return true;
    }
    return false;
  }
};

std::string Field(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }
std::string HelloOf(const std::string& project, const std::string& service, const std::string& id) {
  return Field("MIRVEL-PEER/1") + Field(project) + Field(service) + Field(id);
}
std::string SecretOf(char c) { return std::string(kPeerSecretBytes, c); }

// A raw peer that links to `guide` as `id` with `secret`.
std::unique_ptr<RawPeer> LinkedRawPeer(Device& guide, const std::string& id, const std::string& secret) {
  auto raw = std::make_unique<RawPeer>(guide.transport->LastBoundPort(), id, secret);
  if (!Pump({&guide}, [&] { return raw->Serve(ENET_EVENT_TYPE_CONNECT); })) return nullptr;
  raw->Send(HelloOf("CityTour", "city-tour", id));
  if (!Pump({&guide}, [&] {
        raw->Serve(ENET_EVENT_TYPE_NONE);
        return guide.session->IsConnected(id);
      }))
    return nullptr;
  return raw;
}

TEST(EnetPeerTransportTest, PeersOfAnotherProjectOrServiceAndLyingHellosAreRefused) {
  Device guide("guide", "CityTour");
  guide.Start("city-tour");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("started guide"); }));
  struct Case {
    const char* name;
    std::string hello;
  };
  const Case cases[] = {
      {"another project", HelloOf("OtherTour", "city-tour", "intruder")},
      {"another service", HelloOf("CityTour", "other-tour", "intruder")},
      {"the guide's own id", HelloOf("CityTour", "city-tour", "guide")},
      {"an empty id", HelloOf("CityTour", "city-tour", "")},
      {"another magic", Field("HELLO") + Field("CityTour") + Field("city-tour") + Field("intruder")},
      {"a length beyond the packet", HelloOf("CityTour", "city-tour", "intruder").substr(0, 20)},
      {"bytes after the hello", HelloOf("CityTour", "city-tour", "intruder") + "x"},
      {"larger than a hello", std::string(1, '\x0d') + "MIRVEL-PEER/1" + std::string(2000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer raw(guide.transport->LastBoundPort());
    ASSERT_TRUE(Pump({&guide}, [&] { return raw.Serve(ENET_EVENT_TYPE_CONNECT); }));
    raw.Send(c.hello);
    EXPECT_TRUE(Pump({&guide}, [&] { return raw.Serve(ENET_EVENT_TYPE_DISCONNECT); })) << "not refused";
    EXPECT_TRUE(guide.session->ConnectedPeers().empty());
  }
  EXPECT_FALSE(guide.Has("connected intruder"));
}

// A device that restarts comes back under its id before its old link timed
// out: with its own secret it proves it is the linked device, and the new
// link replaces the old one.
TEST(EnetPeerTransportTest, ADeviceThatComesBackReplacesItsOldLink) {
  Device guide("guide", "CityTour");
  guide.Start("city-tour");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("started guide"); }));
  auto first = LinkedRawPeer(guide, "guest", SecretOf('g'));
  ASSERT_TRUE(first);
  // A first link is asked for its key, not a proof.
  ASSERT_TRUE(first->Challenge());
  EXPECT_FALSE(first->Challenge()->linked);
  // Killed: it says nothing more.
  first->peer = nullptr;
  RawPeer second(guide.transport->LastBoundPort(), "guest", SecretOf('g'));
  ASSERT_TRUE(Pump({&guide}, [&] { return second.Serve(ENET_EVENT_TYPE_CONNECT); }));
  second.Send(HelloOf("CityTour", "city-tour", "guest"));
  // Its answer is sent as the challenge arrives; the payload follows it.
  ASSERT_TRUE(Pump({&guide}, [&] {
    second.Serve(ENET_EVENT_TYPE_NONE);
    return second.Challenge().has_value();
  }));
  second.Send("again");
  ASSERT_TRUE(Pump({&guide}, [&] {
    second.Serve(ENET_EVENT_TYPE_NONE);
    return guide.Has("from guest: again");
  }));
  ASSERT_TRUE(second.Challenge());
  EXPECT_TRUE(second.Challenge()->linked);
  EXPECT_EQ(guide.lines, (std::vector<std::string>{"started guide", "connected guest", "disconnected guest",
                                                   "connected guest", "from guest: again"}));
}

// Another process naming a linked id, without that device's secret, is
// refused however it answers, the linked device keeps its link, and the
// guide never answers the impostor's own challenge for it.
TEST(EnetPeerTransportTest, APeerClaimingALinkedIdWithoutItsSecretIsRefused) {
  Device guide("guide", "CityTour");
  guide.Start("city-tour");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("started guide"); }));
  auto real = LinkedRawPeer(guide, "guest", SecretOf('g'));
  ASSERT_TRUE(real);
  struct Case {
    const char* name;
    std::function<std::string(const PeerChallenge&)> answer;
  };
  const Case cases[] = {
      {"another secret", [](const PeerChallenge& c) {
         return WritePeerProof(AnswerPeerChallenge(c, SecretOf('x'), "guest", "guide"));
       }},
      {"a fresh key instead of a proof", [](const PeerChallenge& c) {
         PeerChallenge unlinked = c;
         unlinked.linked = false;
         return WritePeerProof(AnswerPeerChallenge(unlinked, SecretOf('x'), "guest", "guide"));
       }},
      {"another salt", [](const PeerChallenge& c) {
         PeerChallenge other = c;
         other.salt[0] ^= 1;
         return WritePeerProof(AnswerPeerChallenge(other, SecretOf('g'), "guest", "guide"));
       }},
      {"a cut proof", [](const PeerChallenge& c) {
         return WritePeerProof(AnswerPeerChallenge(c, SecretOf('x'), "guest", "guide")).substr(0, 20);
       }},
      {"a payload instead", [](const PeerChallenge&) { return std::string("setCurrentStation 001"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer impostor(guide.transport->LastBoundPort());
    ASSERT_TRUE(Pump({&guide}, [&] { return impostor.Serve(ENET_EVENT_TYPE_CONNECT); }));
    impostor.Send(HelloOf("CityTour", "city-tour", "guest"));
    // It challenges the guide as if it were the guest, hoping for an answer to pass on.
    PeerChallenge borrowed;
    borrowed.linked = true;
    impostor.Send(WritePeerChallenge(borrowed));
    ASSERT_TRUE(Pump({&guide}, [&] {
      impostor.Serve(ENET_EVENT_TYPE_NONE);
      return impostor.Challenge().has_value();
    }));
    EXPECT_TRUE(impostor.Challenge()->linked);
    impostor.Send(c.answer(*impostor.Challenge()));
    EXPECT_TRUE(Pump({&guide}, [&] { return impostor.Serve(ENET_EVENT_TYPE_DISCONNECT); })) << "not refused";
    EXPECT_FALSE(impostor.GotProof());
  }
  EXPECT_TRUE(guide.world.GetLog().Contains("refused a second link for guest"));
  // The real guest's link stayed all along.
  real->Send("still here");
  ASSERT_TRUE(Pump({&guide}, [&] {
    real->Serve(ENET_EVENT_TYPE_NONE);
    return guide.Has("from guest: still here");
  }));
  EXPECT_EQ(guide.lines, (std::vector<std::string>{"started guide", "connected guest", "from guest: still here"}));
}

// A linked peer that sends faster than the device reads is dropped once its
// waiting payloads reach the bound; memory stays bounded, the other peers
// stay linked, and the dropped one may link again.
TEST(EnetPeerTransportTest, AFloodingPeerIsDroppedAndMemoryStaysBounded) {
  Device guide("guide", "CityTour");
  guide.Start("city-tour");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("started guide"); }));
  Device guest("guest", "CityTour", {"127.0.0.1:" + std::to_string(guide.transport->LastBoundPort())});
  guest.Start("city-tour");
  ASSERT_TRUE(Pump({&guide, &guest}, [&] { return guide.Has("connected guest") && guest.Has("connected guide"); }));
  auto flooder = LinkedRawPeer(guide, "flooder", SecretOf('f'));
  ASSERT_TRUE(flooder);
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("connected flooder"); }));

  // The guide's main thread reads nothing meanwhile.
  const std::string chunk(16 * 1024, 'x');
  const std::size_t chunks = 2 * EnetPeerTransport::kMaxQueuedBytes / chunk.size();
  const auto until = std::chrono::steady_clock::now() + 20s;
  std::size_t sent = 0;
  while (!flooder->Serve(ENET_EVENT_TYPE_DISCONNECT) && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 16 && sent < chunks; ++i, ++sent) flooder->Send(chunk, static_cast<enet_uint8>(sent % 2));
    EXPECT_LE(guide.transport->LastQueuedBytes(), EnetPeerTransport::kMaxQueuedBytes);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(flooder->disconnected) << "not dropped after " << sent << " payloads";
  EXPECT_LE(guide.transport->LastQueuedBytes(), EnetPeerTransport::kMaxQueuedBytes);

  // The tour goes on: what waited from the flooder is dropped, the guest's payloads flow.
  EXPECT_EQ(guest.session->Send("guide", "next", PeerDelivery::Reliable), PeerSendResult::Sent);
  ASSERT_TRUE(Pump({&guide, &guest}, [&] { return guide.Has("from guest: next") && guide.Has("disconnected flooder"); }));
  EXPECT_EQ(guide.transport->LastQueuedBytes(), 0u);
  EXPECT_TRUE(guide.world.GetLog().Contains("flooder sent more than this device can hold before reading it"));
  for (const std::string& line : guide.lines) EXPECT_NE(line.rfind("from flooder", 0), 0u) << line;
  EXPECT_TRUE(guide.session->IsConnected("guest"));
  EXPECT_FALSE(guide.session->IsConnected("flooder"));
  // Dropped, not banned: it links again.
  EXPECT_TRUE(LinkedRawPeer(guide, "flooder", SecretOf('f')));
}

TEST(EnetPeerTransportTest, AddressesParseStrictly) {
  std::string host;
  std::uint16_t port = 0;
  EXPECT_TRUE(EnetPeerTransport::ParseAddress("127.0.0.1:47810", host, port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 47810);
  for (const char* bad : {"", "127.0.0.1", ":80", "host:", "host:0", "host:65536", "host:80x", "host:-1"})
    EXPECT_FALSE(EnetPeerTransport::ParseAddress(bad, host, port)) << bad;
}

}  // namespace
}  // namespace Mirvel::Platform::Peer
