/*
 * Moves results and progress from a transfer to the main thread by posting closures to its queue.
 * Deliver posts the end of an exchange, and PostProgress stores the newest fraction and posts a
 * call only if none is waiting. Both closures share the PendingExchange, whose finished state
 * makes late progress calls and second deliveries return early.
 */
#include "platform/net/HttpDelivery.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/Log.h"
#include "engine/WorkerPool.h"

namespace Mirvel::Platform::Net::internal {

namespace {

// An exchange without an owner flag never counts as gone; only a flag that was given and has
// turned false does.
bool OwnerGone(const PendingExchange& exchange) {
  return exchange.owner && !exchange.owner->alive.load(std::memory_order_acquire);
}

// Main thread only. Keeps the values handed out strictly increasing.
void ReportProgress(PendingExchange& exchange, double fraction) {
  if (!exchange.onProgress || fraction <= exchange.reportedProgress) return;
  exchange.reportedProgress = fraction;
  try {
    exchange.onProgress(fraction);
  } catch (const std::exception& e) {
    Engine::Log::Error(std::string("An HTTP progress callback failed: ") + e.what());
  } catch (...) {
    Engine::Log::Error("An HTTP progress callback failed with an unknown error");
  }
}

}  // namespace

void Deliver(Engine::MainThreadQueue& queue, std::shared_ptr<PendingExchange> exchange, HttpResponse response) {
  // Shared so the queued call stays copyable for the queue's std::function.
  auto answer = std::make_shared<HttpResponse>(std::move(response));
  queue.Post([exchange = std::move(exchange), answer] {
    // Claiming the end comes first, so even a dropped completion counts as finished and the handle
    // stops being pending.
    if (!exchange->state->TryFinish()) return;
    HttpCompletion done = std::move(exchange->done);
    // Moved out like the completion: either call may destroy what holds the exchange.
    std::function<void(double)> progress = std::move(exchange->onProgress);
    exchange->onProgress = nullptr;
    if (OwnerGone(*exchange)) return;
    // A cancel can arrive after the transfer ended but before this call runs; it then replaces
    // even a successful answer.
    if (exchange->state->IsCancelled() && answer->errorKind != HttpErrorKind::Cancelled)
      *answer = HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled by the requester");
    if (answer->Succeeded() && progress && exchange->reportedProgress < 1.0) {
      try {
        progress(1.0);
      } catch (...) {
        Engine::Log::Error("An HTTP progress callback failed");
      }
    }
    try {
      done(std::move(*answer));
    } catch (const std::exception& e) {
      Engine::Log::Error(std::string("An HTTP completion failed: ") + e.what());
    } catch (...) {
      Engine::Log::Error("An HTTP completion failed with an unknown error");
    }
  });
}

void PostProgress(Engine::MainThreadQueue& queue, const std::shared_ptr<PendingExchange>& exchange, double fraction) {
  if (!exchange->wantsProgress || !std::isfinite(fraction)) return;
  // The cap of 0.999 keeps 1.0 larger than every value reported earlier, so Deliver can still
  // report it on success.
  exchange->latestProgress.store(std::clamp(fraction, 0.0, 0.999), std::memory_order_release);
  // If 0.2 is queued and 0.5 arrives before the queue drains, the single call reports 0.5; a later
  // 0.4 is dropped by ReportProgress.
  if (exchange->progressQueued.exchange(true, std::memory_order_acq_rel)) return;
  queue.Post([exchange] {
    // Cleared before the value is read, so a fraction stored after the read posts a new call
    // instead of being lost.
    exchange->progressQueued.store(false, std::memory_order_release);
    if (exchange->state->IsFinished() || exchange->state->IsCancelled() || OwnerGone(*exchange)) return;
    ReportProgress(*exchange, exchange->latestProgress.load(std::memory_order_acquire));
  });
}

}  // namespace Mirvel::Platform::Net::internal
