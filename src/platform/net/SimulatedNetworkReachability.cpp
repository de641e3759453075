/*
 * Keeps the network's state and its last reachable kind in separate atomics, from which Current
 * derives its answer, and the answering hosts in a set under a mutex.
 */
#include "platform/net/SimulatedNetworkReachability.h"

#include <utility>

namespace Mirvel::Platform::Net {

const char* ToString(SimulatedNetworkState state) {
  switch (state) {
    case SimulatedNetworkState::Offline: return "offline";
    case SimulatedNetworkState::Online: return "online";
    case SimulatedNetworkState::Failing: return "failing";
  }
  return "unknown";
}

NetworkReachability SimulatedNetworkReachability::Current() const {
  if (State() == SimulatedNetworkState::Offline) return NetworkReachability::NotReachable;
  return kind_.load(std::memory_order_acquire);
}

void SimulatedNetworkReachability::Set(NetworkReachability value) {
  if (value == NetworkReachability::NotReachable) return SetState(SimulatedNetworkState::Offline);
  // Stored before the state, so a thread that sees this Online also sees the new kind.
  kind_.store(value, std::memory_order_release);
  SetState(SimulatedNetworkState::Online);
}

void SimulatedNetworkReachability::AddAnsweringHost(std::string host) {
  std::lock_guard lock(hostsMutex_);
  answeringHosts_.insert(std::move(host));
}

bool SimulatedNetworkReachability::IsAnsweringHost(std::string_view host) const {
  std::lock_guard lock(hostsMutex_);
  // The match is exact, letter case included, so hosts belong here in the lower-case form HostOf
  // returns.
  return answeringHosts_.find(host) != answeringHosts_.end();
}

}  // namespace Mirvel::Platform::Net
