// SimulatedNetworkReachability: the simulated device's network, our default
// INetworkReachability. It starts NotReachable: a world never reaches out to
// the internet unless the host (mirvel) or a test switches the network on,
// which also keeps every test off public addresses by default.
//
// Owner: NetServices (one per world). Thread rules: Set and Current are safe
// from any thread.
#pragma once

#include <atomic>

#include "platform/net/INetworkReachability.h"

namespace Mirvel::Platform::Net {

class SimulatedNetworkReachability : public INetworkReachability {
 public:
  NetworkReachability Current() const override { return value_.load(std::memory_order_acquire); }
  void Set(NetworkReachability value) { value_.store(value, std::memory_order_release); }

 private:
  std::atomic<NetworkReachability> value_{NetworkReachability::NotReachable};
};

}  // namespace Mirvel::Platform::Net
