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

constexpr double kEarthRadiusMeters = 6378137.0;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kKeyScale = 1e7;
// GeoJSON nests a few levels; a deeper text is not a walkway file and would
// only cost the parser stack.
constexpr int kMaxNesting = 32;

using Json = nlohmann::json;

struct Reader {
  WalkwayGraph graph;
  std::size_t positions = 0;
  WalkwayGraph::LoadStatus status = WalkwayGraph::LoadStatus::Ok;
  std::string error;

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
    if (!IsValidLatLon(out) || (p.size() == 3 && !std::isfinite(p[2].get<double>())))
      return Fail(WalkwayGraph::LoadStatus::BadPosition, "a position is out of range");
    return true;
  }

  bool ReadLine(const Json& coordinates) {
    if (!coordinates.is_array() || coordinates.size() < 2)
      return Fail(WalkwayGraph::LoadStatus::NotGeoJson, "a line has fewer than two positions");
    positions += coordinates.size();
    if (positions > WalkwayGraph::kMaxPositions)
      return Fail(WalkwayGraph::LoadStatus::TooManyPositions, "more positions than a walkway file may hold");
    int previous = -1;
    for (const Json& p : coordinates) {
      Vector2d latLon;
      if (!ReadPosition(p, latLon)) return false;
      const int node = graph.AddNode(latLon);
      if (previous >= 0) graph.AddEdge(previous, node);
      previous = node;
    }
    return true;
  }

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

WalkwayGraph::LoadResult WalkwayGraph::FromGeoJson(std::string_view text) {
  if (text.size() > kMaxFileBytes) return {LoadStatus::TooLarge, "the walkway file is too large", nullptr};
  if (!JsonNestingWithin(text, kMaxNesting)) return {LoadStatus::NotGeoJson, "the text nests too deeply", nullptr};
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) return {LoadStatus::NotJson, "the text is not JSON", nullptr};
  Reader reader;
  if (!reader.ReadObject(root)) return {reader.status, reader.error, nullptr};
  if (reader.graph.EdgeCount() == 0) return {LoadStatus::NoPaths, "the file holds no paths", nullptr};
  reader.graph.index_.clear();
  return {LoadStatus::Ok, {}, std::make_shared<const WalkwayGraph>(std::move(reader.graph))};
}

WalkwayGraph::LoadResult WalkwayGraph::FromFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {LoadStatus::Unreadable, "the walkway file cannot be read", nullptr};
  if (size > kMaxFileBytes) return {LoadStatus::TooLarge, "the walkway file is too large", nullptr};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {LoadStatus::Unreadable, "the walkway file cannot be read", nullptr};
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  if (in.gcount() != static_cast<std::streamsize>(size))
    return {LoadStatus::Unreadable, "the walkway file cannot be read", nullptr};
  return FromGeoJson(text);
}

int WalkwayGraph::AddNode(const Vector2d& latLon) {
  if (!IsValidLatLon(latLon)) return -1;
  return FindOrAddNode(latLon);
}

int WalkwayGraph::FindOrAddNode(const Vector2d& latLon) {
  const std::pair<std::int64_t, std::int64_t> key{std::llround(latLon.x * kKeyScale), std::llround(latLon.y * kKeyScale)};
  if (auto it = index_.find(key); it != index_.end()) return it->second;
  Node node;
  node.latLon = latLon;
  const double lat = latLon.x * kDegToRad, lon = latLon.y * kDegToRad;
  node.ux = std::cos(lat) * std::cos(lon);
  node.uy = std::cos(lat) * std::sin(lon);
  node.uz = std::sin(lat);
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back(node);
  edges_.emplace_back();
  index_.emplace(key, id);
  return id;
}

void WalkwayGraph::AddEdge(int a, int b) {
  const int n = static_cast<int>(nodes_.size());
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
  for (const Edge& e : edges_[static_cast<std::size_t>(a)])
    if (e.to == b) return;
  const double meters = GreatCircleMeters(nodes_[static_cast<std::size_t>(a)].latLon, nodes_[static_cast<std::size_t>(b)].latLon);
  edges_[static_cast<std::size_t>(a)].push_back({b, meters});
  edges_[static_cast<std::size_t>(b)].push_back({a, meters});
  ++edgeCount_;
}

double WalkwayGraph::Heuristic(int a, int b) const {
  const Node& p = nodes_[static_cast<std::size_t>(a)];
  const Node& q = nodes_[static_cast<std::size_t>(b)];
  const double dx = p.ux - q.ux, dy = p.uy - q.uy, dz = p.uz - q.uz;
  // The chord is shorter than the arc, and the arc than any walk; the small
  // margin keeps rounding from overestimating.
  return kEarthRadiusMeters * std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 - 1e-9);
}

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
    if (f > gNode + Heuristic(node, to) + 1e-9) continue;  // a stale entry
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
  for (int node = to; node >= 0; node = cameFrom[static_cast<std::size_t>(node)])
    path.points.push_back(nodes_[static_cast<std::size_t>(node)].latLon);
  std::reverse(path.points.begin(), path.points.end());
  return path;
}

WalkwayGraph::RouteResult WalkwayGraph::Route(const std::vector<Vector2d>& waypoints, double maxSnapMeters) const {
  RouteResult result;
  if (waypoints.size() < 2) return result;
  result.followsGraph = true;
  std::vector<Vector2d>& points = result.route.geometry;
  auto append = [&points](const Vector2d& p) {
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  };
  for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
    const Vector2d& a = waypoints[i];
    const Vector2d& b = waypoints[i + 1];
    const auto na = NearestNode(a);
    const auto nb = NearestNode(b);
    std::optional<Path> path;
    if (na && nb && na->second <= maxSnapMeters && nb->second <= maxSnapMeters) path = ShortestPath(na->first, nb->first);
    append(a);
    if (path) {
      for (const Vector2d& p : path->points) append(p);
      result.route.distance += na->second + path->distance + nb->second;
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

}  // namespace Mirvel::Platform::Map
