// INetworkReachability: the platform's answer to "is there a network, and of
// which kind". It says nothing about the internet beyond it: callers that
// must know check with a request (the internet check does).
//
// SimulatedNetworkReachability is our default (the simulated device's
// network, set by the host and tests), FakeNetworkReachability (tests/support) the scriptable
// test fake; NetServices gives each world its reachability.
// Thread rules: Current() may be called from any thread.
#pragma once

namespace Mirvel::Platform::Net {

enum class NetworkReachability : int {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

class INetworkReachability {
 public:
  virtual ~INetworkReachability() = default;
  virtual NetworkReachability Current() const = 0;
};

const char* ToString(NetworkReachability value);

}  // namespace Mirvel::Platform::Net
