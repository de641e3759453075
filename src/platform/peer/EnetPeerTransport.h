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
// connect twice).
//
// Linking (PeerHandshake): on each connection both sides send a hello
// (magic, project, service, id), then challenge each other and answer. A
// peer whose project or service differs, whose hello or answer does not
// read, or that names this device's own id is refused and disconnected. A
// peer naming an id that is not linked gives its link key for this link; a
// peer naming a linked id must answer the challenge with the keyed hash
// under that link's key, which only the device with the secret can make (a
// device that restarted): then the new link replaces the old one; without
// it the peer is refused with a log line and the old link stays. Once the
// old link timed out the id is free again. A device answers a peer that
// names a linked id only after that peer has proved itself, so a peer
// cannot have one device answer for another. Only then does the session's
// owner hear of an invitation (refusing it disconnects the peer) and of the
// connection. A peer silent for kPeerTimeoutMillis, or not linked within
// it, is disconnected.
//
// Bounds on outside input: hellos and announcements of at most 1 KiB with
// ids, project and service names of at most 255 bytes; received payloads
// of at most kMaxPayloadBytes (ENet refuses larger ones, and holds at most
// kMaxWaitingBytes of a peer's unfinished packets); payloads from a peer
// that is not linked are dropped. Payloads waiting for the main thread are
// bounded per link (kMaxQueuedPayloads, kMaxQueuedBytes) and in all
// (kMaxQueuedBytesInAll): a peer that sends faster than the device reads is
// dropped, with a log line, and may link again.
//
// Owner: the world's registered transport (IPeerTransport::Register); each
// session owns one network thread with its ENet host. The thread sleeps
// until a datagram arrives, a payload is sent or ENet's timers are due, so
// a payload leaves at once and is handed on as it arrives. Events reach the
// owner on its world's main thread, never once the session is stopped.
// Thread rules: the transport and sessions are called on the main thread;
// the network thread only touches ENet and the guarded queues.
#pragma once

#include <cstddef>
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
  // The device's secret (ReadOrCreatePeerSecret); empty: one made for this
  // transport only, so the device cannot take back its links after a restart.
  std::string secret;
};

class EnetPeerTransport final : public IPeerTransport {
 public:
  static constexpr std::uint32_t kPeerTimeoutMillis = 5000;
  static constexpr std::size_t kMaxQueuedPayloads = 4096;
  static constexpr std::size_t kMaxQueuedBytes = 4u * 1024u * 1024u;
  static constexpr std::size_t kMaxQueuedBytesInAll = 16u * 1024u * 1024u;
  static constexpr std::size_t kMaxWaitingBytes = 4u * 1024u * 1024u;

  EnetPeerTransport(Engine::World& world, EnetTransportOptions options);
  ~EnetPeerTransport() override;

  bool IsSupported() const override { return true; }
  std::unique_ptr<IPeerSession> Start(const std::string& serviceName, PeerSessionEvents events) override;

  // The UDP port the last started session listens on (0 until it runs).
  std::uint16_t LastBoundPort() const;
  // Bytes of received payloads the last started session holds for its main
  // thread (0 until it runs).
  std::size_t LastQueuedBytes() const;

  // "host:port" into its parts; false for another text.
  static bool ParseAddress(const std::string& text, std::string& host, std::uint16_t& port);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace Mirvel::Platform::Peer
