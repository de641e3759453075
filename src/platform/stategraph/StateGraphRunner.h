// StateGraphRunner: runs one StateGraph on its node, standing in for a game
// engine's visual state-graph runner. Its owner fills the hook table (hook
// name -> function) and sends named events; the runner moves between states
// and calls each state's exit hooks, then the new state's enter hooks.
//
// Guarantees:
// - Enabling (with a graph, node active) enters the start state: enter hooks
//   run and OnStateChanged("", start) is raised. Disabling exits the current
//   state (exit hooks, OnStateChanged(state, "")); CurrentState() is then
//   empty and events are ignored.
// - An event the current state does not handle has no effect.
// - Run to completion: an event sent from inside a hook (or a state-change
//   handler) is queued and handled once the transition under way is done, in
//   the order sent. More than kMaxChainedTransitions in one chain is taken
//   for a loop in the graph: the rest is dropped with an error line.
// - A hook missing from the table is skipped with a warning naming it.
// Example: runner->hooks["Ask"] = [](const HookArgument&) {...};
//          runner->LoadGraph(text); runner->SetEnabled(true); runner->TriggerEvent("go");
// Owner: its node. A copy takes the graph, not the hooks or the state.
// Thread rules: main thread only; hooks run synchronously in the caller.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/stategraph/StateGraph.h"

namespace Mirvel::Platform::StateGraphs {

class StateGraphRunner : public Engine::Component {
 public:
  using Hook = std::function<void(const HookArgument&)>;
  static constexpr int kMaxChainedTransitions = 64;

  StateGraphRunner() = default;
  StateGraphRunner(const StateGraphRunner& other) : Engine::Component(other), graph_(other.graph_) {}

  // Filled by the owner; looked up by name at each call.
  std::map<std::string, Hook, std::less<>> hooks;

  // Replaces the graph. Refused text (see StateGraph::Load) keeps the old
  // one. A running runner restarts at the new start state.
  StateGraphLoadResult LoadGraph(std::string_view text, std::string* problem = nullptr);
  void SetGraph(StateGraph graph);
  const StateGraph& Graph() const { return graph_; }

  // Ignored while disabled, without a graph, or when the current state does
  // not handle the event. Queued when sent during a transition.
  void TriggerEvent(std::string_view eventName);

  // Empty while not running.
  const std::string& CurrentState() const { return current_; }
  bool IsRunning() const { return running_; }

  // (previous state, new state); "" stands for "not running".
  Engine::Event<const std::string&, const std::string&> OnStateChanged;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void EnterStart();
  void ExitCurrent();
  void MoveTo(const std::string& target);
  void CallHooks(const std::string& state, bool enter);
  void Drain();

  StateGraph graph_;
  std::string current_;
  bool running_ = false;
  bool busy_ = false;
  std::deque<std::string> queue_;
};

}  // namespace Mirvel::Platform::StateGraphs
