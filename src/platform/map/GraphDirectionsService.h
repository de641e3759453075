// GraphDirectionsService: our embedded walking-directions service. It routes
// on the walkway graph the project ships (WalkwayGraph, GeoJSON), so the app
// finds its way without a server; where the graph does not reach, a leg is
// the straight line. It keeps the contract of IDirectionsService.
//
// The graph file is read on the world's worker pool with the first query (a
// file that cannot be read or is refused is logged once, and every route is
// then the straight line); each route is found on the worker pool too and
// delivered on the main thread in a later frame.
//
// Owner: DirectionsServices of its world (or a test). Answers that arrive
// after the service is gone are dropped.
// Thread rules: main thread only; the graph is shared read-only with workers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/map/Directions.h"
#include "platform/map/WalkwayGraph.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Map {

class GraphDirectionsService : public IDirectionsService {
 public:
  GraphDirectionsService(Engine::World& world, std::filesystem::path graphFile);
  GraphDirectionsService(Engine::World& world, std::shared_ptr<const WalkwayGraph> graph);
  ~GraphDirectionsService() override;
  GraphDirectionsService(const GraphDirectionsService&) = delete;
  GraphDirectionsService& operator=(const GraphDirectionsService&) = delete;

  // Set before the first query; later changes count for later queries.
  double maxSnapMeters = WalkwayGraph::kDefaultMaxSnapMeters;

  DirectionsRequestHandle Query(DirectionsQuery query, DirectionsCallback done) override;

  // How reading the graph ended; none before the first query's reply.
  std::optional<WalkwayGraph::LoadStatus> GraphLoadStatus() const { return loadStatus_; }

  // Raised on the main thread before a route is delivered; followsGraph is
  // false when some leg fell back to the straight line.
  Engine::Event<const DirectionsRoute&, bool> OnRouted;

 private:
  struct Source;
  Engine::World& world_;
  std::shared_ptr<Source> source_;
  std::shared_ptr<Engine::WeakFlag> alive_ = std::make_shared<Engine::WeakFlag>();
  std::optional<WalkwayGraph::LoadStatus> loadStatus_;
  bool loggedLoad_ = false;
};

}  // namespace Mirvel::Platform::Map
