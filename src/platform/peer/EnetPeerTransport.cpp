#include "platform/peer/EnetPeerTransport.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/peer/PeerHandshake.h"
#include "platform/peer/WorldPoster.h"

namespace Mirvel::Platform::Peer {

namespace {

using internal::WorldPoster;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kMaxPeers = 64;
constexpr std::size_t kChannels = 3;
constexpr auto kRetry = std::chrono::seconds(1);
// The longest the network thread sleeps when nothing arrives: ENet's
// resends and pings are due in steps of this.
constexpr int kIdleWaitMillis = 5;
// Reliable-unordered payloads that overtook the handshake wait for it.
constexpr std::size_t kMaxEarlyPayloads = 64;

bool EnetReady() {
  static const bool ready = [] { return enet_initialize() == 0; }();
  return ready;
}

struct Outgoing {
  std::string toPeer;
  std::string payload;
  PeerDelivery delivery;
};

// Payloads of one link waiting for the main thread.
struct Backlog {
  std::size_t payloads = 0;
  std::size_t bytes = 0;
};

// What the main thread and the network thread share about one session.
struct Core : std::enable_shared_from_this<Core> {
  EnetTransportOptions options;
  std::string service;
  std::shared_ptr<WorldPoster> poster;
  PeerSessionEvents events;  // main thread only
  std::atomic<bool> stopping{false};
  std::atomic<std::uint16_t> boundPort{0};
  std::thread thread;
  int wake = -1;  // eventfd: a send or a stop wakes the network thread

  mutable std::mutex mutex;  // guards what follows
  PeerSessionState state = PeerSessionState::Starting;
  std::map<std::string, std::uint64_t> linked;  // id -> its link's serial
  std::deque<Outgoing> outbox;
  std::vector<std::uint64_t> refused;
  std::map<std::uint64_t, Backlog> backlog;
  std::size_t backlogBytes = 0;
  std::set<std::uint64_t> dropped;  // links dropped for flooding, until parted

  Core() : wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Core() {
    if (wake >= 0) ::close(wake);
  }

  void Wake() const {
    const std::uint64_t one = 1;
    if (wake >= 0) (void)!::write(wake, &one, sizeof one);
  }

  bool Running() const {
    std::lock_guard lock(mutex);
    return state == PeerSessionState::Running;
  }

  // Main-thread halves of the network thread's news.
  void Started() {
    {
      std::lock_guard lock(mutex);
      if (state != PeerSessionState::Starting) return;
      state = PeerSessionState::Running;
    }
    if (events.onStarted) events.onStarted(options.localPeerId);
  }
  void DidNotStart(const std::string& error) {
    {
      std::lock_guard lock(mutex);
      if (state == PeerSessionState::Stopped) return;
      state = PeerSessionState::Stopped;
    }
    if (events.onAdvertiserDidNotStart) events.onAdvertiserDidNotStart(error);
  }
  void Introduced(const std::string& peerId, std::uint64_t link) {
    if (!Running()) return;
    if (events.onInvitation && !events.onInvitation(peerId)) {
      std::lock_guard lock(mutex);
      refused.push_back(link);
      Wake();
      return;
    }
    {
      std::lock_guard lock(mutex);
      if (state != PeerSessionState::Running) return;
      linked[peerId] = link;
    }
    if (events.onPeerConnected) events.onPeerConnected(peerId);
  }
  void Parted(const std::string& peerId, std::uint64_t link) {
    {
      std::lock_guard lock(mutex);
      dropped.erase(link);
      if (state != PeerSessionState::Running) return;
      auto it = linked.find(peerId);
      if (it == linked.end() || it->second != link) return;
      linked.erase(it);
    }
    if (events.onPeerDisconnected) events.onPeerDisconnected(peerId);
  }
  void Received(const std::string& peerId, std::uint64_t link, const std::string& payload) {
    {
      std::lock_guard lock(mutex);
      if (auto it = backlog.find(link); it != backlog.end()) {
        backlogBytes -= payload.size();
        it->second.bytes -= payload.size();
        if (--it->second.payloads == 0) backlog.erase(it);
      }
      if (state != PeerSessionState::Running || dropped.contains(link)) return;
      auto it = linked.find(peerId);
      if (it == linked.end() || it->second != link) return;
    }
    if (events.onReceived) events.onReceived(peerId, payload);
  }

  void Post(void (Core::*method)(const std::string&), std::string text) {
    poster->Post([self = shared_from_this(), method, text = std::move(text)] { ((*self).*method)(text); });
  }
  void PostLink(void (Core::*method)(const std::string&, std::uint64_t), std::string id, std::uint64_t link) {
    poster->Post([self = shared_from_this(), method, id = std::move(id), link] { ((*self).*method)(id, link); });
  }
  void PostWarning(std::string text) {
    poster->Post([text = std::move(text)] { Engine::Log::Warning(text); });
  }
  // Counts a payload into its link's backlog; false when that would pass a bound.
  bool Queue(std::uint64_t link, std::size_t bytes) {
    std::lock_guard lock(mutex);
    Backlog& b = backlog[link];
    if (b.payloads + 1 > EnetPeerTransport::kMaxQueuedPayloads || b.bytes + bytes > EnetPeerTransport::kMaxQueuedBytes ||
        backlogBytes + bytes > EnetPeerTransport::kMaxQueuedBytesInAll) {
      if (b.payloads == 0) backlog.erase(link);
      dropped.insert(link);
      return false;
    }
    ++b.payloads;
    b.bytes += bytes;
    backlogBytes += bytes;
    return true;
  }

  void RunNetwork();
};

enum class Stage { Hello, Proof, Linked, Refused };

struct Connection {
  Stage stage = Stage::Hello;
  std::string peerId;  // from its hello
  SteadyClock::time_point since = SteadyClock::now();
  // Our challenge: whether it named a linked id, and its nonce.
  bool challengedLinked = false;
  PeerNonce nonce{};
  // Their challenge, until answered.
  std::optional<PeerChallenge> theirs;
  // Their link key, once they proved it.
  PeerSalt salt{};
  PeerLinkKey key{};
  std::uint64_t link = 0;
  std::deque<std::string> early;
};

struct Target {
  std::string host;
  std::uint16_t port = 0;
  ENetPeer* peer = nullptr;
  SteadyClock::time_point nextTry{};
};

bool Resolve(const std::string& host, std::uint16_t port, ENetAddress& address) {
  address.port = port;
  return enet_address_set_host(&address, host.c_str()) == 0;
}

void Core::RunNetwork() {
  if (!EnetReady()) {
    Post(&Core::DidNotStart, "the network library did not start");
    return;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = options.port;
  if (!options.bindHost.empty() && !Resolve(options.bindHost, options.port, address)) {
    Post(&Core::DidNotStart, "cannot resolve the address " + options.bindHost);
    return;
  }
  ENetHost* host = enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
  if (!host) {
    Post(&Core::DidNotStart, "cannot listen on UDP port " + std::to_string(options.port));
    return;
  }
  // ENet refuses larger packets from peers before they are put together,
  // and holds at most so much of one peer's unfinished ones.
  host->maximumPacketSize = kMaxPayloadBytes + kMaxHelloBytes;
  host->maximumWaitingData = EnetPeerTransport::kMaxWaitingBytes;
  boundPort = host->address.port;
  poster->Post([self = shared_from_this()] { self->Started(); });

  ENetSocket discovery = ENET_SOCKET_NULL;
  if (options.discoveryPort != 0) {
    discovery = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (discovery != ENET_SOCKET_NULL) {
      enet_socket_set_option(discovery, ENET_SOCKOPT_REUSEADDR, 1);
      enet_socket_set_option(discovery, ENET_SOCKOPT_BROADCAST, 1);
      enet_socket_set_option(discovery, ENET_SOCKOPT_NONBLOCK, 1);
      ENetAddress listen{};
      listen.host = ENET_HOST_ANY;
      listen.port = options.discoveryPort;
      if (enet_socket_bind(discovery, &listen) < 0) {
        enet_socket_destroy(discovery);
        discovery = ENET_SOCKET_NULL;
      }
    }
  }

  std::vector<Target> targets;
  for (const std::string& text : options.connectTo) {
    Target t;
    if (EnetPeerTransport::ParseAddress(text, t.host, t.port)) targets.push_back(t);
  }
  std::map<ENetPeer*, Connection> connections;
  std::set<std::string> connectingTo;  // discovered ids this side connects to
  std::uint64_t lastLink = 0;
  const std::string& ownId = options.localPeerId;
  PeerHello own{options.project, service, ownId, boundPort};
  const std::string hello = WritePeerHello(own, false);
  const std::string announcement = WritePeerHello(own, true);
  SteadyClock::time_point nextAnnouncement{};

  auto send = [](ENetPeer* peer, const std::string& bytes, PeerDelivery delivery) {
    enet_uint8 channel = 0;
    enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE;
    if (delivery == PeerDelivery::ReliableUnordered) channel = 1;
    if (delivery == PeerDelivery::Unreliable) {
      channel = 2;
      flags = ENET_PACKET_FLAG_UNSEQUENCED;
    }
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet && enet_peer_send(peer, channel, packet) < 0 && packet->referenceCount == 0)
      enet_packet_destroy(packet);
  };
  auto linkedNamed = [&](const std::string& id) -> ENetPeer* {
    for (const auto& [peer, c] : connections)
      if (c.stage == Stage::Linked && c.peerId == id) return peer;
    return nullptr;
  };
  auto knownNamed = [&](const std::string& id) {
    for (const auto& [peer, c] : connections)
      if (c.stage != Stage::Refused && c.peerId == id) return true;
    return false;
  };
  // Forgets a connection this side ends or lost (its ENet peer is gone or going).
  auto forget = [&](ENetPeer* peer) {
    auto it = connections.find(peer);
    if (it != connections.end()) {
      if (it->second.stage == Stage::Linked) PostLink(&Core::Parted, it->second.peerId, it->second.link);
      connectingTo.erase(it->second.peerId);
      connections.erase(it);
    }
    for (Target& t : targets)
      if (t.peer == peer) t.peer = nullptr;
  };
  auto refuse = [&](ENetPeer* peer, Connection& c) {
    c.stage = Stage::Refused;
    connectingTo.erase(c.peerId);
    enet_peer_disconnect(peer, 0);
  };
  // Hands a payload on, or drops the peer when it sends faster than the device reads.
  auto deliver = [&](ENetPeer* peer, Connection& c, std::string payload) {
    if (!Queue(c.link, payload.size())) {
      PostWarning("Peer transport: " + c.peerId +
                  " sent more than this device can hold before reading it; its link is dropped");
      enet_peer_disconnect_now(peer, 0);
      forget(peer);
      return false;
    }
    poster->Post([self = shared_from_this(), id = c.peerId, link = c.link, payload = std::move(payload)] {
      self->Received(id, link, payload);
    });
    return true;
  };
  auto answer = [&](ENetPeer* peer, Connection& c) {
    if (!c.theirs) return;
    send(peer, WritePeerProof(AnswerPeerChallenge(*c.theirs, options.secret, ownId, c.peerId)), PeerDelivery::Reliable);
    c.theirs.reset();
  };
  auto makeLink = [&](ENetPeer* peer, Connection& c) {
    c.stage = Stage::Linked;
    c.link = ++lastLink;
    connectingTo.erase(c.peerId);
    PostLink(&Core::Introduced, c.peerId, c.link);
    answer(peer, c);
    std::deque<std::string> early;
    early.swap(c.early);
    for (std::string& payload : early)
      if (!deliver(peer, c, std::move(payload))) return;
  };
  auto readHello = [&](ENetPeer* peer, Connection& c, const ENetPacket& packet) {
    PeerHello heard;
    if (!ReadPeerHello(packet.data, packet.dataLength, false, heard) || heard.project != options.project ||
        heard.service != service || heard.peerId == ownId) {
      refuse(peer, c);
      return;
    }
    c.peerId = heard.peerId;
    c.stage = Stage::Proof;
    PeerChallenge challenge;
    challenge.linked = c.challengedLinked = false;
    if (ENetPeer* old = linkedNamed(c.peerId)) {
      challenge.linked = c.challengedLinked = true;
      challenge.salt = connections[old].salt;
    }
    FillRandom(c.nonce.data(), c.nonce.size());
    challenge.nonce = c.nonce;
    send(peer, WritePeerChallenge(challenge), PeerDelivery::Reliable);
  };
  auto readHandshake = [&](ENetPeer* peer, Connection& c, const ENetPacket& packet) {
    PeerChallenge challenge;
    PeerProof proof;
    if (!c.theirs && ReadPeerChallenge(packet.data, packet.dataLength, challenge)) {
      c.theirs = challenge;
      // Answering a peer that names a linked id waits for its own proof,
      // so it cannot borrow this device's answer to pass for another.
      if (!c.challengedLinked) answer(peer, c);
      return;
    }
    if (!ReadPeerProof(packet.data, packet.dataLength, proof) || proof.isKey == c.challengedLinked) {
      refuse(peer, c);
      return;
    }
    if (!c.challengedLinked) {
      // Meanwhile another connection may have linked the id.
      if (linkedNamed(c.peerId)) {
        refuse(peer, c);
        return;
      }
      c.salt = proof.salt;
      c.key = proof.value;
      makeLink(peer, c);
      return;
    }
    ENetPeer* old = linkedNamed(c.peerId);
    const Connection* was = old ? &connections[old] : nullptr;
    if (!was || was->salt != proof.salt ||
        !SamePeerKey(proof.value, PeerProofHash(was->key, c.nonce, c.peerId, ownId))) {
      if (was)
        PostWarning("Peer transport: refused a second link for " + c.peerId +
                    ": it did not prove it is the linked device");
      refuse(peer, c);
      return;
    }
    // The same device again (it restarted): the new link replaces the old.
    c.salt = was->salt;
    c.key = was->key;
    enet_peer_reset(old);
    forget(old);
    makeLink(peer, c);
  };

  pollfd waits[3];
  while (!stopping) {
    const auto now = SteadyClock::now();
    for (Target& t : targets) {
      if (t.peer || now < t.nextTry) continue;
      t.nextTry = now + kRetry;
      ENetAddress to{};
      if (!Resolve(t.host, t.port, to)) continue;
      t.peer = enet_host_connect(host, &to, kChannels, 0);
      if (t.peer) connections[t.peer] = {};
    }
    if (discovery != ENET_SOCKET_NULL) {
      if (now >= nextAnnouncement) {
        nextAnnouncement = now + kRetry;
        ENetAddress everyone{};
        everyone.host = ENET_HOST_BROADCAST;
        everyone.port = options.discoveryPort;
        ENetBuffer buffer;
        buffer.data = const_cast<char*>(announcement.data());
        buffer.dataLength = announcement.size();
        enet_socket_send(discovery, &everyone, &buffer, 1);
      }
      std::uint8_t datagram[kMaxHelloBytes + 1];
      for (int i = 0; i < 16; ++i) {
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = datagram;
        buffer.dataLength = sizeof datagram;
        const int got = enet_socket_receive(discovery, &from, &buffer, 1);
        if (got <= 0) break;
        PeerHello heard;
        if (!ReadPeerHello(datagram, static_cast<std::size_t>(got), true, heard)) continue;
        if (heard.project != options.project || heard.service != service) continue;
        // The smaller id connects, so the two never connect twice.
        if (heard.peerId <= ownId || knownNamed(heard.peerId) || connectingTo.contains(heard.peerId)) continue;
        ENetAddress to = from;
        to.port = heard.port;
        if (ENetPeer* peer = enet_host_connect(host, &to, kChannels, 0)) {
          connections[peer] = {};
          connectingTo.insert(heard.peerId);
        }
      }
    }
    // Handshakes that never finish, and links the owner refused.
    const auto deadline = now - std::chrono::milliseconds(EnetPeerTransport::kPeerTimeoutMillis);
    for (auto& [peer, c] : connections)
      if ((c.stage == Stage::Hello || c.stage == Stage::Proof) && c.since < deadline && peer->state == ENET_PEER_STATE_CONNECTED)
        refuse(peer, c);
    std::deque<Outgoing> outgoing;
    std::vector<std::uint64_t> refusedNow;
    std::map<std::string, std::uint64_t> linkedNow;
    {
      std::lock_guard lock(mutex);
      outgoing.swap(outbox);
      refusedNow.swap(refused);
      if (!outgoing.empty()) linkedNow = linked;
    }
    for (std::uint64_t link : refusedNow)
      for (auto& [peer, c] : connections)
        if (c.stage == Stage::Linked && c.link == link) enet_peer_disconnect(peer, 0);
    for (const Outgoing& o : outgoing)
      for (const auto& [peer, c] : connections) {
        if (c.stage != Stage::Linked || (!o.toPeer.empty() && o.toPeer != c.peerId)) continue;
        auto it = linkedNow.find(c.peerId);
        if (it != linkedNow.end() && it->second == c.link) send(peer, o.payload, o.delivery);
      }
    if (!outgoing.empty()) enet_host_flush(host);

    ENetEvent event;
    int serviced = enet_host_service(host, &event, 0);
    while (serviced > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          Connection& c = connections[event.peer];
          c.since = SteadyClock::now();
          enet_peer_timeout(event.peer, 0, EnetPeerTransport::kPeerTimeoutMillis / 2,
                            EnetPeerTransport::kPeerTimeoutMillis);
          send(event.peer, hello, PeerDelivery::Reliable);
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          ENetPeer* peer = event.peer;
          Connection& c = connections[peer];
          const bool handshake = event.channelID == 0;
          switch (c.stage) {
            case Stage::Hello:
              if (handshake) readHello(peer, c, *event.packet);
              break;
            case Stage::Proof:
              if (handshake) {
                readHandshake(peer, c, *event.packet);
              } else if (event.channelID == 1) {
                // A reliable payload that overtook the handshake.
                if (c.early.size() >= kMaxEarlyPayloads) refuse(peer, c);
                else c.early.emplace_back(reinterpret_cast<const char*>(event.packet->data), event.packet->dataLength);
              }
              break;
            case Stage::Linked:
              deliver(peer, c,
                      std::string(reinterpret_cast<const char*>(event.packet->data), event.packet->dataLength));
              break;
            case Stage::Refused:
              break;
          }
          enet_packet_destroy(event.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
          forget(event.peer);
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      serviced = enet_host_check_events(host, &event);
    }
    // Acknowledgements and handshake answers leave now, not at the next step.
    enet_host_flush(host);

    nfds_t count = 0;
    waits[count++] = {host->socket, POLLIN, 0};
    if (wake >= 0) waits[count++] = {wake, POLLIN, 0};
    if (discovery != ENET_SOCKET_NULL) waits[count++] = {discovery, POLLIN, 0};
    if (::poll(waits, count, kIdleWaitMillis) > 0 && wake >= 0 && (waits[1].revents & POLLIN)) {
      std::uint64_t drained = 0;
      (void)!::read(wake, &drained, sizeof drained);
    }
  }
  for (const auto& [peer, c] : connections) enet_peer_disconnect_now(peer, 0);
  enet_host_flush(host);
  enet_host_destroy(host);
  if (discovery != ENET_SOCKET_NULL) enet_socket_destroy(discovery);
}

class EnetSession final : public IPeerSession {
 public:
  explicit EnetSession(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~EnetSession() override { Stop(); }

  PeerSessionState State() const override {
    std::lock_guard lock(core_->mutex);
    return core_->state;
  }
  std::string LocalPeerId() const override {
    return State() == PeerSessionState::Running ? core_->options.localPeerId : std::string();
  }
  std::vector<std::string> ConnectedPeers() const override {
    std::lock_guard lock(core_->mutex);
    std::vector<std::string> ids;
    for (const auto& [id, link] : core_->linked) ids.push_back(id);
    return ids;
  }
  bool IsConnected(const std::string& peerId) const override {
    std::lock_guard lock(core_->mutex);
    return core_->linked.contains(peerId);
  }
  PeerSendResult Send(const std::string& toPeer, std::string_view payload, PeerDelivery delivery) override {
    {
      std::lock_guard lock(core_->mutex);
      if (core_->state != PeerSessionState::Running) return PeerSendResult::NotRunning;
      if (payload.size() > kMaxPayloadBytes) return PeerSendResult::TooLarge;
      if (!toPeer.empty() && !core_->linked.contains(toPeer)) return PeerSendResult::UnknownPeer;
      core_->outbox.push_back({toPeer, std::string(payload), delivery});
    }
    core_->Wake();
    return PeerSendResult::Sent;
  }
  void Stop() override {
    {
      std::lock_guard lock(core_->mutex);
      core_->state = PeerSessionState::Stopped;
      core_->linked.clear();
    }
    core_->stopping = true;
    core_->Wake();
    if (core_->thread.joinable()) core_->thread.join();
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

struct EnetPeerTransport::Shared {
  std::shared_ptr<WorldPoster> poster;
  EnetTransportOptions options;
  std::weak_ptr<Core> last;
  std::vector<std::string> services;  // in the order first started
};

EnetPeerTransport::EnetPeerTransport(Engine::World& world, EnetTransportOptions options)
    : shared_(std::make_shared<Shared>()) {
  shared_->poster = WorldPoster::Of(world);
  shared_->options = std::move(options);
  if (shared_->options.secret.empty()) {
    shared_->options.secret.assign(kPeerSecretBytes, '\0');
    FillRandom(reinterpret_cast<std::uint8_t*>(shared_->options.secret.data()), kPeerSecretBytes);
  }
}

EnetPeerTransport::~EnetPeerTransport() = default;

std::unique_ptr<IPeerSession> EnetPeerTransport::Start(const std::string& serviceName, PeerSessionEvents events) {
  const std::string& id = shared_->options.localPeerId;
  if (id.empty() || id.size() > kMaxPeerNameBytes || serviceName.size() > kMaxPeerNameBytes) return nullptr;
  auto core = std::make_shared<Core>();
  core->options = shared_->options;
  // The command channel and the packet layer each open a session: the n-th
  // service name first started here listens on the configured port + n and
  // connects to each configured address's port + n, so devices that start
  // their services in the same order meet service by service.
  auto known = std::find(shared_->services.begin(), shared_->services.end(), serviceName);
  if (known == shared_->services.end()) known = shared_->services.insert(known, serviceName);
  const auto offset = static_cast<std::uint16_t>(known - shared_->services.begin());
  if (core->options.port != 0) core->options.port = static_cast<std::uint16_t>(core->options.port + offset);
  for (std::string& address : core->options.connectTo) {
    std::string host;
    std::uint16_t port = 0;
    if (ParseAddress(address, host, port)) address = host + ":" + std::to_string(port + offset);
  }
  core->service = serviceName;
  core->poster = shared_->poster;
  core->events = std::move(events);
  shared_->last = core;
  core->thread = std::thread([raw = core.get()] { raw->RunNetwork(); });
  return std::make_unique<EnetSession>(std::move(core));
}

std::uint16_t EnetPeerTransport::LastBoundPort() const {
  auto core = shared_->last.lock();
  return core ? core->boundPort.load() : 0;
}

std::size_t EnetPeerTransport::LastQueuedBytes() const {
  auto core = shared_->last.lock();
  if (!core) return 0;
  std::lock_guard lock(core->mutex);
  return core->backlogBytes;
}

bool EnetPeerTransport::ParseAddress(const std::string& text, std::string& host, std::uint16_t& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  unsigned value = 0;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(begin, end, value);
  if (result.ec != std::errc() || result.ptr != end || value == 0 || value > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace Mirvel::Platform::Peer
