#include "platform/net/HttpDelivery.h"

#include <exception>

#include "engine/Log.h"
#include "engine/WorkerPool.h"

namespace Mirvel::Platform::Net::internal {

void Deliver(Engine::MainThreadQueue& queue, std::shared_ptr<PendingExchange> exchange, HttpResponse response) {
  // Shared so the queued call stays copyable for the queue's std::function.
  auto answer = std::make_shared<HttpResponse>(std::move(response));
  queue.Post([exchange = std::move(exchange), answer] {
    if (!exchange->state->TryFinish()) return;
    HttpCompletion done = std::move(exchange->done);
    if (exchange->owner && !exchange->owner->alive.load(std::memory_order_acquire)) return;
    if (exchange->state->IsCancelled() && answer->errorKind != HttpErrorKind::Cancelled)
      *answer = HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled by the requester");
    try {
      done(std::move(*answer));
    } catch (const std::exception& e) {
      Engine::Log::Error(std::string("An HTTP completion failed: ") + e.what());
    } catch (...) {
      Engine::Log::Error("An HTTP completion failed with an unknown error");
    }
  });
}

}  // namespace Mirvel::Platform::Net::internal
