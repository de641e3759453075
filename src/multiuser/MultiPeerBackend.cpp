/*
 * Carries packets between devices over a peer session that it opens, uses and closes. Initialize
 * registers transport events that hold only a weak handle to the component; incoming payloads then
 * collect in a queue that ReceiveInternal empties from the front, one per call. Sending goes
 * straight to the session. Uninitialize, the component's destruction and a failed start all pass
 * through StopSession, after which Initialize is accepted again.
 */
#include "multiuser/MultiPeerBackend.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "platform/peer/IPeerTransport.h"

namespace Mirvel::Multiuser {

namespace {
using Platform::Peer::IPeerTransport;
using Platform::Peer::PeerDelivery;

PeerDelivery DeliveryOf(PacketReliability reliability) {
  switch (reliability) {
    case PacketReliability::UnreliableUnordered:
      return PeerDelivery::Unreliable;
    case PacketReliability::ReliableUnordered:
      return PeerDelivery::ReliableUnordered;
    case PacketReliability::ReliableOrdered:
      return PeerDelivery::Reliable;
  }
  // A value outside the enum falls back to ordered reliable delivery.
  return PeerDelivery::Reliable;
}
}  // namespace

// Defined here, where the session type is complete, because destroying the unique_ptr member needs
// it.
MultiPeerBackend::MultiPeerBackend() = default;
MultiPeerBackend::~MultiPeerBackend() = default;

std::string MultiPeerBackend::ServiceNameFor(const std::string& appIdentifier) {
  General::ProjectConfiguration config;
  config.appIdentifier = appIdentifier;
  return config.GetMultipeerName();
}

bool MultiPeerBackend::IsSupported() const { return IPeerTransport::Of(GetWorld())->IsSupported(); }

int MultiPeerBackend::GetPacketQueueSize() { return static_cast<int>(queue_.size()); }

ReceivedData MultiPeerBackend::ReceiveInternal() {
  if (queue_.empty()) return {};
  ReceivedData next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

void MultiPeerBackend::SendToAllInternal(const Bytes& data, PacketReliability reliability) {
  if (!session_) {
    Engine::Log::Error("SendToAllInternal not implemented for this platform");
    return;
  }
  (void)session_->Send("", std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                       DeliveryOf(reliability));
}

// Until a session exists and has a non-empty id, the base class's id stands in, so the result can
// change once the session runs.
std::string MultiPeerBackend::DeviceUniqueIdentifier() const {
  if (session_) {
    std::string id = session_->LocalPeerId();
    if (!id.empty()) return id;
  }
  return NetworkManagerBase::DeviceUniqueIdentifier();
}

void MultiPeerBackend::Initialize(ResultsCallback onComplete) {
  // A name set beforehand wins; one taken from the configuration is stored and reused by later
  // calls.
  if (serviceName.empty())
    if (auto settings = General::ActiveProjectConfiguration::Current()) serviceName = settings->GetMultipeerName();
  if (_isInitializing || _isRunning) {
    onComplete(ResultsData{Results::Failure, "Already initializing or running"});
    return;
  }
  auto transport = IPeerTransport::Of(GetWorld());
  Platform::Peer::PeerSessionEvents events;
  auto weak = Weak<MultiPeerBackend>();
  auto pending = std::make_shared<ResultsCallback>(std::move(onComplete));
  // Browser and advertiser can both fail. The events share one callback, emptied before it is
  // called, so the caller hears at most one result.
  auto finish = [pending](ResultsData result) {
    if (!*pending) return;
    ResultsCallback callback = std::move(*pending);
    *pending = nullptr;
    callback(result);
  };
  events.onStarted = [weak, finish](const std::string&) {
    MultiPeerBackend* self = weak.Get();
    if (!self) return;
    self->_isInitializing = false;
    self->_isRunning = true;
    finish(ResultsData{Results::Success, ""});
  };
  auto failed = [weak, finish](const std::string& error) {
    // A failure still reaches the caller when the component is gone; a successful start does not.
    if (MultiPeerBackend* self = weak.Get()) self->StopSession();
    finish(ResultsData{Results::Failure, error});
  };
  events.onBrowserDidNotStart = failed;
  events.onAdvertiserDidNotStart = failed;
  events.onReceived = [weak](const std::string& from, const std::string& payload) {
    MultiPeerBackend* self = weak.Get();
    if (!self) return;
    // With 1024 packets waiting, the newcomer is dropped and counted; those already queued keep
    // their order.
    if (self->queue_.size() >= kMaxQueuedPackets) {
      ++self->queueDrops_;
      return;
    }
    ReceivedData data;
    data.success = true;
    data.fromUserId = from;
    data.data.assign(payload.begin(), payload.end());
    self->queue_.push_back(std::move(data));
  };
  session_ = transport->Start(serviceName + "/packets", std::move(events));
  if (!session_) {
    finish(ResultsData{Results::Failure, "Current platform or Persona does not support this multiuser backend"});
    return;
  }
  _isInitializing = true;
}

// Unread packets are discarded, while the drop count carries on across sessions. With no session
// only the queue and flags are cleared, so repeated calls change nothing.
void MultiPeerBackend::StopSession() {
  if (session_) session_->Stop();
  session_.reset();
  queue_.clear();
  _isInitializing = false;
  _isRunning = false;
}

void MultiPeerBackend::Uninitialize(ResultsCallback onComplete) {
  StopSession();
  onComplete(ResultsData{Results::Success, "Multipeer uninitialized"});
}

void MultiPeerBackend::OnDestroy() {
  StopSession();
  NetworkManagerBase::OnDestroy();
}

}  // namespace Mirvel::Multiuser
