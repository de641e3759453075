// HttpRequestHandle: the caller's hold on one exchange in flight, for
// cancelling it. Returned by IHttpClient::Send; cheap to copy (copies name
// the same exchange). It never keeps the requester or the client alive.
//
// Cancel() stops the exchange as soon as the transfer notices (at once for a
// waiting or stalled one); the completion then runs with Cancelled, once, on
// the main thread, unless it has already run. Cancelling an empty, finished
// or cancelled handle does nothing.
// Thread rules: Cancel and IsPending are safe from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Mirvel::Platform::Net {

namespace internal {

// What the handle, the running transfer and the main-thread reply share.
class HttpRequestState {
 public:
  void Cancel();
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // True once the completion ran or was dropped.
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  // Returns true for the one caller that finishes the exchange.
  bool TryFinish() { return !finished_.exchange(true, std::memory_order_acq_rel); }

  // While a transfer runs it leaves a way to wake it; Cancel calls it under
  // the same lock, so the hook never runs after it has been cleared.
  void SetWakeHook(std::function<void()> hook);
  void ClearWakeHook();

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::function<void()> wake_;
};

}  // namespace internal

class [[nodiscard]] HttpRequestHandle {
 public:
  HttpRequestHandle() = default;
  explicit HttpRequestHandle(std::shared_ptr<internal::HttpRequestState> state) : state_(std::move(state)) {}

  void Cancel();
  // The completion has not run yet (and was not dropped).
  bool IsPending() const { return state_ && !state_->IsFinished(); }
  bool IsSet() const { return state_ != nullptr; }
  // Cancels, then lets go of the exchange.
  void Reset() {
    Cancel();
    state_.reset();
  }

 private:
  std::shared_ptr<internal::HttpRequestState> state_;
};

}  // namespace Mirvel::Platform::Net
