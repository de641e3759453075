// The multi-user packet layer: packets per second through the serializer
// and the frame (written and read back), and through the in-process
// loopback between two devices; the round trip of a payload over the ENet
// network transport on loopback (real UDP sockets; its network thread waits
// up to 5 ms for traffic, which bounds the latency from below).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/Node.h"
#include "engine/World.h"
#include "multiuser/MultiPeerBackend.h"
#include "multiuser/NetSerializer.h"
#include "multiuser/NetworkedComponent.h"
#include "multiuser/PeerPacket.h"
#include "platform/peer/EnetPeerTransport.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace {

using namespace Mirvel;
using Multiuser::Bytes;

// Times one message written, framed, parsed and read back, with no world or transport. The Get
// calls must follow the order of the Add calls: byte, string, string, bool.
void BM_SerializeFrameAndReadAStationMessage(benchmark::State& state) {
  Multiuser::NetSerializer writer, reader;
  for (auto _ : state) {
    writer.Add(std::uint8_t{9});
    writer.Add(std::string("001"));
    writer.Add(std::string("10"));
    writer.Add(false);
    const auto packet = Multiuser::PeerPacket::Frame("guide-device", "", writer.GetBuffer());
    const auto read = Multiuser::PeerPacket::Read(*packet);
    // The Get calls take only the payload, so the reader itself keeps the position; without this
    // reset the next packet would be read from where the last one ended.
    reader.Reset();
    (void)reader.GetByte(read->payload);
    benchmark::DoNotOptimize(reader.GetString(read->payload));
    benchmark::DoNotOptimize(reader.GetString(read->payload));
    benchmark::DoNotOptimize(reader.GetBool(read->payload));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerializeFrameAndReadAStationMessage);

struct Counter : Multiuser::NetworkedComponent {
  std::size_t received = 0;
  void OnDataReceived(const Multiuser::ReceivedData&) override { ++received; }
};

void BM_PacketsThroughTheLoopback(benchmark::State& state) {
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  Engine::World a(Engine::WorldOptions{.name = "guide"}), b(Engine::WorldOptions{.name = "guest"});
  Counter *sender = nullptr, *receiver = nullptr;
  // Both sides get the same set-up. counter points to the outer sender or receiver pointer, so the
  // assignment in Build fills those in.
  for (auto [world, counter] : {std::pair{&a, &sender}, std::pair{&b, &receiver}}) {
    Engine::World::Scope scope(*world);
    network->Attach(*world, world->Name());
    Multiuser::MultiPeerBackend* manager = nullptr;
    world->Build([&] {
      manager = world->CreateNode("network")->AddComponent<Multiuser::MultiPeerBackend>();
      manager->serviceName = "bench";
      *counter = world->CreateNode("counter")->AddComponent<Counter>();
    });
    manager->StartService();
  }
  // One frame of both worlds, a before b, each under its own Scope because they share this thread.
  auto step = [&] {
    for (Engine::World* w : {&a, &b}) {
      Engine::World::Scope scope(*w);
      w->Step(1.0 / 60);
    }
  };
  // Five untimed frames after StartService keep start-up work out of the measured batches.
  for (int i = 0; i < 5; ++i) step();
  const std::size_t batch = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // received is never set back, so each batch aims at the count so far plus its size: with
    // batches of 100 the targets run 100, 200, 300.
    const std::size_t target = receiver->received + batch;
    {
      Engine::World::Scope scope(a);
      for (std::size_t i = 0; i < batch; ++i) {
        sender->serializer.Add(std::uint8_t{9});
        sender->serializer.Add(std::string("001"));
        // The wait below ends only when the whole batch has arrived, so delivery must be reliable.
        sender->Send(sender->serializer.GetBuffer(), Multiuser::PacketReliability::ReliableOrdered);
      }
    }
    while (receiver->received < target) step();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_PacketsThroughTheLoopback)->Arg(100)->Arg(1000);

void BM_EnetRoundTripOnLoopback(benchmark::State& state) {
  // One device with its own world, transport and session. Members are destroyed in reverse order,
  // so the session goes first and the world last. The event handlers capture this, so a Side must
  // stay at its address while its session lives.
  struct Side {
    Engine::World world;
    std::shared_ptr<Platform::Peer::EnetPeerTransport> transport;
    std::unique_ptr<Platform::Peer::IPeerSession> session;
    std::size_t received = 0;
    bool connected = false;
    Side(const std::string& id, std::vector<std::string> to) : world(Engine::WorldOptions{.name = id}) {
      Platform::Peer::EnetTransportOptions o;
      o.localPeerId = id;
      o.project = "bench";
      o.bindHost = "127.0.0.1";
      o.connectTo = std::move(to);
      transport = std::make_shared<Platform::Peer::EnetPeerTransport>(world, o);
      Platform::Peer::PeerSessionEvents e;
      e.onPeerConnected = [this](const std::string&) { connected = true; };
      e.onReceived = [this](const std::string&, const std::string&) { ++received; };
      session = transport->Start("bench", std::move(e));
    }
    void Pump() {
      Engine::World::Scope scope(world);
      world.Step(1.0 / 60);
    }
  };
  // a connects to nobody and must exist first: b needs its port, and the wait below lasts until
  // LastBoundPort is no longer 0.
  Side a("a", {});
  while (a.transport->LastBoundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Side b("b", {"127.0.0.1:" + std::to_string(a.transport->LastBoundPort())});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(a.connected && b.connected) && std::chrono::steady_clock::now() < until) {
    a.Pump();
    b.Pump();
  }
  if (!(a.connected && b.connected)) {
    state.SkipWithError("the two sessions did not connect");
    return;
  }
  for (auto _ : state) {
    // Both targets are taken before the ping leaves. Then b alone is stepped until it has the
    // ping, and a alone until it has the pong, so one iteration is one full round trip.
    const std::size_t atB = b.received + 1, atA = a.received + 1;
    (void)a.session->Send("b", "ping", Platform::Peer::PeerDelivery::Reliable);
    while (b.received < atB) b.Pump();
    (void)b.session->Send("a", "pong", Platform::Peer::PeerDelivery::Reliable);
    while (a.received < atA) a.Pump();
  }
}
// Wall time, because the network thread's work and waits do not show in this thread's CPU time.
BENCHMARK(BM_EnetRoundTripOnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
