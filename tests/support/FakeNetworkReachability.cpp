/*
 * Under one lock, takes each answer from the front of the script while it lasts and otherwise
 * repeats the stored value.
 */
#include "support/FakeNetworkReachability.h"

namespace Mirvel::Platform::Net {

NetworkReachability FakeNetworkReachability::Current() const {
  std::lock_guard lock(mutex_);
  ++queries_;
  if (!script_.empty()) {
    const NetworkReachability next = script_.front();
    script_.pop_front();
    return next;
  }
  return value_;
}

void FakeNetworkReachability::Set(NetworkReachability value) {
  std::lock_guard lock(mutex_);
  value_ = value;
}

// Appends, so a second call queues behind answers not yet taken; Set leaves the queue alone.
void FakeNetworkReachability::Script(std::initializer_list<NetworkReachability> answers) {
  std::lock_guard lock(mutex_);
  script_.insert(script_.end(), answers.begin(), answers.end());
}

std::size_t FakeNetworkReachability::QueryCount() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

}  // namespace Mirvel::Platform::Net
