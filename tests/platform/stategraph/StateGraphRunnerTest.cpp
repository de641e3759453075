/*
 * Checks how a state graph is read from JSON and how a runner on a node moves through it. The
 * loading tests give texts to StateGraph::Load and look at the result code, the problem text and
 * the graph that comes out. The runner tests share a fixture whose hooks and change event write to
 * one journal, so a single comparison covers both what ran and in which order. Hooks have to be in
 * place before LoadGraph, because loading into an enabled runner enters the start state at once.
 * Most of these tests use the graph in kGraph, where "go" leads from A through B to C.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/stategraph/StateGraph.h"
#include "platform/stategraph/StateGraphRunner.h"

namespace Mirvel::Platform::StateGraphs {
namespace {

using Journal = std::vector<std::string>;

// A -go-> B -go-> C; "*" -reset-> A; B handles "back" itself, overriding "*".
constexpr const char* kGraph = R"({
  "start": "A",
  "states": [
    {"name": "A", "onEnter": ["enterA"], "onExit": ["exitA"]},
    {"name": "B", "onEnter": [{"hook": "enterB", "arg": 7}, {"hook": "flag", "arg": true}], "onExit": ["exitB"]},
    {"name": "C", "onEnter": [{"hook": "text", "arg": "hello"}]}
  ],
  "transitions": [
    {"from": "A", "event": "go", "to": "B"},
    {"from": "B", "event": "go", "to": "C"},
    {"from": "*", "event": "reset", "to": "A"},
    {"from": "*", "event": "back", "to": "A"},
    {"from": "B", "event": "back", "to": "C"}
  ]
})";

// The brackets match and the text is well-formed JSON, so its depth of 60000 arrays is the only
// ground for NotJson.
TEST(StateGraphLoad, AGraphNestedTooDeeplyIsRefusedWithTheReason) {
  StateGraph graph;
  std::string problem;
  const std::string deep = R"({"states":)" + std::string(60000, '[') + std::string(60000, ']') + "}";
  EXPECT_EQ(StateGraph::Load(deep, graph, &problem), StateGraphLoadResult::NotJson);
  EXPECT_NE(problem.find("nested deeper than"), std::string::npos) << problem;
}

// Every case first loads a good graph and then a bad text into the same object. The refusal must
// give the right code, name the problem both to the caller and in the log, and leave the good
// graph's start in place.
TEST(StateGraphLoad, MalformedGraphsAreRefusedWithTheirProblemNamedAndTheOldGraphKept) {
  struct Case {
    const char* text;
    StateGraphLoadResult result;
    const char* problem;  // part of the log line
  };
  const Case cases[] = {
      {"{not json", StateGraphLoadResult::NotJson, "not JSON"},
      {"[1, 2]", StateGraphLoadResult::NotAnObject, "JSON object"},
      {R"({"start": "A"})", StateGraphLoadResult::MissingStates, "\"states\""},
      {R"({"start": "A", "states": []})", StateGraphLoadResult::MissingStates, "\"states\""},
      {R"({"start": "A", "states": [{"name": "*"}]})", StateGraphLoadResult::BadStateName, "name"},
      {R"({"start": "A", "states": [{"name": "A"}, {"name": "A"}]})", StateGraphLoadResult::DuplicateState,
       "state 'A' twice"},
      {R"({"start": "A", "states": [{"name": "A", "onEnter": [{"arg": 1}]}]})", StateGraphLoadResult::BadHook,
       "hook without a name"},
      {R"({"start": "A", "states": [{"name": "A", "onEnter": [{"hook": "h", "arg": 1.5}]}]})",
       StateGraphLoadResult::BadHook, "hook 'h'"},
      {R"({"states": [{"name": "A"}]})", StateGraphLoadResult::MissingStart, "\"start\""},
      {R"({"start": "Z", "states": [{"name": "A"}]})", StateGraphLoadResult::UnknownStart, "'Z'"},
      {R"({"start": "A", "states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})",
       StateGraphLoadResult::BadTransition, "\"event\""},
      {R"({"start": "A", "states": [{"name": "A"}], "transitions": [{"from": "A", "event": "e", "to": "Q"}]})",
       StateGraphLoadResult::UnknownState, "unknown state 'Q'"},
      {R"({"start": "A", "states": [{"name": "A"}], "transitions": [{"from": "P", "event": "e", "to": "A"}]})",
       StateGraphLoadResult::UnknownState, "unknown state 'P'"},
      {R"({"start": "A", "states": [{"name": "A"}], "transitions": [{"from": "A", "event": "e", "to": "A"},
          {"from": "A", "event": "e", "to": "A"}]})",
       StateGraphLoadResult::DuplicateTransition, "from 'A' on 'e'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh world for each case starts with an empty log, so the count of one error below
    // belongs to this case alone.
    Engine::World world;
    StateGraph graph;
    // Gives the object a graph to lose; without it the check on Start would have nothing to show.
    ASSERT_EQ(StateGraph::Load(kGraph, graph), StateGraphLoadResult::Ok);
    std::string problem;
    EXPECT_EQ(StateGraph::Load(c.text, graph, &problem), c.result);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_TRUE(world.GetLog().Contains(c.problem));
    EXPECT_EQ(world.GetLog().Count(Engine::LogLevel::Error), 1u);
    EXPECT_EQ(graph.Start(), "A") << "a refused text leaves the graph as it was";
  }
}

TEST(StateGraphLoad, ReadsHookArgumentsAndPrefersTheStatesOwnTransitionOverAnyState) {
  StateGraph graph;
  ASSERT_EQ(StateGraph::Load(kGraph, graph), StateGraphLoadResult::Ok);
  const StateDefinition* b = graph.FindState("B");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->onEnter.size(), 2u);
  // The argument keeps its JSON type: 7 is held as an int, true as a bool.
  EXPECT_EQ(IntArgument(b->onEnter[0].argument), 7);
  EXPECT_TRUE(BoolArgument(b->onEnter[1].argument));
  // The second parameter is the fallback, returned when the argument holds another type.
  EXPECT_EQ(IntArgument(b->onEnter[1].argument, -1), -1) << "a bool is not an int";
  EXPECT_EQ(TextArgument(graph.FindState("C")->onEnter[0].argument), "hello");
  // A hook written as a bare string, like "enterA", carries no argument at all.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(graph.FindState("A")->onEnter[0].argument));

  // Both B and "*" handle "back"; B's own transition to C wins over the general one to A.
  EXPECT_EQ(*graph.Target("B", "back"), "C");
  // A has no "back" of its own, so "*" applies, even though it leads to the state it starts from.
  EXPECT_EQ(*graph.Target("A", "back"), "A");
  EXPECT_EQ(*graph.Target("C", "reset"), "A");
  // Neither C nor "*" handles "go", and a null pointer says so.
  EXPECT_EQ(graph.Target("C", "go"), nullptr);
}

// An int argument the hook could not take as it stands is refused, naming
// the hook, instead of reaching it wrapped (4294967297 as 1).
TEST(StateGraphLoad, AnIntArgumentBeyondThirtyTwoBitsIsRefused) {
  // In turn: 2^32 + 1, one above the largest int, one below the smallest, and the largest unsigned
  // 64-bit number.
  const char* arguments[] = {"4294967297", "2147483648", "-2147483649", "18446744073709551615"};
  for (const char* argument : arguments) {
    SCOPED_TRACE(argument);
    const std::string text = std::string(R"({"start":"A","states":[{"name":"A","onEnter":[{"hook":"show","arg":)") +
                             argument + "}]}]}";
    StateGraph graph;
    std::string problem;
    EXPECT_EQ(StateGraph::Load(text, graph, &problem), StateGraphLoadResult::BadHook);
    EXPECT_NE(problem.find("hook 'show'"), std::string::npos) << problem;
    EXPECT_NE(problem.find("32-bit integer"), std::string::npos) << problem;
  }
  StateGraph graph;
  // The smallest 32-bit value is still in range and must be accepted.
  ASSERT_EQ(StateGraph::Load(R"({"start":"A","states":[{"name":"A","onEnter":[{"hook":"show","arg":-2147483648}]}]})",
                             graph),
            StateGraphLoadResult::Ok);
  // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
  // have a wider type.
  EXPECT_EQ(IntArgument(graph.FindState("A")->onEnter[0].argument), -2147483647 - 1);
}

// A runner on a node, with every hook recording its name and argument.
class StateGraphRunnerTest : public ::testing::Test {
 protected:
  // Every hook is recorded before a test loads its graph, since loading already runs the start
  // state's hooks. Tests that need another hook replace or erase an entry afterwards.
  void SetUp() override {
    node = world.CreateNode("Graph");
    runner = node->AddComponent<StateGraphRunner>();
    for (const char* name : {"enterA", "exitA", "enterB", "exitB", "flag", "text"}) Record(name);
    // The state before the start and after a stop is the empty string, so starting reads "changed
    // >A" and stopping in C reads "changed C>".
    changed = runner->OnStateChanged.Subscribe([this](const std::string& from, const std::string& to) {
      journal.push_back("changed " + from + ">" + to);
    });
  }
  void Record(const std::string& name) {
    // The name is captured by copy: the parameter may refer to a temporary string that is gone
    // once Record returns, while the hook runs later.
    runner->hooks[name] = [this, name](const HookArgument& a) {
      std::string text = name;
      // The type held by the argument picks the suffix, giving "enterB(7)", "flag(true)" or
      // "text(hello)"; without an argument the bare name is written.
      if (std::holds_alternative<int>(a)) text += "(" + std::to_string(IntArgument(a)) + ")";
      if (std::holds_alternative<bool>(a)) text += BoolArgument(a) ? "(true)" : "(false)";
      if (std::holds_alternative<std::string>(a)) text += "(" + TextArgument(a) + ")";
      journal.push_back(text);
    };
  }

  Journal journal;  // before the world: the runner's teardown still records
  Engine::World world;
  // The world creates the node and the runner on it, so the fixture keeps plain pointers and
  // deletes neither.
  Engine::Node* node = nullptr;
  StateGraphRunner* runner = nullptr;
  Engine::EventToken changed;
};

TEST_F(StateGraphRunnerTest, EnablingEntersTheStartAndEachTransitionExitsThenEnters) {
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  EXPECT_EQ(runner->CurrentState(), "A");
  runner->TriggerEvent("go");
  runner->TriggerEvent("go");
  EXPECT_EQ(runner->CurrentState(), "C");
  // Each move runs the old state's exit hooks, then reports the change, then runs the new state's
  // enter hooks in the order of the graph. C is entered without an exit entry after it because
  // nothing leaves it.
  EXPECT_EQ(journal, (Journal{"changed >A", "enterA", "exitA", "changed A>B", "enterB(7)", "flag(true)", "exitB",
                              "changed B>C", "text(hello)"}));
}

TEST_F(StateGraphRunnerTest, UnhandledEventsAndEventsWhileDisabledChangeNothing) {
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  runner->TriggerEvent("go");
  runner->TriggerEvent("go");
  journal.clear();
  runner->TriggerEvent("go");  // C has no "go"
  runner->TriggerEvent("nothing");
  EXPECT_EQ(runner->CurrentState(), "C");
  EXPECT_TRUE(journal.empty());

  // Disabling leaves the current state. C has no exit hooks, so only the change to the empty state
  // is written.
  runner->SetEnabled(false);
  EXPECT_EQ(runner->CurrentState(), "");
  EXPECT_EQ(journal, Journal{"changed C>"});
  // "*" handles "reset" from any state, so only the stopped runner can be why nothing happens.
  runner->TriggerEvent("reset");
  EXPECT_EQ(runner->CurrentState(), "");

  journal.clear();
  runner->SetEnabled(true);
  EXPECT_EQ(runner->CurrentState(), "A") << "enabling again starts over";
  EXPECT_EQ(journal, (Journal{"changed >A", "enterA"}));
}

TEST_F(StateGraphRunnerTest, DisablingRunsTheExitHooksOfTheCurrentState) {
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  runner->TriggerEvent("go");
  journal.clear();
  // Switching off the node stops the runner just as disabling the component does: exit hooks
  // first, then the change.
  node->SetActive(false);
  EXPECT_EQ(journal, (Journal{"exitB", "changed B>"}));
  EXPECT_FALSE(runner->IsRunning());
}

TEST_F(StateGraphRunnerTest, AnEventSentFromAHookWaitsUntilTheTransitionIsDone) {
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  // Replaces the recording hook after loading. The runner looks at the hooks when it enters B, so
  // the new one is used.
  runner->hooks["enterB"] = [this](const HookArgument&) {
    journal.push_back("enterB sends go");
    runner->TriggerEvent("go");
    journal.push_back("enterB returns");
  };
  journal.clear();
  runner->TriggerEvent("go");
  EXPECT_EQ(runner->CurrentState(), "C");
  // "enterB returns" and "flag(true)" come before "exitB": the inner "go" is queued, and B
  // finishes all its enter hooks before the move to C.
  EXPECT_EQ(journal, (Journal{"exitA", "changed A>B", "enterB sends go", "enterB returns", "flag(true)", "exitB",
                              "changed B>C", "text(hello)"}));
}

TEST_F(StateGraphRunnerTest, AHookThatStopsTheRunnerEndsTheStatesRemainingHooksAndQueuedEvents) {
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  runner->hooks["enterB"] = [this](const HookArgument&) {
    // Queued while B is being entered, then dropped when the next line stops the runner.
    runner->TriggerEvent("go");
    runner->SetEnabled(false);
  };
  journal.clear();
  runner->TriggerEvent("go");
  EXPECT_EQ(runner->CurrentState(), "");
  // The stop takes effect inside the hook, so "exitB" and the change are written before enterB
  // returns. After that neither B's second hook nor the queued event runs.
  EXPECT_EQ(journal, (Journal{"exitA", "changed A>B", "exitB", "changed B>"})) << "no flag(true), no move to C";
}

TEST_F(StateGraphRunnerTest, AGraphThatLoopsThroughItsHooksIsStoppedWithAnError) {
  // X and Y lead to each other on "e", and each sends "e" on being entered, so the chain would
  // never end by itself.
  constexpr const char* loop = R"({"start": "X", "states": [{"name": "X", "onEnter": ["bounce"]},
      {"name": "Y", "onEnter": ["bounce"]}],
      "transitions": [{"from": "X", "event": "e", "to": "Y"}, {"from": "Y", "event": "e", "to": "X"}]})";
  int bounces = 0;
  runner->hooks["bounce"] = [&](const HookArgument&) {
    ++bounces;
    runner->TriggerEvent("e");
  };
  // Entering X while loading already starts the chain, so the whole loop runs within this call.
  ASSERT_EQ(runner->LoadGraph(loop), StateGraphLoadResult::Ok);
  // One bounce for entering the start state, which is no transition, and one for each transition
  // up to the limit.
  EXPECT_EQ(bounces, StateGraphRunner::kMaxChainedTransitions + 1);
  EXPECT_TRUE(world.GetLog().Contains("the graph loops"));
  EXPECT_TRUE(runner->IsRunning()) << "the runner stays usable";
}

TEST_F(StateGraphRunnerTest, AMissingHookIsSkippedWithAWarningNamingIt) {
  // The entry is gone, but the graph still names the hook, so the gap shows only when B is
  // entered.
  runner->hooks.erase("flag");
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  runner->TriggerEvent("go");
  // A missing hook does not stop the transition; the runner arrives in B all the same.
  EXPECT_EQ(runner->CurrentState(), "B");
  EXPECT_TRUE(world.GetLog().Contains("no hook 'flag' (state 'B')"));
}

TEST_F(StateGraphRunnerTest, ARefusedGraphLeavesTheRunningGraphAlone) {
  ASSERT_EQ(runner->LoadGraph(kGraph), StateGraphLoadResult::Ok);
  runner->TriggerEvent("go");
  // An empty object has no states and is refused while the runner is in B.
  EXPECT_EQ(runner->LoadGraph("{}"), StateGraphLoadResult::MissingStates);
  EXPECT_EQ(runner->CurrentState(), "B");
  // The next event shows that the old transitions survived along with the current state: "go"
  // still leads from B to C.
  runner->TriggerEvent("go");
  EXPECT_EQ(runner->CurrentState(), "C");
}

}  // namespace
}  // namespace Mirvel::Platform::StateGraphs
