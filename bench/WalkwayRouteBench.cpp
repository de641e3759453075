// Walking routes on a walkway graph of 10,081 edges (a street grid of
// 71 x 72 crossings about 70 m apart, with every seventh block side missing
// so that routes turn): from corner to corner, the longest route there is,
// through Route (joining the graph at the nearest crossings, A*) and the A*
// search alone. Goal: a route in under 2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/map/WalkwayGraph.h"

namespace {

using Mirvel::Platform::Map::Vector2d;
using Mirvel::Platform::Map::WalkwayGraph;

constexpr int kRows = 71;
constexpr int kCols = 72;

const WalkwayGraph& Grid() {
  static const WalkwayGraph graph = [] {
    WalkwayGraph g;
    std::vector<int> ids;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) ids.push_back(g.AddNode({48.10 + r * 0.00063, 11.50 + c * 0.00094}));
    int side = 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const int id = ids[static_cast<std::size_t>(r * kCols + c)];
        if (c + 1 < kCols && ++side % 7 != 0) g.AddEdge(id, ids[static_cast<std::size_t>(r * kCols + c + 1)]);
        if (r + 1 < kRows && ++side % 7 != 0) g.AddEdge(id, ids[static_cast<std::size_t>((r + 1) * kCols + c)]);
      }
    // The removed sides come back as diagonals, so the graph keeps its size.
    for (int r = 0; r + 1 < kRows && g.EdgeCount() < 10081; ++r)
      for (int c = 0; c + 1 < kCols && g.EdgeCount() < 10081; c += 3)
        g.AddEdge(ids[static_cast<std::size_t>(r * kCols + c)], ids[static_cast<std::size_t>((r + 1) * kCols + c + 1)]);
    return g;
  }();
  return graph;
}

void BM_WalkwayRouteCornerToCorner(benchmark::State& state) {
  const WalkwayGraph& graph = Grid();
  const Vector2d from{48.10 - 0.0002, 11.50};
  const Vector2d to{48.10 + (kRows - 1) * 0.00063 + 0.0002, 11.50 + (kCols - 1) * 0.00094};
  for (auto _ : state) {
    auto route = graph.Route({from, to});
    benchmark::DoNotOptimize(route);
    if (!route.followsGraph) state.SkipWithError("the route left the graph");
  }
  state.counters["edges"] = static_cast<double>(graph.EdgeCount());
}
BENCHMARK(BM_WalkwayRouteCornerToCorner)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WalkwayShortestPathAlone(benchmark::State& state) {
  const WalkwayGraph& graph = Grid();
  const int last = static_cast<int>(graph.NodeCount()) - 1;
  for (auto _ : state) {
    auto path = graph.ShortestPath(0, last);
    benchmark::DoNotOptimize(path);
  }
  state.counters["edges"] = static_cast<double>(graph.EdgeCount());
}
BENCHMARK(BM_WalkwayShortestPathAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
