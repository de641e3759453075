// LoopbackPeerNetwork: an in-memory peer network that connects several
// worlds of one process (a guide's device and guests' devices, each with its
// own clock, data folder and preferences). For tests and for the host.
//
// Each device gets a transport with TransportFor (or Attach, which also
// registers it). Sessions on the same service name find each other: once a
// session runs (the frame after Start) it invites every running session in
// range; an accepted invitation connects both. A payload reaches the
// receiver in its next frame, through its world's main-thread queue, so a
// run is the same every time for the same order of frames.
//
// Owner: the test (shared); transports and sessions keep it alive. A world
// may be destroyed before the network: nothing is posted to it afterwards.
// Thread rules: any thread; each session's events run on its own world's
// main thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/peer/IPeerTransport.h"

namespace Mirvel::Platform::Peer {

namespace internal {
struct LoopbackEndpoint;
struct WorldPoster;
}  // namespace internal

class LoopbackPeerNetwork : public std::enable_shared_from_this<LoopbackPeerNetwork> {
 public:
  static std::shared_ptr<LoopbackPeerNetwork> Create();

  // A transport for `world`, which is the device `peerId` on this network.
  std::shared_ptr<IPeerTransport> TransportFor(Engine::World& world, const std::string& peerId);
  // TransportFor and IPeerTransport::Register in one.
  void Attach(Engine::World& world, const std::string& peerId);

  // A device out of range loses every connection at once; back in range,
  // its running sessions look for peers again.
  void SetInRange(const std::string& peerId, bool inRange);
  // While on, every unreliable payload is lost (reliable ones still arrive).
  void SetUnreliableLoss(bool lose);
  // The next session that device starts fails with these errors; an empty
  // text leaves that half (browser, advertiser) working.
  void FailNextStart(const std::string& peerId, std::string browserError, std::string advertiserError);

  std::size_t DeliveredCount() const;
  std::size_t LostCount() const;

  // Used by the network's own sessions.
  std::unique_ptr<IPeerSession> StartSession(std::shared_ptr<internal::WorldPoster> poster, const std::string& peerId,
                                             const std::string& serviceName, PeerSessionEvents events);
  PeerSessionState StateOf(const internal::LoopbackEndpoint& endpoint) const;
  std::vector<std::string> LinksOf(const internal::LoopbackEndpoint& endpoint) const;
  PeerSendResult Send(const std::shared_ptr<internal::LoopbackEndpoint>& from, const std::string& toPeer,
                      std::string_view payload, PeerDelivery delivery);
  void Stop(const std::shared_ptr<internal::LoopbackEndpoint>& endpoint);

 private:
  LoopbackPeerNetwork() = default;
  using EndpointPtr = std::shared_ptr<internal::LoopbackEndpoint>;

  // All need mutex_ held.
  bool CanLink(const internal::LoopbackEndpoint& a, const internal::LoopbackEndpoint& b) const;
  void InviteAllLocked(const EndpointPtr& inviter);
  void UnlinkAllLocked(const EndpointPtr& endpoint);
  EndpointPtr FindLocked(const std::string& service, const std::string& peerId) const;

  void FinishStart(const EndpointPtr& endpoint);
  void AnswerInvitation(const EndpointPtr& invitee, const EndpointPtr& inviter);

  mutable std::mutex mutex_;
  std::vector<EndpointPtr> endpoints_;
  std::set<std::string> outOfRange_;
  std::map<std::string, std::pair<std::string, std::string>> failNextStart_;
  bool loseUnreliable_ = false;
  std::size_t delivered_ = 0;
  std::size_t lost_ = 0;
};

}  // namespace Mirvel::Platform::Peer
