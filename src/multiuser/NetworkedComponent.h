// NetworkedComponent: base of the scene components that exchange multi-user
// messages. `identifier` names the same content item on every device. While
// enabled and the network manager's backend is supported, the component is
// subscribed (every received packet reaches OnDataReceived, the serializer
// reset first) and, when it implements INetUpdate, OnNetworkUpdate runs
// every 0.1 s. NetworkedBehaviour is the twin for plain objects (held by
// shared_ptr; the manager keeps a weak reference).
//
// Writing a message: serializer.Add the type byte and the fields, then
// Send(serializer.GetBuffer(), reliability). Reading: GetByte(data) first,
// return unless it is the own type, read the fields, and drop the message
// when serializer.Failed() (a lying or cut packet).
// Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "multiuser/NetSerializer.h"
#include "multiuser/PeerLayerTypes.h"

namespace Mirvel::Multiuser {

class NetworkManagerBase;

class NetworkedComponent : public Engine::Component {
 public:
  static constexpr double UpdateInterval = 0.1;

  NetworkedComponent() = default;
  NetworkedComponent(const NetworkedComponent& other);

  std::string identifier;
  NetSerializer serializer{1024};
  // Set by the scene builder; when unset, the loaded scenes are searched.
  Engine::WeakPtr<NetworkManagerBase> networkManager;

  virtual void OnDataReceived(const ReceivedData& data) = 0;

  void Send(const Bytes& data, PacketReliability reliability);
  void SendToUser(const Bytes& data, const std::string& userId, PacketReliability reliability);
  void UserConnected(const std::string& userId);
  void UserDisconnected(const std::string& userId);

  NetworkManagerBase* NetworkManager();
  bool IsSubscribed() const { return subscribed_; }

 protected:
  // A subclass that overrides these calls them first.
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::ScheduleHandle updateRoutine_;
  bool subscribed_ = false;
};

class NetworkedBehaviour {
 public:
  virtual ~NetworkedBehaviour() = default;
  NetSerializer serializer{1024};
  virtual void OnDataReceived(const ReceivedData& data) = 0;
  void UserConnected(const std::string& userId);
  void UserDisconnected(const std::string& userId);
};

}  // namespace Mirvel::Multiuser
