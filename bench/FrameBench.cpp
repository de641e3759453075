// One frame of a world with many components that do nothing, and Send on a
// message with ten listeners. Reported per component update and per listener
// call through the items-processed counter.
#include <benchmark/benchmark.h>

#include "engine/World.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"

namespace {

using Mirvel::Engine::Component;
using Mirvel::Engine::World;

class Idle : public Component {
 protected:
  void Update() override {}
};

void BM_FrameWithIdleComponents(benchmark::State& state) {
  World world;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count / 10; ++i) {
    auto* node = world.CreateNode("n");
    for (int k = 0; k < 10; ++k) node->AddComponent<Idle>();
  }
  world.Step(1.0 / 60);  // runs every Start once
  for (auto _ : state) world.Step(1.0 / 60);
  // Each component gets Update and LateUpdate per frame.
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_component"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithIdleComponents)->Arg(10000);

struct Counter {
  int calls = 0;
  void OnMessage() { ++calls; }
};

void BM_SendToTenListeners(benchmark::State& state) {
  World world;
  auto& msg = Mirvel::MessageBus::Messages::Get<Mirvel::MessageBus::CloseARMsg>();
  Counter counters[10];
  for (auto& c : counters)
    msg.AddListener(Mirvel::MessageBus::MessageHandler<>::Bind<&Counter::OnMessage>(&c));
  for (auto _ : state) {
    msg.Send();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10);
  state.counters["ns_per_listener"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(counters[0].calls);
}
BENCHMARK(BM_SendToTenListeners);

}  // namespace
