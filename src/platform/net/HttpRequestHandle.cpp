/*
 * Cancels an exchange by setting a flag once and calling the transfer's wake hook.
 */
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Platform::Net {

namespace internal {

void HttpRequestState::Cancel() {
  std::lock_guard lock(mutex_);
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  // Runs with mutex_ held, so the hook must not call Cancel, SetWakeHook or ClearWakeHook.
  if (wake_) wake_();
}

void HttpRequestState::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(hook);
}

void HttpRequestState::ClearWakeHook() {
  std::lock_guard lock(mutex_);
  wake_ = nullptr;
}

}  // namespace internal

void HttpRequestHandle::Cancel() {
  if (state_ && !state_->IsFinished()) state_->Cancel();
}

}  // namespace Mirvel::Platform::Net
