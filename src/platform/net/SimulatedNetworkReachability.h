// SimulatedNetworkReachability: the simulated device's network, our default
// INetworkReachability, and what the simulated internet answers. It starts
// offline: a world never reaches out to the internet unless the host
// (mirvel) or a test switches the network on, which also keeps every test off
// public addresses by default.
//
// Three states, as a phone sees them: Offline (no network at all), Online
// (reachable: the hosts added with AddAnsweringHost answer every request
// themselves, for the always-reachable hosts the app pings; any other host
// is not found, unless the real network is let in, when requests go out),
// Failing (reachable, yet nothing beyond the device answers: each request
// runs into its time-out). Loopback addresses are on the device itself and
// work in every state. Keeping the real network out by default makes a
// simulated run the same on every machine.
//
// Owner: NetServices (one per world). Thread rules: every member is safe from
// any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/net/INetworkReachability.h"

namespace Mirvel::Platform::Net {

enum class SimulatedNetworkState : int { Offline = 0, Online = 1, Failing = 2 };

const char* ToString(SimulatedNetworkState state);

class SimulatedNetworkReachability : public INetworkReachability {
 public:
  NetworkReachability Current() const override;
  // NotReachable is Offline; a reachable kind is Online by that kind.
  void Set(NetworkReachability value);
  // Failing and Online report the last reachable kind (local network by default).
  void SetState(SimulatedNetworkState state) { state_.store(state, std::memory_order_release); }
  SimulatedNetworkState State() const { return state_.load(std::memory_order_acquire); }

  // A host (as in an address: "1.1.1.1", "www.example.org") that answers
  // every request with 200 and no body while the network is Online.
  void AddAnsweringHost(std::string host);
  bool IsAnsweringHost(std::string_view host) const;

  // Online, other hosts are asked on the real network (off: not found).
  void SetRealNetworkReachable(bool reachable) { realNetwork_.store(reachable, std::memory_order_release); }
  bool IsRealNetworkReachable() const { return realNetwork_.load(std::memory_order_acquire); }

 private:
  std::atomic<SimulatedNetworkState> state_{SimulatedNetworkState::Offline};
  std::atomic<NetworkReachability> kind_{NetworkReachability::ReachableViaLocalAreaNetwork};
  std::atomic<bool> realNetwork_{false};
  mutable std::mutex hostsMutex_;
  std::set<std::string, std::less<>> answeringHosts_;
};

}  // namespace Mirvel::Platform::Net
