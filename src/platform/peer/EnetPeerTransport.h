// EnetPeerTransport: the network peer transport, so separate processes and
// devices on one network form a group. Payloads travel over UDP with ENet:
// Reliable on channel 0 (reliable, ordered), ReliableUnordered on channel 1
// (reliable, ordered only among themselves, so they never wait behind the
// ordered ones), Unreliable on channel 2 (unsequenced, may be lost).
//
// Finding each other: a session listens on its UDP port (the n-th service
// name started on this transport on the configured port + n, likewise for
// the configured addresses, so the command channel and the packet layer
// meet their twins); it connects to every
// configured address ("host:port") until connected, and, with a discovery
// port, announces itself by UDP broadcast every second and connects to the
// sessions it hears (the one with the smaller id connects, so two never
// connect twice). On each connection both sides first send a hello (magic,
// project, service, id); a peer whose project or service differs, whose
// hello does not read, or that names this device's own id is refused and
// disconnected; a hello with the id of a linked peer replaces that link (a
// device that restarted). Only then does the session's owner hear of an
// invitation (refusing it disconnects the peer) and of the connection. A
// peer silent for kPeerTimeoutMillis is disconnected.
//
// Bounds on outside input: hellos and announcements of at most 1 KiB with
// ids, project and service names of at most 255 bytes; received payloads
// of at most kMaxPayloadBytes (ENet refuses larger ones); payloads from a
// peer that is not linked are dropped.
//
// Owner: the world's registered transport (IPeerTransport::Register); each
// session owns one network thread with its ENet host. Events reach the owner
// on its world's main thread, never once the session is stopped.
// Thread rules: the transport and sessions are called on the main thread;
// the network thread only touches ENet and the guarded queues.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/peer/IPeerTransport.h"

namespace Mirvel::Platform::Peer {

struct EnetTransportOptions {
  // This device's id on the network (unique in the group, 1 to 255 bytes).
  std::string localPeerId;
  // The project name; peers of another project are refused.
  std::string project;
  // UDP port to listen on; 0: any free port (see EnetPeerSession::BoundPort).
  std::uint16_t port = 0;
  // Bind address; default every interface.
  std::string bindHost;
  // UDP broadcast discovery; 0: none.
  std::uint16_t discoveryPort = 0;
  // Addresses ("host:port") to connect to.
  std::vector<std::string> connectTo;
};

class EnetPeerTransport final : public IPeerTransport {
 public:
  static constexpr std::uint32_t kPeerTimeoutMillis = 5000;

  EnetPeerTransport(Engine::World& world, EnetTransportOptions options);
  ~EnetPeerTransport() override;

  bool IsSupported() const override { return true; }
  std::unique_ptr<IPeerSession> Start(const std::string& serviceName, PeerSessionEvents events) override;

  // The UDP port the last started session listens on (0 until it runs).
  std::uint16_t LastBoundPort() const;

  // "host:port" into its parts; false for another text.
  static bool ParseAddress(const std::string& text, std::string& host, std::uint16_t& port);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

namespace internal {
// A hello or an announcement as the transport reads and writes it, for the
// fuzz target: Read is false for bytes that are neither.
struct PeerHello {
  std::string project;
  std::string service;
  std::string peerId;
  std::uint16_t port = 0;
};
bool ReadPeerHello(const std::uint8_t* data, std::size_t size, bool withPort, PeerHello& out);
std::string WritePeerHello(const PeerHello& hello, bool withPort);
}  // namespace internal

}  // namespace Mirvel::Platform::Peer
