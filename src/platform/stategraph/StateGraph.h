// StateGraph: a small data-driven state graph, loaded from JSON text: named
// states, a start state, transitions {from, event, to} ("*" as `from` means
// any state) and, per state, hooks called by name on enter and on exit, each
// with an optional int, bool or text argument. StateGraphRunner runs one.
//
// The text format:
//   {"start": "Idle",
//    "states": [{"name": "Idle"},
//               {"name": "Ask", "onEnter": ["RequestPermission", {"hook": "ResetBackground", "arg": 1}],
//                "onExit": [...]}],
//    "transitions": [{"from": "Idle", "event": "go", "to": "Ask"}, {"from": "*", "event": "reset", "to": "Idle"}]}
// Guarantees: a graph that loads is consistent (every name a transition uses
// is a state, no state twice, no (from, event) pair twice); a refused text
// leaves the output untouched and names the problem. A transition from the
// state itself wins over a "*" one for the same event.
// Plain data, no thread rules of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Mirvel::Platform::StateGraphs {

// None, an int, a bool or a text.
using HookArgument = std::variant<std::monostate, int, bool, std::string>;

// The argument as the type a hook expects; `fallback` when it holds another.
int IntArgument(const HookArgument& argument, int fallback = 0);
bool BoolArgument(const HookArgument& argument, bool fallback = false);
std::string TextArgument(const HookArgument& argument, std::string fallback = {});

struct HookCall {
  std::string hook;
  HookArgument argument;
};

struct StateDefinition {
  std::string name;
  std::vector<HookCall> onEnter;
  std::vector<HookCall> onExit;
};

struct Transition {
  std::string from;  // a state name, or kAnyState
  std::string event;
  std::string to;
};

enum class StateGraphLoadResult {
  Ok,
  NotJson,            // the text does not parse
  NotAnObject,        // the top level, a state, a transition or a hook entry has the wrong kind
  MissingStates,      // no "states" list, or an empty one
  BadStateName,       // a state without a name, "*" or an empty name
  DuplicateState,
  BadHook,            // a hook entry without a name, or an argument that is not int, bool or text
  MissingStart,       // no "start" text
  UnknownStart,       // "start" names no state
  BadTransition,      // a transition without "from", "event" or "to" texts
  UnknownState,       // a transition names a state that does not exist
  DuplicateTransition // two transitions from the same state on the same event
};

std::string_view ToString(StateGraphLoadResult result);

class StateGraph {
 public:
  static constexpr std::string_view kAnyState = "*";

  // Parses `text` into `out`. On a refusal `out` is unchanged, `problem`
  // (when given) names what is wrong and the console gets one error line.
  static StateGraphLoadResult Load(std::string_view text, StateGraph& out, std::string* problem = nullptr);

  bool Empty() const { return states_.empty(); }
  const std::string& Start() const { return start_; }
  const std::vector<StateDefinition>& States() const { return states_; }
  const std::vector<Transition>& Transitions() const { return transitions_; }
  // Nullptr when there is no such state.
  const StateDefinition* FindState(std::string_view name) const;
  // Where `event` leads from `state`: its own transition, else a "*" one;
  // nullptr when the state does not handle it.
  const std::string* Target(std::string_view state, std::string_view event) const;

 private:
  std::string start_;
  std::vector<StateDefinition> states_;
  std::vector<Transition> transitions_;
};

}  // namespace Mirvel::Platform::StateGraphs
