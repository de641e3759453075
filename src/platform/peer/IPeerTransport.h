// IPeerTransport: the device-to-device transport. It opens group connections
// (sessions) under a service name; within a session the devices that find
// each other connect, and each can send whole payloads (texts or packets) to
// every connected peer or to one, reliably or not.
//
// This platform has none: Of gives NullPeerTransport unless a world registers
// another (tests register the in-memory LoopbackPeerNetwork's transports).
// One per world (a world is one device); the world keeps it alive.
//
// Contract of a session:
// - Every event runs on the owning world's main thread in a later frame,
//   never inside a call; none runs once the session is stopped or destroyed.
// - Reliable payloads between two peers arrive whole and in order;
//   reliable-unordered ones arrive whole but need not keep their order with
//   the others; unreliable ones may be lost, never cut or duplicated.
// - A payload larger than kMaxPayloadBytes is refused (TooLarge).
// Thread rules: main thread of the owning world only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Peer {

// Far above any command or packet the app sends, low enough that a peer
// cannot make a device hold much for it.
inline constexpr std::size_t kMaxPayloadBytes = 1024u * 1024u;

enum class PeerDelivery { Reliable, Unreliable, ReliableUnordered };

enum class PeerSendResult {
  Sent,          // handed over (an unreliable payload may still be lost)
  NotSupported,  // no transport on this platform
  NotRunning,    // the session is starting or stopped
  UnknownPeer,   // the addressee is not connected
  TooLarge,      // above kMaxPayloadBytes
};

enum class PeerSessionState { Starting, Running, Stopped };

// What a session reports. Empty slots are skipped; an empty onInvitation
// accepts every invitation.
struct PeerSessionEvents {
  std::function<void(const std::string& localPeerId)> onStarted;
  std::function<bool(const std::string& peerId)> onInvitation;
  std::function<void(const std::string& peerId)> onPeerConnected;
  std::function<void(const std::string& peerId)> onPeerDisconnected;
  // `fromPeer` is the transport's own sender id, which a payload cannot forge.
  std::function<void(const std::string& fromPeer, const std::string& payload)> onReceived;
  // A failed start stops the session after these.
  std::function<void(const std::string& error)> onBrowserDidNotStart;
  std::function<void(const std::string& error)> onAdvertiserDidNotStart;
};

class IPeerSession {
 public:
  // Destroying a session stops it.
  virtual ~IPeerSession() = default;

  virtual PeerSessionState State() const = 0;
  // This device's id on the transport; empty until the session runs.
  virtual std::string LocalPeerId() const = 0;
  virtual std::vector<std::string> ConnectedPeers() const = 0;
  virtual bool IsConnected(const std::string& peerId) const = 0;
  // To `toPeer`, or to every connected peer when it is empty.
  virtual PeerSendResult Send(const std::string& toPeer, std::string_view payload, PeerDelivery delivery) = 0;
  // Leaves the group: peers see this device disconnect. Harmless twice.
  virtual void Stop() = 0;
};

class IPeerTransport {
 public:
  virtual ~IPeerTransport() = default;

  virtual bool IsSupported() const = 0;
  // Starts advertising and browsing under `serviceName`; the session is
  // Starting until onStarted (or a start failure). nullptr where there is
  // no transport.
  virtual std::unique_ptr<IPeerSession> Start(const std::string& serviceName, PeerSessionEvents events) = 0;

  // Installs (or, with nullptr, removes) the world's transport.
  static void Register(Engine::World& world, std::shared_ptr<IPeerTransport> transport);
  // The registered transport, else NullPeerTransport (never null). Hold the
  // pointer only for the call.
  static std::shared_ptr<IPeerTransport> Of(Engine::World& world);
};

}  // namespace Mirvel::Platform::Peer
