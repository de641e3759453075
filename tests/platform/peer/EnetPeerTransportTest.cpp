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
#include <string>
#include <thread>
#include <vector>

#include "engine/World.h"
#include "platform/peer/EnetPeerTransport.h"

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

// A raw ENet client that sends `hello` as its first packet.
struct RawPeer {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  explicit RawPeer(std::uint16_t port) {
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
    while (enet_host_service(host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == wanted) return true;
    }
    return false;
  }
  void Send(const std::string& bytes) {
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
};

std::string Field(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }
std::string HelloOf(const std::string& project, const std::string& service, const std::string& id) {
  return Field("MIRVEL-PEER/1") + Field(project) + Field(service) + Field(id);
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
// out: the new link replaces the old one.
TEST(EnetPeerTransportTest, ADeviceThatComesBackReplacesItsOldLink) {
  Device guide("guide", "CityTour");
  guide.Start("city-tour");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("started guide"); }));
  auto first = std::make_unique<RawPeer>(guide.transport->LastBoundPort());
  ASSERT_TRUE(Pump({&guide}, [&] { return first->Serve(ENET_EVENT_TYPE_CONNECT); }));
  first->Send(HelloOf("CityTour", "city-tour", "guest"));
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("connected guest"); }));
  // Killed: it says nothing more.
  first->peer = nullptr;
  RawPeer second(guide.transport->LastBoundPort());
  ASSERT_TRUE(Pump({&guide}, [&] { return second.Serve(ENET_EVENT_TYPE_CONNECT); }));
  second.Send(HelloOf("CityTour", "city-tour", "guest") );
  second.Send("again");
  ASSERT_TRUE(Pump({&guide}, [&] { return guide.Has("from guest: again"); }));
  EXPECT_EQ(guide.lines, (std::vector<std::string>{"started guide", "connected guest", "disconnected guest",
                                                   "connected guest", "from guest: again"}));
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
