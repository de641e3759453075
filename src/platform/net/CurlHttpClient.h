// CurlHttpClient: our default IHttpClient. Each exchange runs as a libcurl
// easy handle on one of the client's own worker threads (a stalled server
// never holds the world's workers); its end is posted to the world's
// main-thread queue. Owner: NetServices (one per world); lifetime no longer
// than the queue it posts to. Destruction cancels every exchange and waits
// for the transfers to stop (milliseconds, not time-outs).
// Thread rules: Send on the main thread; transfers run on the client's workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/IHttpClient.h"

namespace Mirvel::Engine {
class MainThreadQueue;
class WorkerPool;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::Net {

namespace internal {
struct PendingExchange;
}

// Guarantees: http and https only (redirects too); loopback never goes
// through a proxy; every exchange is bounded by its request's time-out and
// body limit; Cancel wakes a waiting transfer at once. A form's file is
// streamed from disk; a download to a file is written beside it and renamed
// only on success, and its temporary file is gone before the completion runs. libcurl is initialised
// once per process, on first construction.
class CurlHttpClient : public IHttpClient {
 public:
  static constexpr int kDefaultConcurrentTransfers = 4;

  explicit CurlHttpClient(Engine::MainThreadQueue& mainQueue, int concurrentTransfers = kDefaultConcurrentTransfers);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  HttpRequestHandle Send(HttpRequest request, HttpCompletion done) override;

  // Exchanges whose completion has not run yet (queued, running or posted).
  std::size_t PendingCount() const;

 private:
  void Transfer(const HttpRequest& request, const std::shared_ptr<internal::PendingExchange>& exchange);
  // Runs the exchange; every file and handle it used is released on return.
  HttpResponse Perform(const HttpRequest& request, const std::shared_ptr<internal::PendingExchange>& exchange);
  void Finish(const std::shared_ptr<internal::PendingExchange>& exchange, HttpResponse response);

  Engine::MainThreadQueue& mainQueue_;
  std::atomic<bool> shuttingDown_{false};
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<internal::PendingExchange>> live_;
  std::unique_ptr<Engine::WorkerPool> workers_;
};

}  // namespace Mirvel::Platform::Net
