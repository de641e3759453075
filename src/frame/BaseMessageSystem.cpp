/*
 * Turns a text command into handler coroutines and reports one combined result. Run parses the
 * text, asks TakersOf which registered handlers accept it and starts one Invoke coroutine per
 * taker. Each Invoke runs the handler's routine, waits for it and ends in Settle, which records
 * the outcome and completes the command when the last taker is done. invocations_ holds what has
 * not settled yet, so that disabling the system or a deinitialize command can end it early as
 * failed. Callbacks and handlers may destroy the system, hence the weak handles.
 */
#include "frame/BaseMessageSystem.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <typeinfo>
#include <utility>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/World.h"
#include "frame/DebugLogMessage.h"
#include "frame/MessageRoles.h"
#include "frame/RequestPermission.h"
#include "frame/SdkRoles.h"

namespace Mirvel::Core {

namespace {

// Command names are program identifiers, so case is folded the same way on
// every device (ASCII), never by the user's locale.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  // The size check must come first: std::equal reads b for the full length of a.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           // The unsigned char parameters matter, because tolower is undefined for negative char
           // values.
           return std::tolower(x) == std::tolower(y);
         });
}

// Runs a handler's command routine and records that it reached its end; a
// routine stopped early or ended by an error leaves `ended` false.
Engine::Routine RunToEnd(Engine::Routine body, std::shared_ptr<bool> ended) {
  co_await std::move(body);
  *ended = true;
}

// Pairs a component type with the function that adds it, so presence can be tested before anything
// is created.
struct HandlerType {
  const std::type_info* type;
  void (*add)(Engine::Node&);
};

const HandlerType kBuiltInHandlers[] = {
    {&typeid(DebugLogMessage), [](Engine::Node& n) { n.AddComponent<DebugLogMessage>(); }},
    {&typeid(RequestPermission), [](Engine::Node& n) { n.AddComponent<RequestPermission>(); }},
};

}  // namespace

// Shared by all invocations of one Run call. remaining counts the takers that have not settled,
// and each taker writes only the outcome slot at its own index.
struct BaseMessageSystem::Command {
  std::string name;
  CompletionCallback onComplete;
  std::size_t remaining = 0;
  // Per taker in dispatch order: succeeded, message.
  std::vector<std::optional<std::pair<bool, std::string>>> outcomes;
};

// One taker's share of a command. Shared ownership keeps it alive while its coroutine, the wait
// condition or invocations_ still refers to it.
struct BaseMessageSystem::Invocation {
  Engine::WeakPtr<CoreMessageBase> handler;
  std::shared_ptr<CoreMessage> message;
  std::shared_ptr<Command> command;
  std::size_t index = 0;
  TextCallback callback;
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);
  Engine::ScheduleHandle handlerRoutine;
  bool settled = false;
};

void BaseMessageSystem::Run(const std::string& message, const std::string& id, CompletionCallback onComplete,
                            TextCallback callback) {
  (void)id;
  // Every end is announced once, after the caller's own completion.
  onComplete = [self = Weak<BaseMessageSystem>(), message, onComplete = std::move(onComplete)](ResultsData result) {
    if (onComplete) onComplete(result);
    // Resolved only after the caller's completion has returned, since that may have destroyed the
    // system; the event is then skipped.
    if (BaseMessageSystem* system = self.Get()) system->OnCommandCompleted.Raise(message, result);
  };
  // Holds onComplete by reference, so it must not be called after the command has taken the
  // callback over below. It uses nothing of the system itself and so still works once that is
  // destroyed.
  auto fail = [&onComplete](std::string why) {
    Engine::Log::Warning(why);
    if (onComplete) onComplete(ResultsData::Failure(std::move(why)));
  };

  CoreMessage parsed(message, false, std::string());
  if (!parsed.IsValid()) return fail(parsed.ParseError());
  if (!IsActiveAndEnabled())
    return fail("The message system is not active, so \"" + parsed.Message +
                "\" was not run; enable its component (and its node) first.");

  Engine::WeakPtr<BaseMessageSystem> self = Weak<BaseMessageSystem>();
  if (parsed.Message == kDeinitializeAR) {
    // Ends the commands already in progress before the handlers deinitialize. This command is not
    // in invocations_ yet, so it does not stop itself.
    StopInvocations("deinitializeAR");
    if (!self) return fail("The message system was destroyed while running \"" + parsed.Message + "\".");
    // A copy, because OnDeinitialize may change the registrations. These calls happen even if no
    // handler takes the command, which then still ends as a failure below.
    std::vector<Engine::WeakPtr<CoreMessageBase>> snapshot = handlers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
      if (auto* role = dynamic_cast<IDeinitialize*>(it->Get())) role->OnDeinitialize({});
    if (!self) return fail("The message system was destroyed while running \"" + parsed.Message + "\".");
  }

  const std::vector<CoreMessageBase*> takers = TakersOf(parsed);
  if (takers.empty())
    return fail("No handler takes the command \"" + parsed.Message +
                "\"; register a handler whose definition answers to that name.");

  auto command = std::make_shared<Command>();
  command->name = parsed.Message;
  command->onComplete = std::move(onComplete);
  // Set to the full count before anything starts. With two takers, one that finishes at once
  // lowers it to 1, and the command stays open for the other.
  command->remaining = takers.size();
  command->outcomes.resize(takers.size());
  // Everything is recorded before the first start, so a handler that disables the system also
  // settles the invocations still waiting their turn. This separate list is needed because Settle
  // erases from invocations_ during the loop.
  std::vector<std::shared_ptr<Invocation>> started;
  for (std::size_t i = 0; i < takers.size(); ++i) {
    auto invocation = std::make_shared<Invocation>();
    invocation->handler = takers[i]->Weak<CoreMessageBase>();
    // Each taker gets its own copy, so one taker's success cannot stand in
    // for another's failure.
    invocation->message = std::make_shared<CoreMessage>(parsed);
    invocation->command = command;
    invocation->index = i;
    invocation->callback = callback;
    invocations_.push_back(invocation);
    started.push_back(std::move(invocation));
  }
  for (auto& invocation : started) {
    // A handler may disable or destroy this dispatcher while it starts.
    if (!self || invocation->settled) continue;
    (void)StartRoutine(Invoke(invocation));
  }
}

// Walks the registrations backwards: with A, B and C registered in that order and A and C
// accepting, the result is C, A. This order becomes the outcome index and so decides whose message
// is reported.
std::vector<CoreMessageBase*> BaseMessageSystem::TakersOf(const CoreMessage& message) {
  std::erase_if(handlers_, [](const Engine::WeakPtr<CoreMessageBase>& h) { return !h; });
  // A copy: a handler's validation may register or unregister handlers.
  const std::vector<Engine::WeakPtr<CoreMessageBase>> snapshot = handlers_;
  std::vector<CoreMessageBase*> takers;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    CoreMessageBase* handler = it->Get();
    if (!handler) continue;
    const bool takes = [&] {
      // A handler with its own validation decides alone; its defined name is not compared.
      if (auto* validation = dynamic_cast<IOverrideMessageValidation*>(handler))
        return validation->ValidateMessage(message);
      return EqualsIgnoreCase(handler->MessageDefinition().Message.Message, message.Message);
    }();
    if (takes) takers.push_back(handler);
  }
  return takers;
}

// Runs on this system, while the handler's body runs as a separate routine on the handler. Taking
// the pointer by value keeps the invocation alive across suspension.
Engine::Routine BaseMessageSystem::Invoke(std::shared_ptr<Invocation> invocation) {
  CoreMessageBase* handler = invocation->handler.Get();
  // Checked again here because a taker started earlier may have disabled or destroyed this one.
  if (!handler || !handler->IsActiveAndEnabled()) {
    Settle(invocation, false, "The handler of \"" + invocation->command->name + "\" was disabled before it ran.");
    co_return;
  }
  Engine::Routine body;
  if (auto* role = dynamic_cast<IMessageCallback*>(handler))
    body = role->ReceiveMessage(invocation->message, CallbackDelegate{invocation->callback});
  else
    body = handler->OnMessageReceived(invocation->message);
  // On the handler: its work stops with it, never outliving the object it uses.
  invocation->handlerRoutine = handler->StartRoutine(RunToEnd(std::move(body), invocation->ended));
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A body that finished while it was being started is no longer active, so its result settles
  // without waiting.
  if (scheduler.IsActive(invocation->handlerRoutine)) {
    // Built outside the co_await: GCC 12 destroys a lambda written inside a
    // co_await operand twice.
    Engine::Wait::Until ended([&scheduler, invocation] { return !scheduler.IsActive(invocation->handlerRoutine); });
    co_await std::move(ended);
  }
  // Success needs both: a body that reached its end but left Succeeded false fails with its
  // ReturnValue, and one stopped midway fails with the text below.
  const bool succeeded = *invocation->ended && invocation->message->Succeeded;
  Settle(invocation, succeeded,
         *invocation->ended ? std::string()
                            : "The handler of \"" + invocation->command->name + "\" stopped before it finished.");
}

void BaseMessageSystem::Settle(const std::shared_ptr<Invocation>& invocation, bool succeeded, std::string reason) {
  // The first outcome wins; a later call must not lower remaining a second time.
  if (invocation->settled) return;
  invocation->settled = true;
  std::erase(invocations_, invocation);
  Command& command = *invocation->command;
#ifndef NDEBUG
  Engine::Log::Info("Message " + command.name + " completed with result " + (succeeded ? "Success" : "Failure"));
#endif
  // An empty reason means the handler ended by itself, so its ReturnValue becomes the message.
  command.outcomes[invocation->index] =
      std::make_pair(succeeded, reason.empty() ? invocation->message->ReturnValue : std::move(reason));
  if (--command.remaining > 0) return;

  bool allSucceeded = true;
  for (const auto& outcome : command.outcomes) allSucceeded = allSucceeded && outcome->first;
  ResultsData result{allSucceeded ? Results::Success : Results::Failure, {}};
  // Reports the first non-empty message among the outcomes that match the overall result. With
  // (true, "ok") and (false, "no camera") the command fails with "no camera". Every slot is filled
  // by now, because remaining reached 0.
  for (const auto& outcome : command.outcomes)
    if (outcome->first == allSucceeded && !outcome->second.empty()) {
      result.message = outcome->second;
      break;
    }
  // Last: the caller's completion may destroy this dispatcher.
  if (CompletionCallback done = std::move(command.onComplete)) done(std::move(result));
}

void BaseMessageSystem::StopInvocations(const std::string& why) {
  // The waiting Invoke coroutines stop first, so none can resume and settle with a different
  // reason.
  StopAllRoutines();
  // Emptying the list up front keeps commands that a completion starts out of this round.
  auto stopped = std::exchange(invocations_, {});
  for (auto& invocation : stopped)
    if (CoreMessageBase* handler = invocation->handler.Get()) handler->StopRoutine(invocation->handlerRoutine);
  // Completions run only after the handler routines have been told to stop.
  for (auto& invocation : stopped)
    Settle(invocation, false, "Message " + invocation->command->name + " was stopped by " + why + ".");
}

// Settling here gives callers a failure instead of leaving them waiting.
void BaseMessageSystem::OnDisable() { StopInvocations("disabling the message system"); }

// Registering a handler again keeps its first position, and with it its place in the dispatch
// order.
void BaseMessageSystem::RegisterMessageDefinition(CoreMessageBase* handler) {
  if (!handler) return;
  for (const auto& h : handlers_)
    if (h.Get() == handler) return;
  handlers_.push_back(handler->Weak<CoreMessageBase>());
}

void BaseMessageSystem::UnregisterMessageDefinition(CoreMessageBase* handler) {
  // Expired entries go too, so passing null removes just those.
  std::erase_if(handlers_, [handler](const Engine::WeakPtr<CoreMessageBase>& h) { return !h || h.Get() == handler; });
}

// Returns registration order, the reverse of the order used for dispatch.
std::vector<CoreMessageBase*> BaseMessageSystem::RegisteredHandlers() const {
  std::vector<CoreMessageBase*> out;
  for (const auto& h : handlers_)
    if (CoreMessageBase* handler = h.Get()) out.push_back(handler);
  return out;
}

// Can be called repeatedly: it reuses the first child named "Messages" and adds only the handler
// types missing there.
void BaseMessageSystem::AutoAddMessageDefinitions() {
  Engine::Node* messages = nullptr;
  for (Engine::Node* child : GetNode().Children())
    if (child->Name() == "Messages") {
      messages = child;
      break;
    }
  if (!messages) messages = GetWorld().CreateNode("Messages", &GetNode());
  for (const HandlerType& type : kBuiltInHandlers) {
    bool present = false;
    for (std::size_t i = 0; i < messages->ComponentCount() && !present; ++i) {
      const Engine::Component& existing = *messages->ComponentAt(i);
      // Compares exact run-time types, so a component of a derived class does not count as
      // present.
      present = typeid(existing) == *type.type;
    }
    if (!present) type.add(*messages);
  }
}

}  // namespace Mirvel::Core
