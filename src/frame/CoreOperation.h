// Operation: the record a caller keeps for one asynchronous operation of the
// core layer: its result, whether it is done, and its completion handlers.
// The SDK's operation records and the text-command tasks derive from it.
//
// Completion is delivered exactly once; a handler attached after delivery
// runs at once, so callers may attach theirs after the starting call returns.
//
// Owned through std::shared_ptr by whoever holds it (caller, SDK lists,
// routines). Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Routine.h"
#include "frame/CoreResults.h"

namespace Mirvel::Engine {
class Scheduler;
}

namespace Mirvel::Core {

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  virtual ~Operation() = default;

  // The outcome; meaningful once IsDone() is true.
  ResultsData resultsData;

  bool IsDone() const { return isDone_; }
  // True once the handlers have been called.
  bool CompletionDelivered() const { return delivered_; }

  // Attaches a handler, called once with the completion. Handlers run in the
  // order they were attached; after delivery a new handler runs at once.
  void OnComplete(std::function<void()> handler);

  // Sets the result and IsDone, then calls the handlers. A second completion
  // is ignored (with a warning): the first result stands.
  void Complete(ResultsData result);
  // Sets the result and IsDone now and calls the handlers in the next frame of
  // `scheduler`, so handlers attached right after the call still run then.
  void CompleteNextFrame(ResultsData result, Engine::Scheduler& scheduler);

 protected:
  // Lets a record adjust the result a completion brings (an aborted asset load
  // keeps its aborted result).
  virtual ResultsData Settle(ResultsData proposed) { return proposed; }

 private:
  bool Finish(ResultsData result);
  void Deliver();

  bool isDone_ = false;
  bool delivered_ = false;
  std::vector<std::function<void()>> handlers_;
};

// A wait for a routine: over in the first frame after the operation is done.
// The wait holds the operation alive.
Engine::Wait::Until UntilDone(std::shared_ptr<const Operation> operation);

}  // namespace Mirvel::Core
