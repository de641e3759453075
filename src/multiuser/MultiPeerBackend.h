// MultiPeerBackend: the peer packet layer's backend on the world's peer
// transport (platform/peer: the in-process loopback in tests and one-process
// runs, the ENet network transport between processes, none on a phone
// without one, where IsSupported is false and the layer stays off).
//
// Initialize opens a session of its own beside the guided-tour channel's,
// under the service name with "/packets" appended (a session per service and
// device; the two must not replace each other). Received payloads are
// queued whole with the transport's sender id, which the manager compares
// with the packet's header. The three reliabilities map onto the
// transport's: UnreliableUnordered -> Unreliable, ReliableUnordered ->
// ReliableUnordered, ReliableOrdered -> Reliable.
//
// The own user id is the transport's id of this device once the session
// runs, so a receiver can check that a header does not lie.
// Thread rules: main thread only; transport events arrive there.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "multiuser/NetworkManagerBase.h"

namespace Mirvel::Platform::Peer {
class IPeerSession;
}

namespace Mirvel::Multiuser {

class MultiPeerBackend : public NetworkManagerBase, public IInitialize, public IUninitialize {
 public:
  // Packets waiting beyond this are dropped (and counted): a peer cannot
  // make this device hold packets without bound.
  static constexpr std::size_t kMaxQueuedPackets = 1024;

  MultiPeerBackend();
  ~MultiPeerBackend() override;

  // Empty: the configuration's service name.
  std::string serviceName;

  bool IsSupported() const override;
  int GetPacketQueueSize() override;
  ReceivedData ReceiveInternal() override;
  void SendToAllInternal(const Bytes& data, PacketReliability reliability) override;

  void Initialize(ResultsCallback onComplete) override;
  void Uninitialize(ResultsCallback onComplete) override;

  std::size_t QueueDropCount() const { return queueDrops_; }
  static std::string ServiceNameFor(const std::string& appIdentifier);

 protected:
  std::string DeviceUniqueIdentifier() const override;
  void OnDestroy() override;

 private:
  void StopSession();

  std::unique_ptr<Platform::Peer::IPeerSession> session_;
  std::deque<ReceivedData> queue_;
  std::size_t queueDrops_ = 0;
  bool _isInitializing = false;
  bool _isRunning = false;
};

}  // namespace Mirvel::Multiuser
