// How every client hands an exchange's end to the main thread, so the rules
// of IHttpClient hold the same way for all of them: once only, dropped when
// the owner is gone, reported as Cancelled when the caller cancelled first.
// Used by the clients in this folder only.
// Thread rules: Deliver may be called from any thread; the completion runs
// when the main thread drains its queue.
#pragma once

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
};

// Posts the end of the exchange to `queue`. A second delivery for the same
// exchange does nothing.
void Deliver(Engine::MainThreadQueue& queue, std::shared_ptr<PendingExchange> exchange, HttpResponse response);

}  // namespace Mirvel::Platform::Net::internal
