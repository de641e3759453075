#include "frame/CoreOperation.h"

#include <utility>

#include "engine/Log.h"
#include "engine/Scheduler.h"

namespace Mirvel::Core {

void Operation::OnComplete(std::function<void()> handler) {
  if (!handler) return;
  if (delivered_) {
    handler();
    return;
  }
  handlers_.push_back(std::move(handler));
}

bool Operation::Finish(ResultsData result) {
  if (isDone_) {
    Engine::Log::Warning("An operation was completed twice; the second result (" +
                         std::string(ToString(result.results)) + ") is ignored and the first stands.");
    return false;
  }
  resultsData = Settle(std::move(result));
  isDone_ = true;
  return true;
}

void Operation::Complete(ResultsData result) {
  if (Finish(std::move(result))) Deliver();
}

void Operation::CompleteNextFrame(ResultsData result, Engine::Scheduler& scheduler) {
  if (!Finish(std::move(result))) return;
  std::shared_ptr<Operation> self = weak_from_this().lock();
  if (!self) {
    // Not shared: nobody could keep it until the next frame, so deliver now.
    Deliver();
    return;
  }
  // The scheduler holds the record until then, so a caller that drops its
  // pointer after attaching a handler still gets the call.
  (void)scheduler.NextFrame([self] { self->Deliver(); });
}

void Operation::Deliver() {
  if (delivered_) return;
  delivered_ = true;
  // Moved out first: a handler may drop the last reference to this record.
  auto handlers = std::move(handlers_);
  handlers_.clear();
  for (auto& h : handlers) h();
}

Engine::Wait::Until UntilDone(std::shared_ptr<const Operation> operation) {
  return Engine::Wait::Until{[operation = std::move(operation)] { return !operation || operation->IsDone(); }};
}

}  // namespace Mirvel::Core
