/*
 * Runs a state graph on a node: enabling enters the start state, events move between states,
 * disabling leaves the current one. Events go through a queue, and busy_ is set while hooks and
 * listeners run, so an event fired from inside a hook waits for the move under way. Hooks and
 * listeners may stop the runner or replace its graph, so names and hook lists are copied before
 * calls and running_ is tested again after them.
 */
#include "platform/stategraph/StateGraphRunner.h"

#include <utility>

#include "engine/Log.h"
#include "engine/Node.h"

namespace Mirvel::Platform::StateGraphs {

StateGraphLoadResult StateGraphRunner::LoadGraph(std::string_view text, std::string* problem) {
  StateGraph graph;
  const StateGraphLoadResult result = StateGraph::Load(text, graph, problem);
  if (result == StateGraphLoadResult::Ok) SetGraph(std::move(graph));
  return result;
}

void StateGraphRunner::SetGraph(StateGraph graph) {
  const bool restart = running_;
  // Leave before the graph is replaced, because the exit hooks are looked up in the old one.
  if (restart) ExitCurrent();
  graph_ = std::move(graph);
  if (restart || IsActiveAndEnabled()) EnterStart();
}

void StateGraphRunner::OnEnable() { EnterStart(); }

void StateGraphRunner::OnDisable() {
  queue_.clear();
  ExitCurrent();
}

void StateGraphRunner::EnterStart() {
  if (running_ || graph_.Empty()) return;
  // Set before MoveTo, which enters a state only while running_ holds.
  running_ = true;
  MoveTo(graph_.Start());
  // When called from inside a hook, the queue is left to the outer call.
  if (!busy_) Drain();
}

void StateGraphRunner::ExitCurrent() {
  if (!running_) return;
  const std::string previous = current_;
  // Cleared before the exit hooks, so events they trigger are ignored and a nested stop returns at
  // once.
  running_ = false;
  queue_.clear();
  const bool wasBusy = std::exchange(busy_, true);
  CallHooks(previous, false);
  current_.clear();
  // Listeners get an empty text as the new state, meaning none.
  OnStateChanged.Raise(previous, current_);
  busy_ = wasBusy;
  queue_.clear();
}

void StateGraphRunner::TriggerEvent(std::string_view eventName) {
  if (!running_ || !IsActiveAndEnabled()) return;
  queue_.emplace_back(eventName);
  if (!busy_) Drain();
}

void StateGraphRunner::Drain() {
  int chained = 0;
  while (!queue_.empty() && running_) {
    const std::string event = std::move(queue_.front());
    queue_.pop_front();
    const std::string* target = graph_.Target(current_, event);
    if (!target) continue;
    // Only events that lead somewhere count. Exactly kMaxChainedTransitions moves pass; the next
    // one drops the queue and leaves the current state as it is.
    if (++chained > kMaxChainedTransitions) {
      Engine::Log::Error("StateGraphRunner on '" + GetNode().Name() + "': more than " +
                         std::to_string(kMaxChainedTransitions) + " transitions in a row (last '" + event +
                         "' in state '" + current_ + "'); the graph loops, dropping the rest");
      queue_.clear();
      return;
    }
    MoveTo(*target);
  }
}

// Order: exit hooks of the old state, the change, listeners, enter hooks of the new one. A
// transition from a state to itself runs both sets of hooks.
void StateGraphRunner::MoveTo(const std::string& target) {
  // The target lives in the graph, which a hook may replace: keep a copy.
  const std::string next = target;
  const std::string previous = current_;
  // The old value is put back at the end, so a nested move does not clear the flag of the outer
  // one.
  const bool wasBusy = std::exchange(busy_, true);
  // Empty on the first entry, when there is no state to leave.
  if (!previous.empty()) CallHooks(previous, false);
  // A hook may have stopped the runner; a stopped runner stays stopped.
  if (running_) {
    current_ = next;
    OnStateChanged.Raise(previous, current_);
    if (running_) CallHooks(next, true);
  }
  busy_ = wasBusy;
}

// Exit hooks run to the end even when the runner has stopped, since ExitCurrent clears running_
// before calling them.
void StateGraphRunner::CallHooks(const std::string& state, bool enter) {
  const StateDefinition* definition = graph_.FindState(state);
  if (!definition) return;
  // Copied: a hook may load another graph.
  const std::vector<HookCall> calls = enter ? definition->onEnter : definition->onExit;
  for (const HookCall& call : calls) {
    // Once a hook stopped the runner, the state's remaining enter hooks are moot.
    if (enter && !running_) return;
    auto it = hooks.find(call.hook);
    if (it == hooks.end() || !it->second) {
      // A missing hook is only logged; the remaining hooks and the move go on.
      Engine::Log::Warning("StateGraphRunner on '" + GetNode().Name() + "': no hook '" + call.hook + "' (state '" +
                           state + "'); add it to the hook table");
      continue;
    }
    Hook hook = it->second;  // the table may change during the call
    hook(call.argument);
  }
}

}  // namespace Mirvel::Platform::StateGraphs
