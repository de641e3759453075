/*
 * Runs peer sessions over ENet, each on a network thread of its own. Start builds a Core shared by
 * that thread and the session object, then launches RunNetwork, which owns the ENet host, its
 * connections and the discovery socket. News is posted to the main thread, where Core's handlers
 * check the state before they call the events. Payloads and refusals travel the other way through
 * outbox and refused, collected once per loop pass. A peer counts as linked only after its hello
 * was read and its invitation accepted. Stop marks the session stopped, then joins the thread.
 */
#include "platform/peer/EnetPeerTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/World.h"
#include "platform/peer/WorldPoster.h"

namespace Mirvel::Platform::Peer {

namespace {

using internal::WorldPoster;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kMagic = "MIRVEL-PEER/1";
// The longest message WriteHello makes fits: 14 bytes for the magic, 3 * 256 for the other fields
// and 2 for the port are 784.
constexpr std::size_t kMaxHelloBytes = 1024;
// The most that the single length byte before a field can express.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxPeers = 64;
constexpr std::size_t kChannels = 3;
// Paces both the attempts to reach a configured address and the discovery announcements.
constexpr auto kRetry = std::chrono::seconds(1);

// The static is initialised once even when several session threads arrive together, and a failed
// start stays failed for the whole process.
bool EnetReady() {
  static const bool ready = [] { return enet_initialize() == 0; }();
  return ready;
}

// Hellos and announcements: four short texts, each a length byte and its
// bytes (magic, project, service, id), then for an announcement the
// listening port (2 bytes, little-endian).
struct Hello {
  std::string project;
  std::string service;
  std::string peerId;
  std::uint16_t port = 0;
};

// Texts over 255 bytes are cut to fit their length byte. The port goes out low byte first: 7777
// (0x1E61) becomes 61 1E.
std::string WriteHello(const Hello& hello, bool withPort) {
  std::string out;
  for (std::string_view field : {kMagic, std::string_view(hello.project), std::string_view(hello.service),
                                 std::string_view(hello.peerId)}) {
    const std::size_t n = std::min(field.size(), kMaxNameBytes);
    out.push_back(static_cast<char>(n));
    out.append(field.substr(0, n));
  }
  if (withPort) {
    out.push_back(static_cast<char>(hello.port & 0xFF));
    out.push_back(static_cast<char>(hello.port >> 8));
  }
  return out;
}

// Checks each length against the bytes left before reading, so a length of 6 with 5 bytes
// remaining fails. The message must end exactly after the last field, or after the port when one
// is expected. Project and service may be empty, the peer id may not. On failure the texts in
// `hello` are untouched, though its port may already be set.
bool ReadHello(const std::uint8_t* data, std::size_t size, bool withPort, Hello& hello) {
  if (size > kMaxHelloBytes) return false;
  std::size_t at = 0;
  std::string fields[4];
  for (std::string& field : fields) {
    if (at >= size) return false;
    const std::size_t n = data[at++];
    if (n > size - at) return false;
    field.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  if (withPort) {
    if (size - at != 2) return false;
    hello.port = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  } else if (at != size) {
    return false;
  }
  if (fields[0] != kMagic || fields[3].empty()) return false;
  hello.project = std::move(fields[1]);
  hello.service = std::move(fields[2]);
  hello.peerId = std::move(fields[3]);
  return true;
}

struct Outgoing {
  std::string toPeer;
  std::string payload;
  PeerDelivery delivery;
};

// What the main thread and the network thread share about one session.
struct Core : std::enable_shared_from_this<Core> {
  // This session's own copy; Start has already added the service's offset to the listening port
  // and the connectTo ports.
  EnetTransportOptions options;
  std::string service;
  std::shared_ptr<WorldPoster> poster;
  PeerSessionEvents events;  // main thread only
  std::atomic<bool> stopping{false};
  // The port ENet really listens on, which differs from options.port when that is 0; stays 0 until
  // the host exists.
  std::atomic<std::uint16_t> boundPort{0};
  std::thread thread;

  mutable std::mutex mutex;  // guards what follows
  PeerSessionState state = PeerSessionState::Starting;
  // Peers whose invitation was accepted; sending, receiving and parting all check it.
  std::set<std::string> linked;
  std::deque<Outgoing> outbox;
  // Ids turned down by onInvitation, waiting for the network thread to disconnect them.
  std::vector<std::string> refused;

  bool Running() const {
    std::lock_guard lock(mutex);
    return state == PeerSessionState::Running;
  }

  // Main-thread halves of the network thread's news.
  void Started() {
    {
      std::lock_guard lock(mutex);
      // Stop may have run between the post and this call; the session then stays Stopped and
      // nothing is reported.
      if (state != PeerSessionState::Starting) return;
      state = PeerSessionState::Running;
    }
    // Events are called after the lock is released: a handler may call Send or State, which take
    // the same non-recursive mutex and would deadlock.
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
  void Introduced(const std::string& peerId) {
    if (!Running()) return;
    // Without an onInvitation handler each peer is accepted.
    if (events.onInvitation && !events.onInvitation(peerId)) {
      std::lock_guard lock(mutex);
      refused.push_back(peerId);
      return;
    }
    {
      std::lock_guard lock(mutex);
      // Checked a second time because the invitation handler ran without the lock and may have
      // stopped the session.
      if (state != PeerSessionState::Running) return;
      linked.insert(peerId);
    }
    if (events.onPeerConnected) events.onPeerConnected(peerId);
  }
  void Parted(const std::string& peerId) {
    {
      std::lock_guard lock(mutex);
      // A refused peer was never linked, so erase returns 0 and no disconnect is reported for a
      // connect the app never saw.
      if (state != PeerSessionState::Running || linked.erase(peerId) == 0) return;
    }
    if (events.onPeerDisconnected) events.onPeerDisconnected(peerId);
  }
  void Received(const std::string& peerId, const std::string& payload) {
    {
      std::lock_guard lock(mutex);
      if (state != PeerSessionState::Running || !linked.contains(peerId)) return;
    }
    if (events.onReceived) events.onReceived(peerId, payload);
  }

  // The captured self keeps the Core alive until the posted call has run or been discarded, even
  // if the session object is gone by then.
  void Post(void (Core::*method)(const std::string&), std::string text) {
    poster->Post([self = shared_from_this(), method, text = std::move(text)] { ((*self).*method)(text); });
  }

  void RunNetwork();
};

struct Connection {
  std::string peerId;  // empty until its hello has been read
};

// A configured address that this side keeps connecting to. While peer is set, an attempt or a link
// exists; once it is null again the loop retries as soon as nextTry has passed.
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

// The network thread's whole life. Setup failures post DidNotStart and end the thread. After that
// each pass connects to targets, handles discovery, takes over what the main thread queued, sends
// it and processes ENet events. Connections and targets are locals of this thread and need no
// lock.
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
  // ENet refuses larger packets from peers before they are put together.
  host->maximumPacketSize = kMaxPayloadBytes + kMaxHelloBytes;
  // Stored before Started is posted, so an onStarted handler can already read the port.
  boundPort = host->address.port;
  poster->Post([self = shared_from_this()] { self->Started(); });

  ENetSocket discovery = ENET_SOCKET_NULL;
  if (options.discoveryPort != 0) {
    discovery = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (discovery != ENET_SOCKET_NULL) {
      // Address reuse has to be set before the bind to have an effect. Non-blocking mode keeps the
      // receive loop below from stalling the ENet host when no datagram waits.
      enet_socket_set_option(discovery, ENET_SOCKOPT_REUSEADDR, 1);
      enet_socket_set_option(discovery, ENET_SOCKOPT_BROADCAST, 1);
      enet_socket_set_option(discovery, ENET_SOCKOPT_NONBLOCK, 1);
      ENetAddress listen{};
      listen.host = ENET_HOST_ANY;
      listen.port = options.discoveryPort;
      if (enet_socket_bind(discovery, &listen) < 0) {
        // Not a fatal error: the session goes on without discovery, through connectTo and incoming
        // connections.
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
  // Announces the bound port, since options.port may be 0 and others need the real one to connect.
  Hello own{options.project, service, options.localPeerId, boundPort};
  const std::string hello = WriteHello(own, false);
  const std::string announcement = WriteHello(own, true);
  SteadyClock::time_point nextAnnouncement{};

  // Picks channel and flags: unordered reliable data uses channel 1, unreliable data channel 2,
  // the rest channel 0. ENet orders reliable packets per channel, so a loss on channel 1 does not
  // hold back channel 0.
  auto send = [](ENetPeer* peer, const std::string& bytes, PeerDelivery delivery) {
    enet_uint8 channel = 0;
    enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE;
    if (delivery == PeerDelivery::ReliableUnordered) channel = 1;
    if (delivery == PeerDelivery::Unreliable) {
      channel = 2;
      flags = ENET_PACKET_FLAG_UNSEQUENCED;
    }
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    // A queued packet belongs to ENet, which frees it; one that was rejected and is referenced
    // nowhere must be freed here.
    if (packet && enet_peer_send(peer, channel, packet) < 0 && packet->referenceCount == 0)
      enet_packet_destroy(packet);
  };
  auto peerNamed = [&](const std::string& id) -> ENetPeer* {
    for (const auto& [peer, c] : connections)
      if (c.peerId == id) return peer;
    return nullptr;
  };

  while (!stopping) {
    const auto now = SteadyClock::now();
    for (Target& t : targets) {
      if (t.peer || now < t.nextTry) continue;
      // Set before the attempt, so a name that does not resolve is also retried only once a
      // second.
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
      // The extra byte lets a datagram of 1025 bytes arrive at that size and fail ReadHello's
      // limit, instead of looking like a full 1024.
      std::uint8_t datagram[kMaxHelloBytes + 1];
      // Bounded, so a busy discovery port cannot keep the pass from reaching the ENet host.
      for (int i = 0; i < 16; ++i) {
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = datagram;
        buffer.dataLength = sizeof datagram;
        const int got = enet_socket_receive(discovery, &from, &buffer, 1);
        if (got <= 0) break;
        Hello heard;
        if (!ReadHello(datagram, static_cast<std::size_t>(got), true, heard)) continue;
        // This side's own broadcast can come back as well; its equal id fails the comparison
        // below. With ids "a" and "b", "a" connects on hearing "b", while "b" ignores "a" and
        // waits.
        if (heard.project != options.project || heard.service != service) continue;
        // The smaller id connects, so the two never connect twice.
        if (heard.peerId <= options.localPeerId || peerNamed(heard.peerId) || connectingTo.contains(heard.peerId))
          continue;
        // The datagram supplies the address only; its source port is the discovery socket's, so
        // the announced ENet port replaces it.
        ENetAddress to = from;
        to.port = heard.port;
        if (ENetPeer* peer = enet_host_connect(host, &to, kChannels, 0)) {
          connections[peer] = {};
          // The new connection has no id for peerNamed to find until its hello arrives; this entry
          // keeps the next announcement from opening a second one.
          connectingTo.insert(heard.peerId);
        }
      }
    }
    std::deque<Outgoing> outgoing;
    std::vector<std::string> refusedNow;
    std::set<std::string> linkedNow;
    {
      // Taken over in one short lock and worked through afterwards, so main-thread calls do not
      // wait for network work.
      std::lock_guard lock(mutex);
      outgoing.swap(outbox);
      refusedNow.swap(refused);
      linkedNow = linked;
    }
    for (const std::string& id : refusedNow)
      if (ENetPeer* peer = peerNamed(id)) enet_peer_disconnect(peer, 0);
    // An empty toPeer addresses each linked peer. A peer that left after Send accepted the payload
    // matches nothing here, and the payload is dropped.
    for (const Outgoing& o : outgoing)
      for (const auto& [peer, c] : connections)
        if (!c.peerId.empty() && linkedNow.contains(c.peerId) && (o.toPeer.empty() || o.toPeer == c.peerId))
          send(peer, o.payload, o.delivery);

    ENetEvent event;
    // Waits up to 5 ms for an event. This keeps the loop from spinning, and also delays how soon
    // it notices stopping or a new payload.
    int serviced = enet_host_service(host, &event, 5);
    while (serviced > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          // A connection opened from this side already has its entry, which try_emplace leaves
          // alone; an incoming peer gets a new one without an id.
          connections.try_emplace(event.peer);
          // The 0 selects ENet's default limit; the other two bound how long reliable data may go
          // unacknowledged before the link is given up.
          enet_peer_timeout(event.peer, 0, EnetPeerTransport::kPeerTimeoutMillis / 2,
                            EnetPeerTransport::kPeerTimeoutMillis);
          send(event.peer, hello, PeerDelivery::Reliable);
          break;
        case ENET_EVENT_TYPE_RECEIVE: {
          Connection& c = connections[event.peer];
          // The first packet on a connection is read as the hello, each later one as payload.
          if (c.peerId.empty()) {
            Hello heard;
            const bool ok = ReadHello(event.packet->data, event.packet->dataLength, false, heard) &&
                            heard.project == options.project && heard.service == service &&
                            heard.peerId != options.localPeerId;
            if (!ok) {
              enet_peer_disconnect(event.peer, 0);
            } else {
              // The same device again (it restarted): the new link replaces the old.
              if (ENetPeer* old = peerNamed(heard.peerId)) {
                // A reset raises no disconnect event, so the work of that case is done by hand:
                // drop the entry, free the target, post Parted. Parted is posted ahead of
                // Introduced, so the app sees the old link end before the new one begins.
                enet_peer_reset(old);
                connections.erase(old);
                for (Target& t : targets)
                  if (t.peer == old) t.peer = nullptr;
                Post(&Core::Parted, heard.peerId);
              }
              connectingTo.erase(heard.peerId);
              connections[event.peer].peerId = heard.peerId;
              Post(&Core::Introduced, heard.peerId);
            }
          } else {
            // Copied because the packet is destroyed below, before the posted call runs.
            std::string payload(reinterpret_cast<const char*>(event.packet->data), event.packet->dataLength);
            poster->Post([self = shared_from_this(), id = c.peerId, payload = std::move(payload)] {
              self->Received(id, payload);
            });
          }
          enet_packet_destroy(event.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
          auto it = connections.find(event.peer);
          if (it != connections.end()) {
            // A connection without an id was never introduced to the main thread, so there is
            // nothing to report.
            if (!it->second.peerId.empty()) Post(&Core::Parted, it->second.peerId);
            connectingTo.erase(it->second.peerId);
            connections.erase(it);
          }
          // Clearing the pointer is what lets the loop try this configured address again.
          for (Target& t : targets)
            if (t.peer == event.peer) t.peer = nullptr;
          break;
        }
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      // Takes further events already queued without waiting, so one pass works off a burst.
      serviced = enet_host_check_events(host, &event);
    }
  }
  // Nothing services the host after this, so peers are notified at once instead of having to time
  // out.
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
    return {core_->linked.begin(), core_->linked.end()};
  }
  bool IsConnected(const std::string& peerId) const override {
    std::lock_guard lock(core_->mutex);
    return core_->linked.contains(peerId);
  }
  // Only queues the payload: Sent means accepted into the outbox, not delivered. With an empty
  // toPeer it is returned even when no peer is linked.
  PeerSendResult Send(const std::string& toPeer, std::string_view payload, PeerDelivery delivery) override {
    std::lock_guard lock(core_->mutex);
    if (core_->state != PeerSessionState::Running) return PeerSendResult::NotRunning;
    if (payload.size() > kMaxPayloadBytes) return PeerSendResult::TooLarge;
    if (!toPeer.empty() && !core_->linked.contains(toPeer)) return PeerSendResult::UnknownPeer;
    core_->outbox.push_back({toPeer, std::string(payload), delivery});
    return PeerSendResult::Sent;
  }
  // Waits for the network thread, which wakes every few milliseconds.
  void Stop() override {
    {
      std::lock_guard lock(core_->mutex);
      // Set first and under the lock, so news already posted finds the session Stopped and calls
      // no event.
      core_->state = PeerSessionState::Stopped;
      core_->linked.clear();
    }
    // The lock is released by now; the network thread takes it on each pass, and holding it
    // through the join could deadlock.
    core_->stopping = true;
    // No longer joinable after the first call, so the destructor's Stop after an explicit one does
    // nothing more.
    if (core_->thread.joinable()) core_->thread.join();
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

struct EnetPeerTransport::Shared {
  std::shared_ptr<WorldPoster> poster;
  EnetTransportOptions options;
  // Weak, so asking for the last port does not keep an ended session's Core alive.
  std::weak_ptr<Core> last;
  std::vector<std::string> services;  // in the order first started
};

EnetPeerTransport::EnetPeerTransport(Engine::World& world, EnetTransportOptions options)
    : shared_(std::make_shared<Shared>()) {
  shared_->poster = WorldPoster::Of(world);
  shared_->options = std::move(options);
}

EnetPeerTransport::~EnetPeerTransport() = default;

std::unique_ptr<IPeerSession> EnetPeerTransport::Start(const std::string& serviceName, PeerSessionEvents events) {
  const std::string& id = shared_->options.localPeerId;
  // Ids and service names must fit a length byte, and peers reject an empty id. Later failures do
  // not return null; they arrive through onAdvertiserDidNotStart.
  if (id.empty() || id.size() > kMaxNameBytes || serviceName.size() > kMaxNameBytes) return nullptr;
  auto core = std::make_shared<Core>();
  core->options = shared_->options;
  // The command channel and the packet layer each open a session: the n-th
  // service name first started here listens on the configured port + n and
  // connects to each configured address's port + n, so devices that start
  // their services in the same order meet service by service.
  auto known = std::find(shared_->services.begin(), shared_->services.end(), serviceName);
  if (known == shared_->services.end()) known = shared_->services.insert(known, serviceName);
  // With port 7000 configured, the first service gets offset 0 and port 7000, the second 7001.
  // Starting a known name again finds its old offset.
  const auto offset = static_cast<std::uint16_t>(known - shared_->services.begin());
  // Port 0 asks for any free port and must stay 0; adding the offset would turn it into a fixed
  // one.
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
  // A raw pointer suffices because EnetSession joins the thread before it releases the Core. An
  // owning capture could leave the thread destroying the Core, and with it its own still joinable
  // std::thread.
  core->thread = std::thread([raw = core.get()] { raw->RunNetwork(); });
  return std::make_unique<EnetSession>(std::move(core));
}

// Gives 0 before any start, after the last started session's Core is gone, and while its host is
// not yet bound.
std::uint16_t EnetPeerTransport::LastBoundPort() const {
  auto core = shared_->last.lock();
  return core ? core->boundPort.load() : 0;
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

// Opens the file-local reader to other code through PeerHello; `out` changes only when the whole
// message is valid.
bool internal::ReadPeerHello(const std::uint8_t* data, std::size_t size, bool withPort, PeerHello& out) {
  Hello hello;
  if (!ReadHello(data, size, withPort, hello)) return false;
  out = PeerHello{std::move(hello.project), std::move(hello.service), std::move(hello.peerId), hello.port};
  return true;
}

std::string internal::WritePeerHello(const PeerHello& hello, bool withPort) {
  return WriteHello(Hello{hello.project, hello.service, hello.peerId, hello.port}, withPort);
}

}  // namespace Mirvel::Platform::Peer
