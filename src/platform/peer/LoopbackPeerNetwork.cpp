/*
 * Keeps the whole network under one mutex: endpoints_ holds the live sessions, and a link is
 * stored as each side's id in the other's set. Work for another world is posted to that world's
 * queue; the task checks the state again under the lock, then calls the event with the lock
 * released. Handlers can therefore call back into their session, which takes the same
 * non-recursive mutex. A started session first becomes Running, then invites; the invitee's task
 * makes the link, and the inviter hears of it in a task of its own.
 */
#include "platform/peer/LoopbackPeerNetwork.h"

#include <algorithm>
#include <functional>

#include "engine/World.h"
#include "platform/peer/WorldPoster.h"

namespace Mirvel::Platform::Peer {

namespace internal {

// Shared by its session, endpoints_ and the posted tasks, so a task that runs after the session is
// gone still has a valid endpoint and sees Stopped. The id, service, poster and events are set
// before the endpoint is published and not changed later, so they are read without the lock.
struct LoopbackEndpoint {
  std::string peerId;
  std::string service;
  std::shared_ptr<WorldPoster> poster;
  // Called on the owning world's main thread only, never with the network's lock held.
  PeerSessionEvents events;
  // Guarded by the network's mutex.
  PeerSessionState state = PeerSessionState::Starting;
  // Ids of linked peers on the same service. They are added and removed in pairs, one on each
  // side, which lets CanLink look at one side only. The set is sorted, so a broadcast posts in id
  // order.
  std::set<std::string> links;
};

}  // namespace internal

namespace {

using internal::LoopbackEndpoint;
using internal::WorldPoster;

class LoopbackSession final : public IPeerSession {
 public:
  LoopbackSession(std::shared_ptr<LoopbackPeerNetwork> network, std::shared_ptr<LoopbackEndpoint> endpoint)
      : network_(std::move(network)), endpoint_(std::move(endpoint)) {}
  // An explicit Stop before this is fine, as the network ignores the second one.
  ~LoopbackSession() override { Stop(); }

  PeerSessionState State() const override { return network_->StateOf(*endpoint_); }
  std::string LocalPeerId() const override {
    return State() == PeerSessionState::Running ? endpoint_->peerId : std::string();
  }
  std::vector<std::string> ConnectedPeers() const override { return network_->LinksOf(*endpoint_); }
  bool IsConnected(const std::string& peerId) const override {
    // A copy taken under the lock; the link may be gone by the time the caller uses the answer.
    const auto links = ConnectedPeers();
    return std::find(links.begin(), links.end(), peerId) != links.end();
  }
  PeerSendResult Send(const std::string& toPeer, std::string_view payload, PeerDelivery delivery) override {
    return network_->Send(endpoint_, toPeer, payload, delivery);
  }
  void Stop() override { network_->Stop(endpoint_); }

 private:
  std::shared_ptr<LoopbackPeerNetwork> network_;
  std::shared_ptr<LoopbackEndpoint> endpoint_;
};

class LoopbackTransport final : public IPeerTransport {
 public:
  LoopbackTransport(std::shared_ptr<LoopbackPeerNetwork> network, std::shared_ptr<WorldPoster> poster,
                    std::string peerId)
      : network_(std::move(network)), poster_(std::move(poster)), peerId_(std::move(peerId)) {}

  bool IsSupported() const override { return true; }
  std::unique_ptr<IPeerSession> Start(const std::string& serviceName, PeerSessionEvents events) override {
    return network_->StartSession(poster_, peerId_, serviceName, std::move(events));
  }

 private:
  std::shared_ptr<LoopbackPeerNetwork> network_;
  std::shared_ptr<WorldPoster> poster_;
  std::string peerId_;
};

}  // namespace

std::shared_ptr<LoopbackPeerNetwork> LoopbackPeerNetwork::Create() {
  // make_shared cannot reach the private constructor, and shared_from_this needs a shared_ptr that
  // already owns the network.
  return std::shared_ptr<LoopbackPeerNetwork>(new LoopbackPeerNetwork());
}

std::shared_ptr<IPeerTransport> LoopbackPeerNetwork::TransportFor(Engine::World& world, const std::string& peerId) {
  auto poster = WorldPoster::Of(world);
  return std::make_shared<LoopbackTransport>(shared_from_this(), std::move(poster), peerId);
}

void LoopbackPeerNetwork::Attach(Engine::World& world, const std::string& peerId) {
  IPeerTransport::Register(world, TransportFor(world, peerId));
}

// Publishes the endpoint as Starting and leaves the rest to FinishStart in a posted task, so the
// caller holds its session before an event runs.
std::unique_ptr<IPeerSession> LoopbackPeerNetwork::StartSession(std::shared_ptr<WorldPoster> poster,
                                                                const std::string& peerId,
                                                                const std::string& serviceName,
                                                                PeerSessionEvents events) {
  auto endpoint = std::make_shared<LoopbackEndpoint>();
  endpoint->peerId = peerId;
  endpoint->service = serviceName;
  endpoint->poster = std::move(poster);
  endpoint->events = std::move(events);
  {
    std::lock_guard lock(mutex_);
    // A device restarting the same service replaces its earlier session.
    if (EndpointPtr old = FindLocked(serviceName, peerId)) {
      // Its peers are told while its links still exist. Marking it Stopped then silences its own
      // queued events and makes the old session's Send answer NotRunning. This keeps at most one
      // live endpoint per service and id, which FindLocked relies on.
      UnlinkAllLocked(old);
      old->state = PeerSessionState::Stopped;
      std::erase(endpoints_, old);
    }
    endpoints_.push_back(endpoint);
  }
  endpoint->poster->Post([self = shared_from_this(), endpoint] { self->FinishStart(endpoint); });
  return std::make_unique<LoopbackSession>(shared_from_this(), endpoint);
}

void LoopbackPeerNetwork::FinishStart(const EndpointPtr& endpoint) {
  std::pair<std::string, std::string> failure;
  bool failed = false;
  {
    std::lock_guard lock(mutex_);
    // The session was stopped or replaced before this task ran; a planned failure then stays in
    // place for the next start.
    if (endpoint->state != PeerSessionState::Starting) return;
    if (auto it = failNextStart_.find(endpoint->peerId); it != failNextStart_.end()) {
      failure = std::move(it->second);
      failNextStart_.erase(it);
      // Two empty texts use up the entry but let the session start. An empty first text with a
      // filled second one fails it and reports only the advertiser error.
      failed = !failure.first.empty() || !failure.second.empty();
    }
    if (failed) {
      endpoint->state = PeerSessionState::Stopped;
      std::erase(endpoints_, endpoint);
    } else {
      endpoint->state = PeerSessionState::Running;
    }
  }
  const PeerSessionEvents& events = endpoint->events;
  if (failed) {
    if (!failure.first.empty() && events.onBrowserDidNotStart) events.onBrowserDidNotStart(failure.first);
    if (!failure.second.empty() && events.onAdvertiserDidNotStart) events.onAdvertiserDidNotStart(failure.second);
    return;
  }
  if (events.onStarted) events.onStarted(endpoint->peerId);
  // onStarted may have stopped the session, so the state is read afresh before anyone is invited.
  // Peers still Starting are passed over here and invite this one once they run.
  std::lock_guard lock(mutex_);
  if (endpoint->state == PeerSessionState::Running) InviteAllLocked(endpoint);
}

// Two endpoints with the same id never link, so a device does not connect to itself. A device out
// of range can still start and run, but stays alone until SetInRange brings it back.
bool LoopbackPeerNetwork::CanLink(const LoopbackEndpoint& a, const LoopbackEndpoint& b) const {
  return &a != &b && a.peerId != b.peerId && a.service == b.service && a.state == PeerSessionState::Running &&
         b.state == PeerSessionState::Running && !outOfRange_.contains(a.peerId) && !outOfRange_.contains(b.peerId) &&
         !a.links.contains(b.peerId);
}

void LoopbackPeerNetwork::InviteAllLocked(const EndpointPtr& inviter) {
  for (const EndpointPtr& other : endpoints_) {
    if (!CanLink(*inviter, *other)) continue;
    // Posting under the lock relies on the task running later: run at once, it would lock mutex_ a
    // second time on the same thread.
    other->poster->Post(
        [self = shared_from_this(), invitee = other, inviter] { self->AnswerInvitation(invitee, inviter); });
  }
}

// Runs on the invitee's thread. An invitation can be queued twice, for instance when the inviter
// leaves range and returns before the first is answered; once the first answer has linked them,
// CanLink turns the second away.
void LoopbackPeerNetwork::AnswerInvitation(const EndpointPtr& invitee, const EndpointPtr& inviter) {
  {
    std::lock_guard lock(mutex_);
    if (!CanLink(*invitee, *inviter)) return;
  }
  if (invitee->events.onInvitation && !invitee->events.onInvitation(inviter->peerId)) return;
  {
    std::lock_guard lock(mutex_);
    // The answer may have stopped either side.
    if (!CanLink(*invitee, *inviter)) return;
    invitee->links.insert(inviter->peerId);
    inviter->links.insert(invitee->peerId);
    // Posted with the lock still held, so it is queued ahead of any payload sent over the new
    // link, and the inviter hears of the connection first.
    inviter->poster->Post([self = shared_from_this(), inviter, peer = invitee->peerId] {
      {
        std::lock_guard lock(self->mutex_);
        // The link may have been cut again before this frame; then no connection is reported.
        if (inviter->state != PeerSessionState::Running || !inviter->links.contains(peer)) return;
      }
      if (inviter->events.onPeerConnected) inviter->events.onPeerConnected(peer);
    });
  }
  if (invitee->events.onPeerConnected) invitee->events.onPeerConnected(inviter->peerId);
}

// Cuts the endpoint's links on both sides and posts the disconnects. Stop and a restart mark the
// endpoint Stopped under the same lock, so only the peers hear of it; SetInRange leaves it
// Running, so both sides do.
void LoopbackPeerNetwork::UnlinkAllLocked(const EndpointPtr& endpoint) {
  for (const std::string& peer : endpoint->links) {
    EndpointPtr other = FindLocked(endpoint->service, peer);
    if (!other) continue;
    other->links.erase(endpoint->peerId);
    other->poster->Post([self = shared_from_this(), other, gone = endpoint->peerId] {
      {
        std::lock_guard lock(self->mutex_);
        if (other->state == PeerSessionState::Stopped) return;
      }
      if (other->events.onPeerDisconnected) other->events.onPeerDisconnected(gone);
    });
    // The peer id is captured by value, because links is cleared below before the task runs.
    endpoint->poster->Post([self = shared_from_this(), endpoint, peer] {
      {
        std::lock_guard lock(self->mutex_);
        if (endpoint->state == PeerSessionState::Stopped) return;
      }
      if (endpoint->events.onPeerDisconnected) endpoint->events.onPeerDisconnected(peer);
    });
  }
  endpoint->links.clear();
}

LoopbackPeerNetwork::EndpointPtr LoopbackPeerNetwork::FindLocked(const std::string& service,
                                                                 const std::string& peerId) const {
  for (const EndpointPtr& e : endpoints_)
    if (e->service == service && e->peerId == peerId && e->state != PeerSessionState::Stopped) return e;
  return nullptr;
}

PeerSessionState LoopbackPeerNetwork::StateOf(const LoopbackEndpoint& endpoint) const {
  std::lock_guard lock(mutex_);
  return endpoint.state;
}

std::vector<std::string> LoopbackPeerNetwork::LinksOf(const LoopbackEndpoint& endpoint) const {
  std::lock_guard lock(mutex_);
  return {endpoint.links.begin(), endpoint.links.end()};
}

// Checks state, then size, then addressee, so an oversized payload to an unknown peer gives
// TooLarge. Exactly kMaxPayloadBytes passes, and a broadcast without links is Sent with nothing
// posted.
PeerSendResult LoopbackPeerNetwork::Send(const EndpointPtr& from, const std::string& toPeer, std::string_view payload,
                                         PeerDelivery delivery) {
  std::lock_guard lock(mutex_);
  if (from->state != PeerSessionState::Running) return PeerSendResult::NotRunning;
  if (payload.size() > kMaxPayloadBytes) return PeerSendResult::TooLarge;
  std::vector<std::string> targets;
  if (toPeer.empty()) {
    targets.assign(from->links.begin(), from->links.end());
  } else {
    if (!from->links.contains(toPeer)) return PeerSendResult::UnknownPeer;
    targets.push_back(toPeer);
  }
  if (delivery == PeerDelivery::Unreliable && loseUnreliable_) {
    // Counted per receiver: a broadcast to three peers adds 3.
    lost_ += targets.size();
    return PeerSendResult::Sent;
  }
  // The view need not outlive the call, so the payload is copied once and the receivers share that
  // const copy.
  auto shared = std::make_shared<const std::string>(payload);
  for (const std::string& peer : targets) {
    EndpointPtr target = FindLocked(from->service, peer);
    if (!target) continue;
    // The task keeps this very endpoint, so a payload for a session that a restart has since
    // replaced counts as lost and does not reach the new one.
    target->poster->Post([self = shared_from_this(), target, sender = from->peerId, shared] {
      {
        std::lock_guard lock(self->mutex_);
        // A payload in flight when the two parted is lost with the connection.
        if (target->state != PeerSessionState::Running || !target->links.contains(sender)) {
          ++self->lost_;
          return;
        }
        // Counts the arrival even when onReceived is empty.
        ++self->delivered_;
      }
      if (target->events.onReceived) target->events.onReceived(sender, *shared);
    });
  }
  return PeerSendResult::Sent;
}

void LoopbackPeerNetwork::Stop(const EndpointPtr& endpoint) {
  std::lock_guard lock(mutex_);
  // Covers a repeated Stop and a session that a restart has already replaced.
  if (endpoint->state == PeerSessionState::Stopped) return;
  UnlinkAllLocked(endpoint);
  endpoint->state = PeerSessionState::Stopped;
  std::erase(endpoints_, endpoint);
}

void LoopbackPeerNetwork::SetInRange(const std::string& peerId, bool inRange) {
  std::lock_guard lock(mutex_);
  if (!inRange) {
    outOfRange_.insert(peerId);
    // The device may run several services, each with its own endpoint.
    for (const EndpointPtr& e : endpoints_)
      if (e->peerId == peerId) UnlinkAllLocked(e);
    return;
  }
  // A device that was not out of range is left as it is, so a repeated call sends no new
  // invitations.
  if (outOfRange_.erase(peerId) == 0) return;
  const auto snapshot = endpoints_;
  for (const EndpointPtr& e : snapshot)
    if (e->peerId == peerId && e->state == PeerSessionState::Running) InviteAllLocked(e);
}

void LoopbackPeerNetwork::SetUnreliableLoss(bool lose) {
  std::lock_guard lock(mutex_);
  loseUnreliable_ = lose;
}

void LoopbackPeerNetwork::FailNextStart(const std::string& peerId, std::string browserError,
                                        std::string advertiserError) {
  std::lock_guard lock(mutex_);
  // Keyed by device, not by service: the next start that gets as far as FinishStart uses it up,
  // whatever its service name. A second call before that replaces both errors.
  failNextStart_[peerId] = {std::move(browserError), std::move(advertiserError)};
}

std::size_t LoopbackPeerNetwork::DeliveredCount() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::size_t LoopbackPeerNetwork::LostCount() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

}  // namespace Mirvel::Platform::Peer
