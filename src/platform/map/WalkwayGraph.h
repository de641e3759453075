// WalkwayGraph: the paths of a tour area as a graph for walking routes, read
// from GeoJSON (a FeatureCollection, Feature or bare geometry whose
// LineStrings and MultiLineStrings are the paths; other geometries are
// ignored). Every position of a line is a node, positions that agree to
// 1e-7 degrees (about a centimetre) are one node, and consecutive positions
// are joined by an edge both ways, weighted by its great-circle length.
//
// Route finds the shortest walk between waypoints by A* (the heuristic is the
// straight chord through the earth, never longer than any walk, so the first
// path found is the shortest). A waypoint joins the graph at its nearest node;
// when that node is farther than maxSnapMeters, or no path joins the two
// nodes, the leg is the straight line: the graph does not reach there.
//
// Outside input: the file is bounded in size and in positions, and a
// position that is not two or three finite numbers with a longitude in
// -180..180 and a latitude in -90..90 refuses the whole file, so a broken
// export never routes half a city.
//
// Immutable once built; a shared const graph may be read from any thread.
// Example: auto loaded = WalkwayGraph::FromFile(path); if (loaded.graph)
// loaded.graph->Route({user, station}).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/map/Directions.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Platform::Map {

class WalkwayGraph {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = 32u * 1024u * 1024u;
  static constexpr std::size_t kMaxPositions = 2'000'000;
  static constexpr double kDefaultMaxSnapMeters = 100.0;

  enum class LoadStatus { Ok, Unreadable, TooLarge, NotJson, NotGeoJson, BadPosition, TooManyPositions, NoPaths };

  struct LoadResult {
    LoadStatus status = LoadStatus::Unreadable;
    std::string error;  // for logs
    std::shared_ptr<const WalkwayGraph> graph;
  };

  struct Path {
    std::vector<Vector2d> points;
    double distance = 0.0;  // metres
  };

  struct RouteResult {
    DirectionsRoute route;
    // Every leg followed the graph (none fell back to the straight line).
    bool followsGraph = false;
  };

  static LoadResult FromGeoJson(std::string_view text);
  static LoadResult FromFile(const std::filesystem::path& path);

  // Building by hand (tests, generated graphs). A position that is not a
  // valid latitude/longitude is refused (-1); an edge between unknown or
  // equal nodes is ignored.
  int AddNode(const Vector2d& latLon);
  void AddEdge(int a, int b);

  std::size_t NodeCount() const { return nodes_.size(); }
  // Undirected edges.
  std::size_t EdgeCount() const { return edgeCount_; }
  const Vector2d& NodePosition(int node) const { return nodes_[static_cast<std::size_t>(node)].latLon; }

  // Where a place joins the graph: a point of edge a-b at fraction t from a
  // (t 0 is a itself), or the node a alone (b -1) when it lies on no edge.
  struct Join {
    int a = -1, b = -1;
    double t = 0.0;
    Vector2d latLon;
    double meters = 0.0;  // from the place
  };

  // The nearest node and its distance in metres; none for an empty graph.
  std::optional<std::pair<int, double>> NearestNode(const Vector2d& latLon) const;
  // The nearest point of the walkways (see Join); none for an empty graph.
  std::optional<Join> NearestJoin(const Vector2d& latLon) const;
  // Joins lines that cross or touch without a shared position (FromGeoJson
  // does it; a graph built by hand calls it when it is complete). Returns
  // the number of nodes added.
  std::size_t JoinCrossings();
  // The shortest path from node to node (both ends included); none when
  // they are not joined.
  std::optional<Path> ShortestPath(int from, int to) const;
  // The walk through the waypoints in order (see the header comment); fewer
  // than two waypoints give an empty route.
  RouteResult Route(const std::vector<Vector2d>& waypoints, double maxSnapMeters = kDefaultMaxSnapMeters) const;

 private:
  struct Node {
    Vector2d latLon;
    double ux = 0.0, uy = 0.0, uz = 0.0;  // on the unit sphere, for the heuristic
  };
  struct Edge {
    int to = 0;
    double meters = 0.0;
  };

  int FindOrAddNode(const Vector2d& latLon);
  void RemoveEdge(int a, int b);
  double Heuristic(int a, int b) const;
  // The shortest walk between two joins (points of the graph), both ends
  // included; none when they are not joined.
  std::optional<Path> PathBetween(const Join& from, const Join& to) const;

  std::vector<Node> nodes_;
  std::vector<std::vector<Edge>> edges_;
  std::size_t edgeCount_ = 0;
  // No edge is longer: a node this much farther than the best join so far
  // has no edge that could join nearer.
  double longestEdgeMeters_ = 0.0;
  struct KeyHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
      return std::hash<std::int64_t>()(k.first * 1'000'000'007LL ^ k.second);
    }
  };
  // Position rounded to 1e-7 degrees -> node.
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, int, KeyHash> index_;
};

const char* ToString(WalkwayGraph::LoadStatus status);

}  // namespace Mirvel::Platform::Map
