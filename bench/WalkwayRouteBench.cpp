// Walking routes on street grids with every seventh block side missing so
// that routes turn: one of 10,081 edges (71 x 72 crossings about 70 m
// apart) from corner to corner, the longest route there is, through Route
// (joining the graph at the nearest point of the nearest edge, A*) and the
// A* search alone; and one of 10,000 crossings with both ends in the middle
// of a block side, off every vertex. Goal: a route in under 2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/map/WalkwayGraph.h"

namespace {

using Mirvel::Platform::Map::Vector2d;
using Mirvel::Platform::Map::WalkwayGraph;

constexpr int kRows = 71;
constexpr int kCols = 72;

// A street grid of rows x cols crossings about 70 m apart, every seventh
// block side missing so that routes turn; up to maxEdges of the removed
// sides come back as diagonals.
WalkwayGraph BuildGrid(int rows, int cols, std::size_t maxEdges) {
  WalkwayGraph g;
  std::vector<int> ids;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ids.push_back(g.AddNode({48.10 + r * 0.00063, 11.50 + c * 0.00094}));
  int side = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int id = ids[static_cast<std::size_t>(r * cols + c)];
      if (c + 1 < cols && ++side % 7 != 0) g.AddEdge(id, ids[static_cast<std::size_t>(r * cols + c + 1)]);
      if (r + 1 < rows && ++side % 7 != 0) g.AddEdge(id, ids[static_cast<std::size_t>((r + 1) * cols + c)]);
    }
  for (int r = 0; r + 1 < rows && g.EdgeCount() < maxEdges; ++r)
    for (int c = 0; c + 1 < cols && g.EdgeCount() < maxEdges; c += 3)
      g.AddEdge(ids[static_cast<std::size_t>(r * cols + c)], ids[static_cast<std::size_t>((r + 1) * cols + c + 1)]);
  return g;
}

const WalkwayGraph& Grid() {
  static const WalkwayGraph graph = BuildGrid(kRows, kCols, 10081);
  return graph;
}

// 10,000 crossings (100 x 100).
constexpr int kBigSide = 100;
const WalkwayGraph& BigGrid() {
  static const WalkwayGraph graph = BuildGrid(kBigSide, kBigSide, 0);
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

void BM_WalkwayRouteBetweenVertices(benchmark::State& state) {
  const WalkwayGraph& graph = BigGrid();
  // 4 m beside the first block side, a third of the way along; 3 m beside
  // the last one, two thirds of the way along: both join mid-edge.
  const Vector2d from{48.10 - 0.000036, 11.50 + 0.00094 / 3.0};
  const Vector2d to{48.10 + (kBigSide - 1) * 0.00063 + 0.000027, 11.50 + (kBigSide - 2) * 0.00094 + 0.00094 * 2.0 / 3.0};
  for (auto _ : state) {
    auto route = graph.Route({from, to});
    benchmark::DoNotOptimize(route);
    if (!route.followsGraph) state.SkipWithError("the route left the graph");
  }
  state.counters["edges"] = static_cast<double>(graph.EdgeCount());
  state.counters["nodes"] = static_cast<double>(graph.NodeCount());
}
BENCHMARK(BM_WalkwayRouteBetweenVertices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
