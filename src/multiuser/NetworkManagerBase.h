// NetworkManagerBase: the peer packet layer's manager, one component of the
// main scene. It frames outgoing packets (sender id, recipient id, payload),
// pulls received packets each frame, keeps the table of users heard from
// with pings every 5 s and a time-out of more than 20 s (checked at each
// ping, so a silent user leaves 20 to 25 s after its last ping), picks the
// earlier peer to ask for state and hands every packet to the subscribed
// networked components and behaviours.
//
// A backend (a subclass) moves whole packets: IsSupported,
// GetPacketQueueSize, ReceiveInternal, SendToAllInternal, and optionally the
// capabilities IInitialize, IAuthenticate, IUninitialize and ITick.
//
// Received packets are outside input: a packet that is malformed (see
// PeerPacket), whose header names a sender other than the one the transport
// reports, or (a ping) whose fields do not read, is dropped and counted
// (DroppedPacketCount), with nothing else done for it; so is a packet from
// a new sender while kMaxUsers are in the table.
//
// Owner: the main scene; Global's networkManager points to it.
// Thread rules: main thread only; a backend that receives on other threads
// queues whole packets for GetPacketQueueSize and ReceiveInternal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "multiuser/NetSerializer.h"
#include "multiuser/PeerLayerTypes.h"

namespace Mirvel::Multiuser {

class NetworkedComponent;
class NetworkedBehaviour;

struct User {
  std::string userId;
  std::int64_t connectedAtUnixMillis = 0;  // the Unix epoch unless its first packet was a ping
  std::int64_t lastPingUnixMillis = 0;
};

class NetworkManagerBase : public Engine::Component {
 public:
  static constexpr double kPingIntervalSeconds = 5.0;
  static constexpr std::int64_t kUserTimeoutMillis = 20'000;
  // A group is a guide and its guests; more senders than this are not a tour
  // but a flood, and their packets are dropped until some time out.
  static constexpr std::size_t kMaxUsers = 64;

  NetworkManagerBase();
  ~NetworkManagerBase() override;

  // Backend slots.
  virtual bool IsSupported() const = 0;
  virtual int GetPacketQueueSize() = 0;
  virtual ReceivedData ReceiveInternal() = 0;
  virtual void SendToAllInternal(const Bytes& data, PacketReliability reliability) = 0;

  // `onComplete` may be empty. A start while one runs or is under way
  // completes with Failure and changes nothing.
  void StartService(ResultsCallback onComplete = {});
  // A backend without IUninitialize cannot be stopped: no completion.
  void StopService(ResultsCallback onComplete = {});
  // Frames and hands over `data` (a payload beginning with its type byte);
  // empty toUserId addresses every device. Nothing unless running.
  void Send(const Bytes& data, const std::string& toUserId, PacketReliability reliability);

  void Subscribe(NetworkedComponent* component);
  void Unsubscribe(NetworkedComponent* component);
  void Subscribe(const std::shared_ptr<NetworkedBehaviour>& behaviour);
  void Unsubscribe(const std::shared_ptr<NetworkedBehaviour>& behaviour);
  std::size_t SubscribedCount() const;

  const std::string& GetLocalUserId() const { return _userId; }
  std::vector<std::string> GetConnectedUsers() const;
  int GetConnectedUsersCount() const { return static_cast<int>(_connectedUsers.size()); }
  const std::map<std::string, User>& ConnectedUsers() const { return _connectedUsers; }
  bool IsInitialized() const { return _isInitialized; }
  bool IsRunning() const { return _isInitialized && _isAuthenticated; }
  const std::string& UserToRequestStateFrom() const { return _userToRequestStateFrom; }
  std::int64_t ConnectedAtUnixMillis() const { return _connectedAt; }
  std::size_t DroppedPacketCount() const { return dropped_; }
  std::size_t DeliveredPacketCount() const { return delivered_; }

  // A user entered the table; a user left it by time-out (with the seconds
  // since its last ping).
  Engine::Event<std::string> OnUserJoined;
  Engine::Event<std::string, double> OnUserTimedOut;

  // "MM/dd/yyyy HH:mm:ss" in UTC, and back (whole seconds; nothing for another text).
  static std::string ConnectTimeText(std::int64_t unixMillis);
  static bool ParseConnectTime(const std::string& text, std::int64_t& unixMillis);

 protected:
  // The own id on the wire; the backend's transport id by default of the
  // backend, else the world's name.
  virtual std::string DeviceUniqueIdentifier() const;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void StartServiceFromMessage();
  void StopServiceFromMessage();
  void ContinueStart(ResultsCallback onComplete, int generation);
  void FinishStart(ResultsCallback onComplete);
  void ReceiveLoop();
  void HandlePacket(ReceivedData received);
  void Deliver(const ReceivedData& data, std::uint8_t type);
  void PingAndTimeOut();
  void OnARStateChanged(int newState);
  void Drop(const std::string& why);
  template <class Fn>
  void ForEachSubscriber(Fn&& fn);
  std::int64_t Now() const;

  bool _isAuthenticated = false;
  bool _isInitialized = false;
  bool starting_ = false;
  int startGeneration_ = 0;
  ITick* tick_ = nullptr;
  std::vector<Engine::WeakPtr<NetworkedComponent>> components_;
  std::vector<std::weak_ptr<NetworkedBehaviour>> behaviours_;
  std::map<std::string, User> _connectedUsers;
  std::string _userId;
  std::int64_t _connectedAt = 0;
  NetSerializer serializer_{1024};
  std::string _userToRequestStateFrom;
  Engine::ScheduleHandle pingRoutine_;
  Engine::EventToken arStateToken_;
  std::size_t dropped_ = 0;
  std::size_t delivered_ = 0;
};

}  // namespace Mirvel::Multiuser
