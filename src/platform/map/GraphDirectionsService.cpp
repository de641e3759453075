/*
 * Answers a query in two halves: work finds the route on a worker, then reply delivers it on the
 * main thread. The graph lives in Source, which the service shares with its pending jobs, so a
 * worker can finish after the service is destroyed. The handle's shared state carries a cancel
 * from the caller to reply, which reads it just before choosing the answer.
 */
#include "platform/map/GraphDirectionsService.h"

#include <mutex>
#include <string>

#include "engine/Log.h"
#include "engine/World.h"

namespace Mirvel::Platform::Map {

struct GraphDirectionsService::Source {
  std::mutex mutex;
  std::filesystem::path file;
  bool read = false;
  WalkwayGraph::LoadResult loaded;

  // Reads the file once, on whichever worker comes first.
  std::pair<std::shared_ptr<const WalkwayGraph>, WalkwayGraph::LoadResult> Get() {
    std::lock_guard lock(mutex);
    if (!read) {
      // Set whatever the outcome, so a file that fails is not tried again. The lock is held while
      // reading, so other workers wait for that one result.
      read = true;
      loaded = WalkwayGraph::FromFile(file);
    }
    // The graph travels as the first member; the result beside it carries only status and error,
    // with its own graph pointer null.
    return {loaded.graph, WalkwayGraph::LoadResult{loaded.status, loaded.error, nullptr}};
  }
};

GraphDirectionsService::GraphDirectionsService(Engine::World& world, std::filesystem::path graphFile)
    : world_(world), source_(std::make_shared<Source>()) {
  source_->file = std::move(graphFile);
}

GraphDirectionsService::GraphDirectionsService(Engine::World& world, std::shared_ptr<const WalkwayGraph> graph)
    : world_(world), source_(std::make_shared<Source>()) {
  // Marked as read, so Get hands out this graph and never opens a file.
  source_->read = true;
  source_->loaded.status = graph ? WalkwayGraph::LoadStatus::Ok : WalkwayGraph::LoadStatus::NoPaths;
  source_->loaded.graph = std::move(graph);
}

GraphDirectionsService::~GraphDirectionsService() { alive_->alive.store(false); }

DirectionsRequestHandle GraphDirectionsService::Query(DirectionsQuery query, DirectionsCallback done) {
  auto state = std::make_shared<internal::DirectionsRequestState>();
  bool valid = query.waypoints.size() >= 2;
  for (const Vector2d& p : query.waypoints) valid = valid && IsValidLatLon(p);

  struct Outcome {
    WalkwayGraph::RouteResult result;
    WalkwayGraph::LoadStatus load = WalkwayGraph::LoadStatus::Ok;
    std::string loadError;
  };
  // An invalid query takes no waypoints along, so work returns at once without reading the graph.
  // It is still posted, so that done does not run inside Query.
  auto work = [source = source_, waypoints = valid ? std::move(query.waypoints) : std::vector<Vector2d>{},
               snap = maxSnapMeters]() {
    Outcome out;
    if (waypoints.size() < 2) return out;
    auto [graph, load] = source->Get();
    out.load = load.status;
    out.loadError = load.error;
    if (graph) {
      out.result = graph->Route(waypoints, snap);
    } else {
      // No graph: the straight line through the waypoints.
      out.result.route.geometry = waypoints;
      for (std::size_t i = 0; i + 1 < waypoints.size(); ++i)
        out.result.route.distance += GreatCircleMeters(waypoints[i], waypoints[i + 1]);
    }
    return out;
  };
  auto reply = [this, state, valid, done = std::move(done)](Outcome out) {
    if (valid && !loadStatus_) loadStatus_ = out.load;
    if (valid && out.load != WalkwayGraph::LoadStatus::Ok && !loggedLoad_) {
      loggedLoad_ = true;
      Engine::Log::Warning("Walkway graph not used (" + std::string(ToString(out.load)) + "): " + out.loadError);
    }
    // Set before done runs, so a Cancel from inside the callback does nothing.
    state->completed = true;
    DirectionsResponse response;
    if (state->cancelled) {
      response.status = DirectionsStatus::Cancelled;
    } else if (!valid) {
      response.status = DirectionsStatus::InvalidQuery;
    } else {
      // Listeners get the route before it is moved into the response, while its geometry is still
      // intact.
      OnRouted.Raise(out.result.route, out.result.followsGraph);
      response.status = DirectionsStatus::Ok;
      response.routes.push_back(std::move(out.result.route));
    }
    if (done) done(std::move(response));
  };
  // alive_ goes along because reply uses this, and the destructor clears the flag.
  world_.PostWork(std::move(work), std::move(reply), alive_);
  return DirectionsRequestHandle(state);
}

}  // namespace Mirvel::Platform::Map
