// The data-driven state graph: loaded, or refused with the problem named.
#include "FuzzSupport.h"
#include "platform/stategraph/StateGraph.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  Platform::StateGraphs::StateGraph graph;
  // Starts empty, so any text found after a refusal was put there by Load.
  std::string problem;
  const auto result = Platform::StateGraphs::StateGraph::Load(Fuzz::Text(data, size), graph, &problem);
  if (result != Platform::StateGraphs::StateGraphLoadResult::Ok) {
    MIRVEL_FUZZ_CHECK(!problem.empty(), "a refusal without a problem");
    return 0;
  }
  // Stays false for a graph without states, so such a graph fails the check too if Load accepts
  // it. One state whose name equals the start name is enough.
  bool startKnown = false;
  for (const auto& state : graph.States()) startKnown = startKnown || state.name == graph.Start();
  MIRVEL_FUZZ_CHECK(startKnown, "a loaded graph starts in a state it does not have: " + graph.Start());
  return 0;
}
