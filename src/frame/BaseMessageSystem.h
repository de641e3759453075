// BaseMessageSystem: the text-command dispatcher, a single-instance component
// (one per world, BaseMessageSystem::Instance(); DirectMessageSystem is its
// form in the main scene). It keeps the registered handlers in registration
// order and runs each command on the handlers that take it.
//
// Every Run completes exactly once, on the main thread, possibly before Run
// returns; nothing waits for ever.
//
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/CoreMessageBase.h"
#include "frame/CoreResults.h"
#include "frame/Singleton.h"

namespace Mirvel::Core {

// Dispatch: the text is parsed; "deinitializeAR" first stops every command in
// progress (each completes with Failure) and calls OnDeinitialize on the
// handlers that have that role, last registered first. Then the handlers are
// walked from the last registered to the first; a handler takes the command
// when its IOverrideMessageValidation says so, else when its definition's
// name equals the command name without regard to case (ASCII). Every taker
// runs the command on its own copy of the message.
//
// Completion: Success when every taker succeeded, else Failure, with the
// ReturnValue of the first taker (in dispatch order) that decided the
// outcome. Failure with a message also for: a text that does not parse, a
// command no handler takes (deinitializeAR included, unless a handler takes
// it), an inactive dispatcher, and commands stopped by deinitializeAR or by
// disabling or destroying the dispatcher.
class BaseMessageSystem : public Core::Helpers::Singleton<BaseMessageSystem> {
 public:
  using CompletionCallback = std::function<void(ResultsData)>;
  using TextCallback = std::function<void(const std::string&)>;

  static constexpr const char* kDeinitializeAR = "deinitializeAR";

  // Raised once for every command run here, after its completion: the text
  // as given and how it ended.
  Engine::Event<const std::string&, const ResultsData&> OnCommandCompleted;

  // Parses and dispatches. `id` names the call for the caller only.
  // `callback` is the channel for intermediate text (IMessageCallback handlers).
  void Run(const std::string& message, const std::string& id, CompletionCallback onComplete = {},
           TextCallback callback = {});

  // Adds a handler once / removes it.
  void RegisterMessageDefinition(CoreMessageBase* handler);
  void UnregisterMessageDefinition(CoreMessageBase* handler);
  // The live registered handlers, in registration order.
  std::vector<CoreMessageBase*> RegisteredHandlers() const;
  // Handler invocations still running.
  std::size_t PendingCount() const { return invocations_.size(); }

  // Makes sure the child node "Messages" holds one component of each built-in
  // handler type (the log and requestPermission handlers). Setup-time work for
  // scene builders; a type already present is not added again.
  void AutoAddMessageDefinitions();

 protected:
  void OnDisable() override;

 private:
  struct Command;
  struct Invocation;

  Engine::Routine Invoke(std::shared_ptr<Invocation> invocation);
  void Settle(const std::shared_ptr<Invocation>& invocation, bool succeeded, std::string reason);
  void StopInvocations(const std::string& why);
  std::vector<CoreMessageBase*> TakersOf(const CoreMessage& message);

  std::vector<Engine::WeakPtr<CoreMessageBase>> handlers_;
  std::vector<std::shared_ptr<Invocation>> invocations_;
};

}  // namespace Mirvel::Core
