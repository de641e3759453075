// How every client hands an exchange's end and its progress to the main
// thread, so the rules of IHttpClient hold the same way for all of them: once
// only, dropped when the owner is gone, reported as Cancelled when the caller
// cancelled first; progress monotonic, never after the end, ending at 1 on
// success. Used by the clients in this folder only.
// Thread rules: Deliver and PostProgress may be called from any thread; the
// calls run when the main thread drains its queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "engine/WeakPtr.h"
#include "platform/net/HttpCompletion.h"
#include "platform/net/HttpRequestHandle.h"
#include "platform/net/HttpResponse.h"

namespace Mirvel::Engine {
class MainThreadQueue;
}

namespace Mirvel::Platform::Net::internal {

struct PendingExchange {
  std::shared_ptr<HttpRequestState> state = std::make_shared<HttpRequestState>();
  std::shared_ptr<Engine::WeakFlag> owner;
  HttpCompletion done;
  // Set before the transfer starts and never changed, so any thread may read it.
  bool wantsProgress = false;
  // Main thread only.
  std::function<void(double)> onProgress;
  // Written by the transfer, read by the main thread.
  std::atomic<double> latestProgress{0.0};
  // At most one progress call queued at a time: later values overwrite it.
  std::atomic<bool> progressQueued{false};
  // Main thread only: the last value handed to onProgress (-1: none yet).
  double reportedProgress = -1.0;
};

// Posts the end of the exchange to `queue`. A second delivery for the same
// exchange does nothing.
void Deliver(Engine::MainThreadQueue& queue, std::shared_ptr<PendingExchange> exchange, HttpResponse response);

// Records `fraction` (clamped below 1: only success reports 1) and, unless a
// progress call is already queued, posts one.
void PostProgress(Engine::MainThreadQueue& queue, const std::shared_ptr<PendingExchange>& exchange, double fraction);

}  // namespace Mirvel::Platform::Net::internal
