/*
 * Builds a network of walkways from GeoJSON lines and finds routes over it. FromFile loads the
 * text for FromGeoJson, whose Reader turns positions into nodes and edges; JoinCrossings then
 * splits edges where lines cross, and the finished graph is shared as const. Route snaps each
 * waypoint to the network with NearestJoin and links neighbours with PathBetween, an A* search.
 * nodes_ and edges_ run in parallel by node id. index_ finds existing nodes during building and is
 * cleared at the end, so nodes must not be added after that.
 */
#include "platform/map/WalkwayGraph.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <queue>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace Mirvel::Platform::Map {

namespace {

// The search estimates rest on this radius. It must not exceed the one behind GreatCircleMeters,
// or they could overestimate and A* could miss the shortest path.
constexpr double kEarthRadiusMeters = 6378137.0;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Node keys are degrees times this, rounded: steps of 1e-7 degrees, about a centimetre of
// latitude. 48.12345678 and 48.12345682 both give 481234568 and so share a node.
constexpr double kKeyScale = 1e7;
// GeoJSON nests a few levels; a deeper text is not a walkway file and would
// only cost the parser stack.
constexpr int kMaxNesting = 32;

using Json = nlohmann::json;

// Walks the JSON tree and fills graph on the way. Each Read method returns false at the first
// fault, with status and error set by Fail, and its callers pass that false straight up;
// FromGeoJson then drops the half-built graph.
struct Reader {
  WalkwayGraph graph;
  // Counts positions over all lines, repeated ones included, so many short lines meet the same
  // limit as one long line.
  std::size_t positions = 0;
  WalkwayGraph::LoadStatus status = WalkwayGraph::LoadStatus::Ok;
  std::string error;

  // Returns false so that a caller can record the fault and leave in one statement.
  bool Fail(WalkwayGraph::LoadStatus s, std::string text) {
    status = s;
    error = std::move(text);
    return false;
  }

  // A GeoJSON position: [longitude, latitude] or [longitude, latitude, altitude].
  bool ReadPosition(const Json& p, Vector2d& out) {
    if (!p.is_array() || p.size() < 2 || p.size() > 3)
      return Fail(WalkwayGraph::LoadStatus::BadPosition, "a position is not two or three numbers");
    for (const Json& n : p)
      if (!n.is_number()) return Fail(WalkwayGraph::LoadStatus::BadPosition, "a position holds something else than numbers");
    out = {p[1].get<double>(), p[0].get<double>()};
    // The altitude must be finite, although it is not stored.
    if (!IsValidLatLon(out) || (p.size() == 3 && !std::isfinite(p[2].get<double>())))
      return Fail(WalkwayGraph::LoadStatus::BadPosition, "a position is out of range");
    return true;
  }

  // Links consecutive positions. Lines that share a position share its node, which is how
  // junctions arise: A-B-C and D-B-E give five nodes and four edges, with B joining both lines.
  bool ReadLine(const Json& coordinates) {
    if (!coordinates.is_array() || coordinates.size() < 2)
      return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a line has fewer than two positions");
    // Added and tested before any node of this line is created.
    positions += coordinates.size();
    if (positions > WalkwayGraph::kMaxPositions)
      return Fail(WalkwayGraph::LoadStatus::TooManyPositions, "more positions than a walkway file may hold");
    int previous = -1;
    for (const Json& p : coordinates) {
      Vector2d latLon;
      if (!ReadPosition(p, latLon)) return false;
      const int node = graph.AddNode(latLon);
      // A position repeated in a row yields the same node twice, and AddEdge ignores that pair.
      if (previous >= 0) graph.AddEdge(previous, node);
      previous = node;
    }
    return true;
  }

  // Recurses into geometry collections; the nesting limit checked before parsing also bounds this
  // recursion.
  bool ReadGeometry(const Json& g) {
    if (!g.is_object()) return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a geometry is not an object");
    const auto type = g.find("type");
    if (type == g.end() || !type->is_string()) return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a geometry has no type");
    const std::string& t = type->get_ref<const std::string&>();
    const auto coordinates = g.find("coordinates");
    if (t == "LineString") {
      if (coordinates == g.end()) return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a line has no coordinates");
      return ReadLine(*coordinates);
    }
    if (t == "MultiLineString") {
      if (coordinates == g.end() || !coordinates->is_array())
        return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a multi-line has no coordinates");
      for (const Json& line : *coordinates)
        if (!ReadLine(line)) return false;
      return true;
    }
    if (t == "GeometryCollection") {
      const auto geometries = g.find("geometries");
      if (geometries == g.end() || !geometries->is_array())
        return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a geometry collection has no geometries");
      for (const Json& inner : *geometries)
        if (!ReadGeometry(inner)) return false;
      return true;
    }
    return true;  // points, polygons: not paths
  }

  // Members of a collection come back through this method, so a bare geometry among the features
  // is read as well.
  bool ReadObject(const Json& root) {
    if (!root.is_object()) return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "the text is not a GeoJSON object");
    const auto type = root.find("type");
    if (type == root.end() || !type->is_string()) return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "no type");
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "FeatureCollection") {
      const auto features = root.find("features");
      if (features == root.end() || !features->is_array())
        return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a feature collection has no features");
      for (const Json& f : *features)
        if (!ReadObject(f)) return false;
      return true;
    }
    if (t == "Feature") {
      const auto geometry = root.find("geometry");
      if (geometry == root.end()) return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a feature has no geometry");
      // A null geometry is legal GeoJSON for a feature without a place; it adds nothing and is no
      // fault.
      return geometry->is_null() || ReadGeometry(*geometry);
    }
    return ReadGeometry(root);
  }
};

}  // namespace

const char* ToString(WalkwayGraph::LoadStatus status) {
  switch (status) {
    case WalkwayGraph::LoadStatus::Ok: return "Ok";
    case WalkwayGraph::LoadStatus::Unreadable: return "Unreadable";
    case WalkwayGraph::LoadStatus::TooLarge: return "TooLarge";
    case WalkwayGraph::LoadStatus::NotJson: return "NotJson";
    case WalkwayGraph::LoadStatus::NotGeoJson: return "NotGeoJson";
    case WalkwayGraph::LoadStatus::BadPosition: return "BadPosition";
    case WalkwayGraph::LoadStatus::TooManyPositions: return "TooManyPositions";
    case WalkwayGraph::LoadStatus::NoPaths: return "NoPaths";
  }
  return "?";
}

// Runs from cheap checks to costly work: size, nesting, parsing, reading, then joining. The graph
// pointer is null for every status but Ok.
WalkwayGraph::LoadResult WalkwayGraph::FromGeoJson(std::string_view text) {
  if (text.size() > kMaxFileBytes) return {LoadStatus::TooLarge, "the walkway file is too large", nullptr};
  if (!JsonNestingWithin(text, kMaxNesting)) return {LoadStatus::NotGeoJson, "the text nests too deeply", nullptr};
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) return {LoadStatus::NotJson, "the text is not JSON", nullptr};
  Reader reader;
  if (!reader.ReadObject(root)) return {reader.status, reader.error, nullptr};
  // Text that is valid but holds only points or polygons ends here.
  if (reader.graph.EdgeCount() == 0) return {LoadStatus::NoPaths, "the file holds no paths", nullptr};
  reader.graph.JoinCrossings();
  // Must follow JoinCrossings, which still looks up nodes by key. The searches do not use the
  // index, so its memory is given back.
  reader.graph.index_.clear();
  return {LoadStatus::Ok, {}, std::make_shared<const WalkwayGraph>(std::move(reader.graph))};
}

WalkwayGraph::LoadResult WalkwayGraph::FromFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {LoadStatus::Unreadable, "the walkway file cannot be read", nullptr};
  // The size is checked before the buffer is allocated, so a huge file costs no memory.
  if (size > kMaxFileBytes) return {LoadStatus::TooLarge, "the walkway file is too large", nullptr};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {LoadStatus::Unreadable, "the walkway file cannot be read", nullptr};
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives a short read and is refused rather than
  // parsed in part.
  if (in.gcount() != static_cast<std::streamsize>(size))
    return {LoadStatus::Unreadable, "the walkway file cannot be read", nullptr};
  return FromGeoJson(text);
}

// Returns -1 for an invalid position. AddEdge ignores negative ids, so the result can be passed on
// unchecked.
int WalkwayGraph::AddNode(const Vector2d& latLon) {
  if (!IsValidLatLon(latLon)) return -1;
  return FindOrAddNode(latLon);
}

// Returns the node whose rounded key matches, or appends a new one. The first position seen for a
// key stays the node's position.
int WalkwayGraph::FindOrAddNode(const Vector2d& latLon) {
  const std::pair<std::int64_t, std::int64_t> key{std::llround(latLon.x * kKeyScale), std::llround(latLon.y * kKeyScale)};
  if (auto it = index_.find(key); it != index_.end()) return it->second;
  Node node;
  node.latLon = latLon;
  const double lat = latLon.x * kDegToRad, lon = latLon.y * kDegToRad;
  // The place as a unit vector, stored so that the search estimates need no trigonometry per node.
  node.ux = std::cos(lat) * std::cos(lon);
  node.uy = std::cos(lat) * std::sin(lon);
  node.uz = std::sin(lat);
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back(node);
  // Every node needs its own edge list, even an empty one, because edges_ is indexed by node id.
  edges_.emplace_back();
  index_.emplace(key, id);
  return id;
}

// Edges work in both directions: each is stored in the lists of both ends but counted once.
// Unknown ids, loops and repeated edges are ignored.
void WalkwayGraph::AddEdge(int a, int b) {
  const int n = static_cast<int>(nodes_.size());
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
  for (const Edge& e : edges_[static_cast<std::size_t>(a)])
    if (e.to == b) return;
  const double meters = GreatCircleMeters(nodes_[static_cast<std::size_t>(a)].latLon, nodes_[static_cast<std::size_t>(b)].latLon);
  edges_[static_cast<std::size_t>(a)].push_back({b, meters});
  edges_[static_cast<std::size_t>(b)].push_back({a, meters});
  // NearestJoin prunes with this value, so it must never be below the length of a real edge.
  // RemoveEdge leaves it alone; a value that is too large only weakens the pruning.
  longestEdgeMeters_ = std::max(longestEdgeMeters_, meters);
  ++edgeCount_;
}

// Straight-line distance through the sphere between two nodes, used as the A* lower bound.
double WalkwayGraph::Heuristic(int a, int b) const {
  const Node& p = nodes_[static_cast<std::size_t>(a)];
  const Node& q = nodes_[static_cast<std::size_t>(b)];
  const double dx = p.ux - q.ux, dy = p.uy - q.uy, dz = p.uz - q.uz;
  // The chord is shorter than the arc, and the arc than any walk; the small
  // margin keeps rounding from overestimating.
  return kEarthRadiusMeters * std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 - 1e-9);
}

// Scans all nodes; on a tie the lowest id wins. The pair holds the node id and its distance in
// metres.
std::optional<std::pair<int, double>> WalkwayGraph::NearestNode(const Vector2d& latLon) const {
  if (nodes_.empty() || !IsValidLatLon(latLon)) return std::nullopt;
  // The flat-earth distance ranks the nodes of a tour area as the sphere
  // does, at a fraction of the cost; only the winner is measured properly.
  const double cosLat = std::cos(latLon.x * kDegToRad);
  int best = 0;
  double bestSquare = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const double dLat = nodes_[i].latLon.x - latLon.x;
    double dLon = std::fabs(nodes_[i].latLon.y - latLon.y);
    // Takes the short way across the 180 degree meridian: 179.9 and -179.9 differ by 359.8, which
    // becomes 0.2.
    if (dLon > 180.0) dLon = 360.0 - dLon;
    dLon *= cosLat;
    const double square = dLat * dLat + dLon * dLon;
    if (square < bestSquare) {
      bestSquare = square;
      best = static_cast<int>(i);
    }
  }
  return std::make_pair(best, GreatCircleMeters(latLon, nodes_[static_cast<std::size_t>(best)].latLon));
}

// A* from node to node. Gives nothing for an unknown id or an unreachable target; equal ends give
// a single point and distance 0.
std::optional<WalkwayGraph::Path> WalkwayGraph::ShortestPath(int from, int to) const {
  const int n = static_cast<int>(nodes_.size());
  if (from < 0 || to < 0 || from >= n || to >= n) return std::nullopt;
  std::vector<double> g(nodes_.size(), std::numeric_limits<double>::infinity());
  std::vector<int> cameFrom(nodes_.size(), -1);
  using Entry = std::pair<double, int>;  // f, node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  g[static_cast<std::size_t>(from)] = 0.0;
  open.push({Heuristic(from, to), from});
  while (!open.empty()) {
    const auto [f, node] = open.top();
    open.pop();
    const double gNode = g[static_cast<std::size_t>(node)];
    // The queue cannot lower an entry, so a better way to a node is pushed as a second one. If a
    // node queued at 120 is later queued at 100, the entry of 120 is skipped here.
    if (f > gNode + Heuristic(node, to) + 1e-9) continue;  // a stale entry
    // The estimate does not exceed the true remainder, so once the target is taken from the queue
    // no other way can be shorter.
    if (node == to) break;
    for (const Edge& e : edges_[static_cast<std::size_t>(node)]) {
      const double candidate = gNode + e.meters;
      if (candidate < g[static_cast<std::size_t>(e.to)]) {
        g[static_cast<std::size_t>(e.to)] = candidate;
        cameFrom[static_cast<std::size_t>(e.to)] = node;
        open.push({candidate + Heuristic(e.to, to), e.to});
      }
    }
  }
  if (!std::isfinite(g[static_cast<std::size_t>(to)])) return std::nullopt;
  Path path;
  path.distance = g[static_cast<std::size_t>(to)];
  // Follows the predecessors back to the start, whose entry is still -1, so the points need
  // reversing afterwards.
  for (int node = to; node >= 0; node = cameFrom[static_cast<std::size_t>(node)])
    path.points.push_back(nodes_[static_cast<std::size_t>(node)].latLon);
  std::reverse(path.points.begin(), path.points.end());
  return path;
}

// Joins the waypoints leg by leg. A leg whose ends both snap within maxSnapMeters and are
// connected follows the graph; any other becomes a straight line and clears followsGraph for the
// whole route, while later legs still try the graph. Fewer than two waypoints give the default
// result.
WalkwayGraph::RouteResult WalkwayGraph::Route(const std::vector<Vector2d>& waypoints, double maxSnapMeters) const {
  RouteResult result;
  if (waypoints.size() < 2) return result;
  result.followsGraph = true;
  std::vector<Vector2d>& points = result.route.geometry;
  // Skips a point equal to the last one, since a leg starts where the previous one ended and a
  // join may lie exactly on its waypoint.
  auto append = [&points](const Vector2d& p) {
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  };
  std::optional<Join> next = NearestJoin(waypoints[0]);
  for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
    const Vector2d& a = waypoints[i];
    const Vector2d& b = waypoints[i + 1];
    const std::optional<Join> ja = next;
    const std::optional<Join> jb = NearestJoin(b);
    // The end of this leg starts the next, so each waypoint is snapped only once.
    next = jb;
    std::optional<Path> path;
    if (ja && jb && ja->meters <= maxSnapMeters && jb->meters <= maxSnapMeters) path = PathBetween(*ja, *jb);
    append(a);
    if (path) {
      for (const Vector2d& p : path->points) append(p);
      // The walk to and from the network counts too: 8 m to it, 120 m along it and 5 m from it
      // make 133 m.
      result.route.distance += ja->meters + path->distance + jb->meters;
    } else {
      result.followsGraph = false;
      result.route.distance += GreatCircleMeters(a, b);
    }
    append(b);
  }
  // A route between equal waypoints still has its two ends.
  if (points.size() == 1) points.push_back(points.front());
  return result;
}

// Finds the closest place on any edge, not only at nodes. The result names the edge by its ends a
// and b, with t the fraction from a to b; b is -1 for a node without edges.
std::optional<WalkwayGraph::Join> WalkwayGraph::NearestJoin(const Vector2d& latLon) const {
  if (nodes_.empty() || !IsValidLatLon(latLon)) return std::nullopt;
  // Flat-earth metres around the place (scaled degrees) rank the edges of a
  // tour area as the sphere does; only the winner is measured properly.
  const double cosLat = std::cos(latLon.x * kDegToRad);
  // Moves the looked-up place to the origin, so a point's distance is simply its vector's length.
  auto local = [&](const Vector2d& p) {
    double dLon = p.y - latLon.y;
    if (dLon > 180.0) dLon -= 360.0;
    if (dLon < -180.0) dLon += 360.0;
    return Vector2d{dLon * cosLat, p.x - latLon.x};
  };
  Join best;
  double bestSquare = std::numeric_limits<double>::infinity();
  // The longest edge in the flat frame's units (a degree is at least 110 km
  // there), with a margin for the flat frame's own error.
  const double longest = longestEdgeMeters_ / 110000.0 * 1.01 + 1e-9;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const Vector2d a = local(nodes_[i].latLon);
    const auto& edges = edges_[i];
    if (!edges.empty() && std::isfinite(bestSquare)) {
      // No point of an edge is farther from its end node than the longest edge. If the node is 10
      // units away and the longest edge is 3, its edges stay at least 7 away and can be skipped
      // once something nearer is known.
      const double beyond = std::sqrt(a.SqrMagnitude()) - longest;
      if (beyond > 0.0 && beyond * beyond > bestSquare) continue;
    }
    // A node without edges has no segment to project on, so it competes as a point.
    if (edges.empty()) {
      const double square = a.SqrMagnitude();
      if (square < bestSquare) {
        bestSquare = square;
        best = {static_cast<int>(i), -1, 0.0, {}, 0.0};
      }
      continue;
    }
    for (const Edge& e : edges) {
      if (e.to < static_cast<int>(i)) continue;  // each edge once
      const Vector2d d = local(nodes_[static_cast<std::size_t>(e.to)].latLon) - a;
      const double length = d.SqrMagnitude();
      // Projects the origin onto the edge; length is the squared length. With a = (-1, 2) and d =
      // (4, 0), t = 4 / 16 = 0.25 and the nearest point is (0, 2). An edge of no length keeps t at
      // 0.
      double t = length > 0.0 ? -(a.x * d.x + a.y * d.y) / length : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double square = (a + d * t).SqrMagnitude();
      if (square < bestSquare) {
        bestSquare = square;
        best = {static_cast<int>(i), e.to, t, {}, 0.0};
      }
    }
  }
  const Vector2d& pa = nodes_[static_cast<std::size_t>(best.a)].latLon;
  // At the ends the node's own position is copied instead of interpolated, so later equality tests
  // recognise it and drop the duplicate point.
  if (best.b < 0 || best.t <= 0.0) {
    best.t = 0.0;
    best.latLon = pa;
  } else if (best.t >= 1.0) {
    best.latLon = nodes_[static_cast<std::size_t>(best.b)].latLon;
  } else {
    best.latLon = Vector2d::Lerp(pa, nodes_[static_cast<std::size_t>(best.b)].latLon, best.t);
  }
  best.meters = GreatCircleMeters(latLon, best.latLon);
  return best;
}

// Finds the shortest way between two joins, which may lie inside edges. Its distance covers only
// the part on the network; Route adds the way to and from it.
std::optional<WalkwayGraph::Path> WalkwayGraph::PathBetween(const Join& from, const Join& to) const {
  const int n = static_cast<int>(nodes_.size());
  if (from.a < 0 || to.a < 0 || from.a >= n || to.a >= n) return std::nullopt;
  struct End {
    int node;
    double meters;  // from the join's point to the node
  };
  // A join at a node is that node; one inside an edge reaches both its ends.
  auto ends = [this](const Join& j) {
    std::vector<End> out;
    if (j.b < 0 || j.t <= 0.0) {
      out.push_back({j.a, 0.0});
    } else if (j.t >= 1.0) {
      out.push_back({j.b, 0.0});
    } else {
      out.push_back({j.a, GreatCircleMeters(j.latLon, nodes_[static_cast<std::size_t>(j.a)].latLon)});
      out.push_back({j.b, GreatCircleMeters(j.latLon, nodes_[static_cast<std::size_t>(j.b)].latLon)});
    }
    return out;
  };
  const std::vector<End> starts = ends(from);
  const std::vector<End> goals = ends(to);
  Path path;
  auto append = [&path](const Vector2d& p) {
    if (path.points.empty() || !(path.points.back() == p)) path.points.push_back(p);
  };
  // Both inside one edge: straight along it, shorter than any way round.
  const bool interior = starts.size() == 2 && goals.size() == 2;
  // The same edge may be named from either end. On a 100 m edge with joins at 0.2 and 0.7 this
  // gives about 50 m, where the search below would first have to walk to an end.
  if (interior && ((from.a == to.a && from.b == to.b) || (from.a == to.b && from.b == to.a))) {
    append(from.latLon);
    append(to.latLon);
    path.distance = GreatCircleMeters(from.latLon, to.latLon);
    return path;
  }

  // A* over the graph with one more node, the goal, reached from the ends
  // of the target's edge.
  const int goal = n;
  const double lat = to.latLon.x * kDegToRad, lon = to.latLon.y * kDegToRad;
  const double gx = std::cos(lat) * std::cos(lon), gy = std::cos(lat) * std::sin(lon), gz = std::sin(lat);
  // Each node's estimate is worked out once: a search across a city meets
  // most nodes several times.
  std::vector<double> h(nodes_.size() + 1, -1.0);
  // Negative marks an estimate not worked out yet, which is clear because real ones are zero or
  // more. The goal's own is zero.
  h[static_cast<std::size_t>(goal)] = 0.0;
  auto heuristic = [&](int node) {
    double& cached = h[static_cast<std::size_t>(node)];
    if (cached < 0.0) {
      const Node& p = nodes_[static_cast<std::size_t>(node)];
      const double dx = p.ux - gx, dy = p.uy - gy, dz = p.uz - gz;
      cached = kEarthRadiusMeters * std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 - 1e-9);
    }
    return cached;
  };
  std::vector<double> g(nodes_.size() + 1, std::numeric_limits<double>::infinity());
  std::vector<int> cameFrom(nodes_.size() + 1, -1);
  using Entry = std::pair<double, int>;  // f, node
  std::vector<Entry> storage;
  storage.reserve(nodes_.size() / 4 + 16);
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open(std::greater<>{}, std::move(storage));
  // Seeds the search with every start end at its distance from the join, so it weighs leaving the
  // edge either way.
  for (const End& s : starts)
    if (s.meters < g[static_cast<std::size_t>(s.node)]) {
      g[static_cast<std::size_t>(s.node)] = s.meters;
      open.push({s.meters + heuristic(s.node), s.node});
    }
  while (!open.empty()) {
    const auto [f, node] = open.top();
    open.pop();
    // Must come before the edge lookup: the goal's id is one past the last node and has no entry
    // in edges_.
    if (node == goal) break;
    const double gNode = g[static_cast<std::size_t>(node)];
    if (f > gNode + heuristic(node) + 1e-9) continue;  // a stale entry
    for (const Edge& e : edges_[static_cast<std::size_t>(node)]) {
      const double candidate = gNode + e.meters;
      if (candidate < g[static_cast<std::size_t>(e.to)]) {
        g[static_cast<std::size_t>(e.to)] = candidate;
        cameFrom[static_cast<std::size_t>(e.to)] = node;
        open.push({candidate + heuristic(e.to), e.to});
      }
    }
    // Adds the last stretch, from an end of the target's edge to the join. Reaching the goal does
    // not stop the search; it ends when the goal is taken from the queue, since the other end may
    // still be shorter.
    for (const End& t : goals)
      if (t.node == node && gNode + t.meters < g[static_cast<std::size_t>(goal)]) {
        g[static_cast<std::size_t>(goal)] = gNode + t.meters;
        cameFrom[static_cast<std::size_t>(goal)] = node;
        open.push({g[static_cast<std::size_t>(goal)], goal});
      }
  }
  if (!std::isfinite(g[static_cast<std::size_t>(goal)])) return std::nullopt;
  path.distance = g[static_cast<std::size_t>(goal)];
  // Collected from goal to start, with the joins' own points at both ends, then appended in
  // reverse. A join lying on a node equals that node's point, and append keeps just one of them.
  std::vector<Vector2d> reversed{to.latLon};
  for (int node = cameFrom[static_cast<std::size_t>(goal)]; node >= 0; node = cameFrom[static_cast<std::size_t>(node)])
    reversed.push_back(nodes_[static_cast<std::size_t>(node)].latLon);
  reversed.push_back(from.latLon);
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) append(*it);
  return path;
}

// Takes the edge out of both lists and lowers the count once; an edge that does not exist changes
// nothing.
void WalkwayGraph::RemoveEdge(int a, int b) {
  auto drop = [this](int from, int to) {
    auto& list = edges_[static_cast<std::size_t>(from)];
    const auto before = list.size();
    std::erase_if(list, [to](const Edge& e) { return e.to == to; });
    return list.size() != before;
  };
  if (drop(a, b) && drop(b, a)) --edgeCount_;
}

// Makes lines that cross without a common position meet in a node. It lists the edges as segments,
// sorts them into a grid, tests pairs within each cell, gathers the split points and only then
// rebuilds the edges. Returns the number of nodes added, which can be 0 even if edges were split
// at existing nodes.
std::size_t WalkwayGraph::JoinCrossings() {
  struct Segment {
    int a, b;
    double minX, minY, maxX, maxY;
  };
  if (nodes_.empty()) return 0;
  // One flat frame for the whole area (scaled degrees); a tour area is
  // small enough that straight lines stay straight in it.
  double minLat = 90.0, maxLat = -90.0;
  for (const Node& node : nodes_) {
    minLat = std::min(minLat, node.latLon.x);
    maxLat = std::max(maxLat, node.latLon.x);
  }
  const double cosLat = std::cos((minLat + maxLat) * 0.5 * kDegToRad);
  auto flat = [&](int node) {
    const Vector2d& p = nodes_[static_cast<std::size_t>(node)].latLon;
    return Vector2d{p.y * cosLat, p.x};
  };
  // Segments hold node ids rather than pointers, so they stay valid while nodes_ grows below.
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    for (const Edge& e : edges_[i]) {
      if (e.to < static_cast<int>(i)) continue;
      const Vector2d p = flat(static_cast<int>(i)), q = flat(e.to);
      segments.push_back({static_cast<int>(i), e.to, std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                          std::max(p.y, q.y)});
    }
  if (segments.size() < 2) return 0;
  double x0 = segments[0].minX, y0 = segments[0].minY, x1 = segments[0].maxX, y1 = segments[0].maxY;
  for (const Segment& s : segments) {
    x0 = std::min(x0, s.minX);
    y0 = std::min(y0, s.minY);
    x1 = std::max(x1, s.maxX);
    y1 = std::max(y1, s.maxY);
  }
  // A grid of about one segment a cell; a file of long lines across the
  // whole area would fill every cell, so the work is bounded and such a
  // file keeps its crossings unjoined.
  constexpr std::size_t kMaxCellEntries = 16'000'000;
  // 10,000 segments give a grid of 100 by 100 cells; the upper limit bounds the memory for the
  // cells.
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(segments.size()))), 1, 2048);
  // The lower limit avoids a division by zero when all the segments lie on one level or upright
  // line.
  const double cellX = std::max((x1 - x0) / side, 1e-12), cellY = std::max((y1 - y0) / side, 1e-12);
  auto cellOf = [&](double v, double origin, double cell) {
    // A value on the far border would fall into cell number side; clamping keeps it in the last
    // one.
    return std::clamp(static_cast<int>((v - origin) / cell), 0, side - 1);
  };
  std::vector<std::vector<int>> cells(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  std::size_t entries = 0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    const int cx0 = cellOf(s.minX, x0, cellX), cx1 = cellOf(s.maxX, x0, cellX);
    const int cy0 = cellOf(s.minY, y0, cellY), cy1 = cellOf(s.maxY, y0, cellY);
    entries += static_cast<std::size_t>(cx1 - cx0 + 1) * static_cast<std::size_t>(cy1 - cy0 + 1);
    // Counted before the cells are filled and before any edge has changed, so stopping here leaves
    // the graph whole.
    if (entries > kMaxCellEntries) return 0;
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx)
        cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(side) + static_cast<std::size_t>(cx)].push_back(
            static_cast<int>(k));
  }

  // Where a crossing lies within this of a line's end, the end is the crossing.
  constexpr double kEndDegrees = 5e-7;  // about 5 cm
  // For each segment, the fractions along it where it must be split and the nodes to put there.
  std::vector<std::vector<std::pair<double, int>>> splits(segments.size());
  std::size_t added = 0;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const auto& here = cells[c];
    const int cx = static_cast<int>(c % static_cast<std::size_t>(side)), cy = static_cast<int>(c / static_cast<std::size_t>(side));
    for (std::size_t i = 0; i < here.size(); ++i)
      for (std::size_t j = i + 1; j < here.size(); ++j) {
        const Segment& s = segments[static_cast<std::size_t>(here[i])];
        const Segment& u = segments[static_cast<std::size_t>(here[j])];
        // Segments with a common end node are already joined.
        if (s.a == u.a || s.a == u.b || s.b == u.a || s.b == u.b) continue;
        // The lower corner of the overlap of both boxes. It lies in a cell that both segments were
        // entered in, so exactly one cell handles the pair.
        const double ox0 = std::max(s.minX, u.minX), oy0 = std::max(s.minY, u.minY);
        if (ox0 > std::min(s.maxX, u.maxX) || oy0 > std::min(s.maxY, u.maxY)) continue;
        // A pair sharing several cells is looked at in the first of them only.
        if (cellOf(ox0, x0, cellX) != cx || cellOf(oy0, y0, cellY) != cy) continue;
        const Vector2d p = flat(s.a), r = flat(s.b) - p;
        const Vector2d q = flat(u.a), d = flat(u.b) - q;
        const double denominator = r.x * d.y - r.y * d.x;
        const double lr = r.Magnitude(), ld = d.Magnitude();
        // Also catches a segment of no length, for which both sides are 0, before the divisions by
        // lr and ld.
        if (std::fabs(denominator) <= 1e-12 * lr * ld) continue;  // parallel
        const Vector2d w = q - p;
        // Solves p + t * r = q + v * d. With p = (0, 0), r = (4, 0), q = (1, -1) and d = (0, 4)
        // the denominator is 16 and both t and v are 0.25, so the lines cross at (1, 0).
        const double t = (w.x * d.y - w.y * d.x) / denominator;
        const double v = (w.x * r.y - w.y * r.x) / denominator;
        // The tolerance as a fraction of each segment: for one 0.001 degrees long it is 0.0005. It
        // also lets a line that stops just short of another one join it.
        const double tEnd = kEndDegrees / lr, vEnd = kEndDegrees / ld;
        if (t < -tEnd || t > 1.0 + tEnd || v < -vEnd || v > 1.0 + vEnd) continue;
        int node;
        // Reusing a nearby end node avoids tiny edges beside it. Where a path ends on another, its
        // end node becomes the split point of the other.
        if (t <= tEnd) node = s.a;
        else if (t >= 1.0 - tEnd) node = s.b;
        else if (v <= vEnd) node = u.a;
        else if (v >= 1.0 - vEnd) node = u.b;
        else {
          const std::size_t before = nodes_.size();
          node = FindOrAddNode(Vector2d::Lerp(nodes_[static_cast<std::size_t>(s.a)].latLon,
                                              nodes_[static_cast<std::size_t>(s.b)].latLon, t));
          // The position may round to the key of an existing node, which is then reused and not
          // counted.
          if (nodes_.size() != before) ++added;
        }
        // A segment that already ends in the node needs no split, so at a T-junction only the line
        // running through is cut.
        if (node != s.a && node != s.b) splits[static_cast<std::size_t>(here[i])].push_back({t, node});
        if (node != u.a && node != u.b) splits[static_cast<std::size_t>(here[j])].push_back({v, node});
      }
  }
  for (std::size_t k = 0; k < segments.size(); ++k) {
    auto& list = splits[k];
    if (list.empty()) continue;
    // Puts the split nodes in order from a to b, so the pieces can be chained one after another.
    std::sort(list.begin(), list.end());
    const Segment& s = segments[k];
    // The whole edge has to go, or it would remain as a parallel way that bypasses the new
    // junctions.
    RemoveEdge(s.a, s.b);
    int previous = s.a;
    for (const auto& [t, node] : list) {
      // Splits N at 0.3 and M at 0.7 turn A-B into A-N, N-M and M-B, each measured anew by
      // AddEdge. The same node twice in a row is ignored there.
      AddEdge(previous, node);
      previous = node;
    }
    AddEdge(previous, s.b);
  }
  return added;
}

}  // namespace Mirvel::Platform::Map
