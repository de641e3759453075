/*
 * Ties a component's enabled time to its subscription at the network manager and passes messages
 * and user events on. OnEnable finds the manager, subscribes and starts the periodic update;
 * OnDisable reverses this. User events reach only objects that also implement IUserStatusEvents.
 */
#include "multiuser/NetworkedComponent.h"

#include "engine/World.h"
#include "multiuser/NetworkManagerBase.h"

namespace Mirvel::Multiuser {

// The serializer, schedule handle and subscribed flag start fresh, so a copy does not pass for
// subscribed.
NetworkedComponent::NetworkedComponent(const NetworkedComponent& other)
    : Engine::Component(other), identifier(other.identifier), networkManager(other.networkManager) {}

NetworkManagerBase* NetworkedComponent::NetworkManager() {
  // The search below runs only while the weak reference is unset or its manager is gone.
  if (NetworkManagerBase* cached = networkManager.Get()) return cached;
  if (auto* found = GetWorld().FindComponent<NetworkManagerBase>(true)) {
    networkManager = found->Weak<NetworkManagerBase>();
    return found;
  }
  return nullptr;
}

void NetworkedComponent::OnEnable() {
  NetworkManagerBase* manager = NetworkManager();
  if (!manager || !manager->IsSupported()) return;
  manager->Subscribe(this);
  subscribed_ = true;
  (void)GetWorld().GetScheduler().Abort(updateRoutine_);
  if (auto* update = dynamic_cast<INetUpdate*>(this)) {
    // Runs once right away, so the first update does not wait for the interval.
    update->OnNetworkUpdate();
    updateRoutine_ = GetWorld().GetScheduler().Every(
        UpdateInterval,
        [weak = Weak<NetworkedComponent>()] {
          if (auto* self = dynamic_cast<INetUpdate*>(weak.Get())) self->OnNetworkUpdate();
        },
        UpdateInterval, Anchor().Flag());
  }
}

void NetworkedComponent::OnDisable() {
  (void)GetWorld().GetScheduler().Abort(updateRoutine_);
  if (!subscribed_) return;
  subscribed_ = false;
  // Uses the remembered manager without searching; if it is gone, its subscriber list went with
  // it.
  if (NetworkManagerBase* manager = networkManager.Get()) manager->Unsubscribe(this);
}

void NetworkedComponent::Send(const Bytes& data, PacketReliability reliability) {
  if (NetworkManagerBase* manager = NetworkManager()) manager->Send(data, "", reliability);
  // Happens even when no manager was found, so unsent bytes do not leak into the next message.
  serializer.Reset();
}

void NetworkedComponent::SendToUser(const Bytes& data, const std::string& userId, PacketReliability reliability) {
  if (NetworkManagerBase* manager = NetworkManager()) manager->Send(data, userId, reliability);
  serializer.Reset();
}

void NetworkedComponent::UserConnected(const std::string& userId) {
  if (auto* events = dynamic_cast<IUserStatusEvents*>(this)) events->OnUserConnected(userId);
}

void NetworkedComponent::UserDisconnected(const std::string& userId) {
  if (auto* events = dynamic_cast<IUserStatusEvents*>(this)) events->OnUserDisconnected(userId);
}

void NetworkedBehaviour::UserConnected(const std::string& userId) {
  if (auto* events = dynamic_cast<IUserStatusEvents*>(this)) events->OnUserConnected(userId);
}

void NetworkedBehaviour::UserDisconnected(const std::string& userId) {
  if (auto* events = dynamic_cast<IUserStatusEvents*>(this)) events->OnUserDisconnected(userId);
}

}  // namespace Mirvel::Multiuser
