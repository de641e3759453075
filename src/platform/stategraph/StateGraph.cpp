/*
 * Reads a state graph from JSON, checks it completely and answers lookups on the result. Parsing
 * goes in a fixed order, states, then start, then transitions, because the later parts are checked
 * against the set of state names gathered first. The first problem found ends the parse and
 * travels up as a Refusal, which Load logs and reports. Once loaded, lookups are plain scans in
 * list order that hand out pointers into the graph.
 */
#include "platform/stategraph/StateGraph.h"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"

namespace Mirvel::Platform::StateGraphs {

namespace {

using Json = nlohmann::json;
using Result = StateGraphLoadResult;

// A result with its message; a default one means nothing was refused, which is why the readers
// return {} on success.
struct Refusal {
  Result result = Result::Ok;
  std::string problem;
};

Refusal Refuse(Result result, std::string problem) { return {result, std::move(problem)}; }

// False when the member is absent or not a text; out then keeps its value.
bool TextMember(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Appends the hooks listed under key, in order. An absent key is no error and leaves the list
// empty; entries may be plain names or objects, and both end at the same check for an empty name.
Refusal ReadHooks(const Json& state, const char* key, const std::string& stateName, std::vector<HookCall>& out) {
  auto it = state.find(key);
  if (it == state.end()) return {};
  if (!it->is_array()) return Refuse(Result::NotAnObject, "state '" + stateName + "': \"" + key + "\" is not a list");
  for (const Json& entry : *it) {
    HookCall call;
    if (entry.is_string()) {
      call.hook = entry.get<std::string>();
    } else if (entry.is_object()) {
      // The return value is not needed: a missing or non-text "hook" leaves the name empty, and
      // the check after the branches refuses it.
      TextMember(entry, "hook", call.hook);
      auto arg = entry.find("arg");
      if (arg != entry.end()) {
        std::int32_t number = 0;
        if (arg->is_boolean()) {
          call.argument = arg->get<bool>();
        } else if (arg->is_number_integer()) {
          // An integer that does not fit is refused rather than wrapped: 2147483648 gives BadHook.
          if (Engine::FitJsonNumber(*arg, number) != Engine::NumberFit::Fits)
            return Refuse(Result::BadHook, "state '" + stateName + "': the argument of hook '" + call.hook +
                                               "' is out of the range of a 32-bit integer");
          call.argument = static_cast<int>(number);
        } else if (arg->is_string()) {
          call.argument = arg->get<std::string>();
        } else {
          // Fractions, null, lists and objects end here; 1.0 does too, as the JSON library keeps
          // it as a floating-point number.
          return Refuse(Result::BadHook, "state '" + stateName + "': the argument of hook '" + call.hook +
                                             "' must be an int, a bool or a text");
        }
      }
    } else {
      return Refuse(Result::NotAnObject,
                    "state '" + stateName + "': a hook is a name or {\"hook\": name, \"arg\": value}");
    }
    if (call.hook.empty()) return Refuse(Result::BadHook, "state '" + stateName + "': a hook without a name");
    out.push_back(std::move(call));
  }
  return {};
}

// Fills its outputs as it goes, so after a refusal they may hold part of a graph; the caller must
// discard them.
Refusal Parse(std::string_view text, std::string& start, std::vector<StateDefinition>& states,
              std::vector<Transition>& transitions) {
  // Must come before the parse, so that too deeply nested text never reaches the JSON library.
  if (!Engine::JsonNestingWithin(text)) return Refuse(Result::NotJson, Engine::NestingRefusal());
  // With exceptions off, a syntax error comes back as a discarded value, tested next.
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) return Refuse(Result::NotJson, "the text is not JSON");
  if (!root.is_object()) return Refuse(Result::NotAnObject, "the graph must be a JSON object");

  auto list = root.find("states");
  if (list == root.end() || !list->is_array() || list->empty())
    return Refuse(Result::MissingStates, "the graph needs a non-empty \"states\" list");
  std::set<std::string, std::less<>> names;
  for (const Json& entry : *list) {
    if (!entry.is_object()) return Refuse(Result::NotAnObject, "each state must be an object with a \"name\"");
    StateDefinition state;
    // "*" is reserved for transitions; a state of that name could not be told from the wildcard.
    if (!TextMember(entry, "name", state.name) || state.name.empty() || state.name == StateGraph::kAnyState)
      return Refuse(Result::BadStateName, "each state needs a \"name\" text other than \"\" and \"*\"");
    // insert reports false in second when the name is already there, so one call both tests and
    // records it.
    if (!names.insert(state.name).second) return Refuse(Result::DuplicateState, "state '" + state.name + "' twice");
    if (Refusal r = ReadHooks(entry, "onEnter", state.name, state.onEnter); r.result != Result::Ok) return r;
    if (Refusal r = ReadHooks(entry, "onExit", state.name, state.onExit); r.result != Result::Ok) return r;
    states.push_back(std::move(state));
  }

  if (!TextMember(root, "start", start)) return Refuse(Result::MissingStart, "the graph needs a \"start\" state name");
  // An empty "start" is refused here too, since no state can have an empty name.
  if (!names.count(start)) return Refuse(Result::UnknownStart, "the start state '" + start + "' is not a state");

  auto moves = root.find("transitions");
  // Transitions are optional: a graph may consist of states alone.
  if (moves == root.end()) return {};
  if (!moves->is_array()) return Refuse(Result::NotAnObject, "\"transitions\" must be a list");
  std::set<std::pair<std::string, std::string>> seen;
  for (const Json& entry : *moves) {
    if (!entry.is_object()) return Refuse(Result::NotAnObject, "each transition must be an object");
    Transition t;
    if (!TextMember(entry, "from", t.from) || !TextMember(entry, "event", t.event) || !TextMember(entry, "to", t.to) ||
        t.event.empty())
      return Refuse(Result::BadTransition, "each transition needs \"from\", \"event\" and \"to\" texts");
    if (t.from != StateGraph::kAnyState && !names.count(t.from))
      return Refuse(Result::UnknownState, "transition on '" + t.event + "' from unknown state '" + t.from + "'");
    // Unlike "from", the target gets no exception for "*", which is never in names; a transition
    // has to lead to one definite state.
    if (!names.count(t.to))
      return Refuse(Result::UnknownState, "transition on '" + t.event + "' to unknown state '" + t.to + "'");
    if (!seen.emplace(t.from, t.event).second)
      return Refuse(Result::DuplicateTransition, "two transitions from '" + t.from + "' on '" + t.event + "'");
    transitions.push_back(std::move(t));
  }
  return {};
}

}  // namespace

// Only an exact type match counts: true or "1" gives the fallback, as does an absent argument. The
// two functions below work the same way.
int IntArgument(const HookArgument& argument, int fallback) {
  const int* v = std::get_if<int>(&argument);
  return v ? *v : fallback;
}

bool BoolArgument(const HookArgument& argument, bool fallback) {
  const bool* v = std::get_if<bool>(&argument);
  return v ? *v : fallback;
}

std::string TextArgument(const HookArgument& argument, std::string fallback) {
  const std::string* v = std::get_if<std::string>(&argument);
  return v ? *v : fallback;
}

std::string_view ToString(StateGraphLoadResult result) {
  switch (result) {
    case Result::Ok: return "Ok";
    case Result::NotJson: return "NotJson";
    case Result::NotAnObject: return "NotAnObject";
    case Result::MissingStates: return "MissingStates";
    case Result::BadStateName: return "BadStateName";
    case Result::DuplicateState: return "DuplicateState";
    case Result::BadHook: return "BadHook";
    case Result::MissingStart: return "MissingStart";
    case Result::UnknownStart: return "UnknownStart";
    case Result::BadTransition: return "BadTransition";
    case Result::UnknownState: return "UnknownState";
    case Result::DuplicateTransition: return "DuplicateTransition";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "Unknown";
}

// Parses into locals and moves them into out only after success; this is what keeps out unchanged
// on a refusal.
StateGraphLoadResult StateGraph::Load(std::string_view text, StateGraph& out, std::string* problem) {
  std::string start;
  std::vector<StateDefinition> states;
  std::vector<Transition> transitions;
  const Refusal r = Parse(text, start, states, transitions);
  if (r.result != Result::Ok) {
    Engine::Log::Error("StateGraph refused (" + std::string(ToString(r.result)) + "): " + r.problem);
    if (problem) *problem = r.problem;
    return r.result;
  }
  out.start_ = std::move(start);
  out.states_ = std::move(states);
  out.transitions_ = std::move(transitions);
  // A caller reusing one string must not see the message of an earlier refusal.
  if (problem) problem->clear();
  return Result::Ok;
}

// The pointer goes into states_ and lasts only until this graph is loaded again, assigned or
// destroyed.
const StateDefinition* StateGraph::FindState(std::string_view name) const {
  for (const StateDefinition& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

// One pass finds both kinds: the state's own transition returns at once, while a "*" one is only
// remembered, because an own one may still follow. With *,reset to Idle listed before Ask,reset to
// Done, "reset" in Ask gives Done and in any other state Idle. The pointer goes into transitions_,
// so copy the text before the graph can change.
const std::string* StateGraph::Target(std::string_view state, std::string_view event) const {
  const std::string* any = nullptr;
  for (const Transition& t : transitions_) {
    if (t.event != event) continue;
    if (t.from == state) return &t.to;
    if (!any && t.from == kAnyState) any = &t.to;
  }
  return any;
}

}  // namespace Mirvel::Platform::StateGraphs
