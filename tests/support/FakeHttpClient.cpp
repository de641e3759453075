/*
 * Keeps each sent request beside its pending exchange and turns a test's calls into posts on the
 * main-thread queue. Send stores the entry and may answer it at once through the responder;
 * Answer, AnswerAll and ReportProgress address entries by their position in sent order. An entry
 * takes one answer, and none once it is cancelled.
 */
#include "support/FakeHttpClient.h"

#include "engine/WorkerPool.h"
#include "platform/net/DownloadFile.h"
#include "platform/net/HttpDelivery.h"

namespace Mirvel::Platform::Net {

FakeHttpClient::FakeHttpClient(Engine::MainThreadQueue& mainQueue) : mainQueue_(mainQueue) {}

FakeHttpClient::~FakeHttpClient() {
  // A handle cancelled after this point must not post to a queue that may be gone.
  for (Entry& e : sent_) e.exchange->state->ClearWakeHook();
}

HttpRequestHandle FakeHttpClient::Send(HttpRequest request, HttpCompletion done) {
  auto exchange = std::make_shared<internal::PendingExchange>();
  exchange->owner = request.owner;
  exchange->done = std::move(done);
  exchange->onProgress = request.onProgress;
  exchange->wantsProgress = static_cast<bool>(exchange->onProgress);
  std::weak_ptr<internal::PendingExchange> weak = exchange;
  Engine::MainThreadQueue* queue = &mainQueue_;
  // The hook runs on cancellation and holds the exchange weakly, because the exchange holds the
  // state that keeps the hook, and a strong pointer would form a cycle.
  exchange->state->SetWakeHook([weak, queue] {
    if (auto e = weak.lock()) internal::Deliver(*queue, e, HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled"));
  });
  HttpRequestHandle handle(exchange->state);
  // The entry is stored before the responder is asked, since Answer finds it by index.
  sent_.push_back(Entry{std::move(request), exchange, false});
  if (responder_)
    if (std::optional<HttpResponse> answer = responder_(sent_.back().request)) Answer(sent_.size() - 1, *answer);
  return handle;
}

bool FakeHttpClient::WasCancelled(std::size_t index) const { return sent_.at(index).exchange->state->IsCancelled(); }

std::size_t FakeHttpClient::WaitingCount() const {
  std::size_t n = 0;
  for (const Entry& e : sent_)
    if (!e.answered && !e.exchange->state->IsCancelled()) ++n;
  return n;
}

bool FakeHttpClient::Answer(std::size_t index, HttpResponse response) {
  Entry& e = sent_.at(index);
  if (e.answered || e.exchange->state->IsCancelled()) return false;
  e.answered = true;
  // The file is written before delivery, so the completion finds it in place; a failed write turns
  // the success into TransferFailed.
  if (!e.request.downloadPath.empty() && response.Succeeded()) {
    std::string error;
    if (internal::WriteFileAtomically(e.request.downloadPath, response.body, error))
      response.body.clear();
    else
      response = HttpResponse::Failure(HttpErrorKind::TransferFailed, std::move(error));
  }
  internal::Deliver(mainQueue_, e.exchange, std::move(response));
  return true;
}

bool FakeHttpClient::ReportProgress(std::size_t index, double fraction) {
  Entry& e = sent_.at(index);
  if (e.answered || e.exchange->state->IsCancelled()) return false;
  internal::PostProgress(mainQueue_, e.exchange, fraction);
  return true;
}

void FakeHttpClient::AnswerAll(const HttpResponse& response) {
  for (std::size_t i = 0; i < sent_.size(); ++i) Answer(i, response);
}

}  // namespace Mirvel::Platform::Net
