// FakeNetworkReachability: the scriptable INetworkReachability for tests. It
// answers a queue of scripted values first (one per question), then the value
// set last, and counts the questions, so a test can tell whether and how
// often the platform was asked.
//
// Owner: the test (installed with NetServices::SetReachability).
// Thread rules: all members are guarded; safe from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <mutex>

#include "platform/net/INetworkReachability.h"

namespace Mirvel::Platform::Net {

class FakeNetworkReachability : public INetworkReachability {
 public:
  explicit FakeNetworkReachability(NetworkReachability value = NetworkReachability::ReachableViaLocalAreaNetwork)
      : value_(value) {}

  NetworkReachability Current() const override;
  void Set(NetworkReachability value);
  // The next answers, in order, before the value set last.
  void Script(std::initializer_list<NetworkReachability> answers);
  std::size_t QueryCount() const;

 private:
  mutable std::mutex mutex_;
  NetworkReachability value_;
  mutable std::deque<NetworkReachability> script_;
  mutable std::size_t queries_ = 0;
};

}  // namespace Mirvel::Platform::Net
