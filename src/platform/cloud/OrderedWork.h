// OrderedWork: how a cloud backend runs its operations: the work on the
// world's workers (failing at once with "Network is not reachable" while
// the reachability check says no), the completions on the main thread in
// the order the operations were asked for, as over one connection, and
// none once the owner is gone.
// Thread rules: Post on the main thread; the check runs on a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "platform/cloud/CloudTypes.h"

namespace Mirvel::Platform::Cloud {

namespace internal {
template <class R>
struct Failed {
  static R Of(CloudError err) { return err; }
};
template <class A, class B>
struct Failed<std::pair<A, B>> {
  static std::pair<A, B> Of(CloudError err) { return {err, B{}}; }
};
template <class A, class B, class C>
struct Failed<std::tuple<A, B, C>> {
  static std::tuple<A, B, C> Of(CloudError err) { return {err, B{}, C{}}; }
};
}  // namespace internal

class OrderedWork {
 public:
  explicit OrderedWork(Engine::World& world) : world_(world) {}
  void SetReachable(std::function<bool()> reachable) { reachable_ = std::move(reachable); }

  // `work` returns CloudError, or a pair or triple whose first member is one.
  template <class Work, class Reply>
  void Post(Work work, Reply reply) {
    const std::uint64_t number = next_++;
    world_.PostWork(
        [reachable = reachable_, work = std::move(work)]() mutable {
          using Result = decltype(work());
          if (reachable && !reachable())
            return internal::Failed<Result>::Of(CloudError::Make(CloudErrorCode::Network, "Network is not reachable"));
          return work();
        },
        [this, number, reply = std::move(reply)](auto result) mutable {
          early_[number] = [reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); };
          while (!early_.empty() && early_.begin()->first == delivered_) {
            std::function<void()> deliver = std::move(early_.begin()->second);
            early_.erase(early_.begin());
            ++delivered_;
            deliver();
          }
        },
        anchor_.Flag());
  }

 private:
  Engine::World& world_;
  std::function<bool()> reachable_;
  std::uint64_t next_ = 0;
  std::uint64_t delivered_ = 0;
  std::map<std::uint64_t, std::function<void()>> early_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Platform::Cloud
