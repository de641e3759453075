// FakeHttpClient: the scriptable IHttpClient for tests of code that makes
// requests. It records every request and answers only when told to (Answer,
// AnswerAll) or through a responder, so tests decide what the network does
// and when, on virtual time. Answers and cancellations reach the completion
// in a later frame through the world's main-thread queue, exactly as with
// the real client (the same delivery code), progress too. A successful
// answer to a download request writes its body to the request's
// downloadPath the way the real client does (beside it, then renamed).
//
// Owner: the test (installed with NetServices::SetHttp). Lifetime: no longer
// than the queue it posts to; exchanges still waiting when it is destroyed
// are never answered. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/IHttpClient.h"

namespace Mirvel::Engine {
class MainThreadQueue;
}

namespace Mirvel::Platform::Net {

namespace internal {
struct PendingExchange;
}

class FakeHttpClient : public IHttpClient {
 public:
  using Responder = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

  explicit FakeHttpClient(Engine::MainThreadQueue& mainQueue);
  ~FakeHttpClient() override;

  HttpRequestHandle Send(HttpRequest request, HttpCompletion done) override;

  // Every request sent so far, in order.
  std::size_t SentCount() const { return sent_.size(); }
  const HttpRequest& Request(std::size_t index) const { return sent_.at(index).request; }
  bool WasCancelled(std::size_t index) const;
  // Requests neither answered nor cancelled.
  std::size_t WaitingCount() const;

  // Answers the request if it still waits; returns whether it did. For a
  // download request a successful answer's body goes to its file (the
  // completion then sees an empty body, or TransferFailed if it cannot be written).
  bool Answer(std::size_t index, HttpResponse response);
  // Reports progress of a waiting request to its onProgress, as the real
  // client does (values below 1; the final 1 comes with a successful answer).
  bool ReportProgress(std::size_t index, double fraction);
  // Answers every waiting request with the same response.
  void AnswerAll(const HttpResponse& response);
  // Answers each later request as it is sent with what the responder returns;
  // none leaves that request waiting. An empty responder switches this off.
  void SetResponder(Responder responder) { responder_ = std::move(responder); }

 private:
  struct Entry {
    HttpRequest request;
    std::shared_ptr<internal::PendingExchange> exchange;
    bool answered = false;
  };
  Engine::MainThreadQueue& mainQueue_;
  std::vector<Entry> sent_;
  Responder responder_;
};

}  // namespace Mirvel::Platform::Net
