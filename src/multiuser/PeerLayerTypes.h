// The small types of the peer packet layer: the reliability handed to the
// transport with each send (it does not travel in the packet), the outcome
// of the backend's start and stop steps, one received packet as components
// get it, and the capability interfaces a backend or a component may add.
// Thread rules: plain values and interfaces; main thread.
#pragma once

#include <functional>
#include <string>

#include "multiuser/NetSerializer.h"

namespace Mirvel::Multiuser {

enum class PacketReliability : int { UnreliableUnordered = 0, ReliableUnordered = 1, ReliableOrdered = 2 };

// The peer layer's own outcome (the tour data has a twin of it).
enum class Results : int { Success = 0, Failure = 1 };

struct ResultsData {
  Results results = Results::Failure;
  std::string message;
};

using ResultsCallback = std::function<void(const ResultsData&)>;

struct ReceivedData {
  bool success = false;
  std::string fromUserId;
  std::string toUserId;
  Bytes data;
};

// Backend capabilities; each completes exactly once through its callback.
class IInitialize {
 public:
  virtual ~IInitialize() = default;
  virtual void Initialize(ResultsCallback onComplete) = 0;
};
class IAuthenticate {
 public:
  virtual ~IAuthenticate() = default;
  virtual void Authenticate(ResultsCallback callback) = 0;
};
class IUninitialize {
 public:
  virtual ~IUninitialize() = default;
  virtual void Uninitialize(ResultsCallback onComplete) = 0;
};
class ITick {
 public:
  virtual ~ITick() = default;
  virtual void Tick() = 0;
};

// Component capabilities.
class INetUpdate {
 public:
  virtual ~INetUpdate() = default;
  // Every 0.1 s while the component is enabled and subscribed.
  virtual void OnNetworkUpdate() = 0;
};
class IState {
 public:
  virtual ~IState() = default;
  virtual void OnStateRequested(const std::string& userId) = 0;
  virtual void OnStateReceived(const ReceivedData& data) = 0;
};
class IUserStatusEvents {
 public:
  virtual ~IUserStatusEvents() = default;
  virtual void OnUserConnected(const std::string& userId) = 0;
  virtual void OnUserDisconnected(const std::string& userId) = 0;
};

}  // namespace Mirvel::Multiuser
