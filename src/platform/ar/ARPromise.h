// ARPromise: an AR cloud extensions request (terrain anchor, hosting,
// resolving) as the app polls it frame by frame: pending until the
// extension finishes it (done, with a result) or the app cancels it.
// Neither finish nor cancel happens twice; a cancelled promise ignores a
// later result. Shared by the manager that finishes it and the caller.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <utility>

namespace Mirvel::Platform::AR {

enum class PromiseState { Pending, Cancelled, Done };

template <class R>
class ARPromise {
 public:
  PromiseState State() const { return state_; }
  // Meaningful once done; the default result before.
  const R& Result() const { return result_; }
  void Cancel() {
    if (state_ == PromiseState::Pending) state_ = PromiseState::Cancelled;
  }
  // The extension's side; false when it was no longer pending.
  bool Finish(R result) {
    if (state_ != PromiseState::Pending) return false;
    result_ = std::move(result);
    state_ = PromiseState::Done;
    return true;
  }

 private:
  PromiseState state_ = PromiseState::Pending;
  R result_{};
};

}  // namespace Mirvel::Platform::AR
