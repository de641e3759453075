/*
 * Turns a centre and a zoom into a node scale, a set of covered tiles and a series of tile loads.
 * Apply stores the position, rescales the node and sets dirty_; LateUpdate acts on that flag, or
 * on a changed camera or root pose, and RefreshCover merges the result of ComputeCover into tiles_
 * before it calls PumpLoads. PumpLoads fills the free load slots through StartLoads, whose worker
 * task looks in the cache, and OnCacheChecked then finishes the tile or starts a transfer that
 * ends in OnTransferEnded. Answers carry the generation of their attempt, so one that arrives for
 * a dropped or restarted tile is ignored.
 */
#include "platform/map/MapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <system_error>
#include <utility>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/map/MapCamera.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Platform::Map {

namespace {

// Beyond this many tiles in the view's box only a window around its centre is
// looked at (a perspective view up to the horizon at a high zoom).
constexpr long long kMaxTilesExamined = 4096;
// Edge of the window in tiles: 64 * 64 = 4096, so a full window holds exactly kMaxTilesExamined
// tiles. Change the two together.
constexpr long long kExaminedWindow = 64;
constexpr std::uint64_t kMaxTileBytes = 16ull * 1024u * 1024u;

// Mixes each byte into a 64-bit value by xor and multiply and prints it as hex, so an address of
// any length becomes a short folder name without characters a path forbids. The same text gives
// the same name in every run; changing the constants or the format would leave the tiles already
// cached under the old name unused.
std::string SourceKey(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // 16 hex digits and the terminating zero; %016llx pads short values, so the name has a fixed
  // length.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
  return buffer;
}

bool Finite(const Vector2d& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Filled in on the worker and read on the main thread. When cached is set, folderOk keeps its
// default, because no folder had to be made.
struct CacheCheck {
  bool cached = false;
  bool folderOk = true;
  std::string error;
};

}  // namespace

const char* ToString(TileState state) {
  switch (state) {
    case TileState::NotLoaded: return "NotLoaded";
    case TileState::Loading: return "Loading";
    case TileState::Loaded: return "Loaded";
    case TileState::Failed: return "Failed";
  }
  // Reached only for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new state is not handled.
  return "?";
}

MapView::~MapView() = default;

// ---- Centre and zoom -------------------------------------------------------

void MapView::Initialize(const Vector2d& center, int zoom) {
  if (!Finite(center)) {
    Engine::Log::Warning("MapView.Initialize: the centre is not a number; the map was not initialised");
    return;
  }
  // The limits are rounded inwards to whole zooms, and min/max accept them in either order. With
  // limits 2.5 and 2.8, low is 3 and the floor of 2.8 is 2, so the outer max raises high to 3;
  // std::clamp needs low <= high.
  const float low = std::ceil(std::min(minZoom, maxZoom));
  const float high = std::max(low, std::floor(std::max(minZoom, maxZoom)));
  initialZoom_ = static_cast<int>(std::clamp(static_cast<float>(zoom), low, high));
  initialZoom_ = std::clamp(initialZoom_, 0, TileId::kMaxZoom);
  Apply(center, static_cast<float>(initialZoom_));
  // Set before the events, so a handler that calls UpdateMap or reads IsInitialized() finds the
  // map ready.
  initialized_ = true;
  OnUpdated.Raise();
  OnInitialized.Raise();
}

void MapView::UpdateMap(const Vector2d& center, float zoom) {
  if (!initialized_) {
    Engine::Log::Warning("MapView.UpdateMap before the map was initialised: ignored; call Initialize first");
    return;
  }
  if (!Finite(center) || !std::isfinite(zoom)) {
    Engine::Log::Warning("MapView.UpdateMap: the centre or zoom is not a number; the map stays where it is");
    return;
  }
  Apply(center, zoom);
  OnUpdated.Raise();
}

void MapView::UpdateMap(const Vector2d& center) { UpdateMap(center, zoom_); }

void MapView::UpdateMap() { UpdateMap(center_, zoom_); }

// Shared by Initialize and UpdateMap, which have already refused values that are not finite. In
// center, x is the latitude and y the longitude. The order matters: the Mercator centre comes from
// the clamped centre, and ApplyScale reads the new zoom_.
void MapView::Apply(const Vector2d& center, float zoom) {
  center_ = {WebMercator::ClampLatitude(center.x), WebMercator::WrapLongitude(center.y)};
  centerMercator_ = WebMercator::LatLonToMeters(center_);
  const float low = std::max(0.0f, std::min(minZoom, maxZoom));
  const float high = std::min(static_cast<float>(TileId::kMaxZoom), std::max(minZoom, maxZoom));
  zoom_ = std::clamp(zoom, low, high);
  // The floor picks the tile level: zoom 3.7 shows the tiles of zoom 3, enlarged by the node's
  // scale.
  absoluteZoom_ = std::clamp(static_cast<int>(std::floor(zoom_)), 0, TileId::kMaxZoom);
  ApplyScale();
  dirty_ = true;
}

// The scale is always worked out from the captured base, never from the current scale, so repeated
// zooming does not accumulate error. With initial zoom 2 and zoom 4 the base is multiplied by 2^2
// = 4. A local scale set on the node from elsewhere after the capture is overwritten here.
void MapView::ApplyScale() {
  if (!scaleCaptured_) {
    baseScale_ = GetNode().LocalScale();
    scaleCaptured_ = true;
  }
  GetNode().SetLocalScale(baseScale_ * static_cast<float>(std::exp2(static_cast<double>(zoom_) - initialZoom_)));
}

double MapView::WorldRelativeScale() const {
  return tileWorldSize / WebMercator::TileSizeInMeters(absoluteZoom_);
}

// Cancels the whole-zoom part of the node's scale. With initial zoom 2 and absolute zoom 4 the
// factor is 2^-2 = 0.25; at zoom 4 ApplyScale multiplies the base by 4, so a tile under an
// unscaled root spans tileWorldSize again.
double MapView::LocalUnitsPerMeter() const {
  return WorldRelativeScale() * std::exp2(static_cast<double>(initialZoom_ - absoluteZoom_));
}

double MapView::WorldUnitsPerMeter() const {
  return LocalUnitsPerMeter() * static_cast<double>(GetNode().LossyScale().x);
}

// ---- Conversions -----------------------------------------------------------

const glm::mat4& MapView::RootLocalToWorld() const { return rootPose_.LocalToWorld(GetNode()); }

glm::dmat4 MapView::RootMatrix() const { return glm::dmat4(RootLocalToWorld()); }

// Mercator x and y become local x and z, and the height becomes local y. The centre is subtracted
// in double precision before scaling, because Mercator metres run into the millions and would lose
// detail in float.
glm::dvec3 MapView::MercatorToWorldPosition(const Vector2d& meters, double heightMeters) const {
  const double f = LocalUnitsPerMeter();
  const glm::dvec4 local((meters.x - centerMercator_.x) * f, heightMeters * f, (meters.y - centerMercator_.y) * f, 1.0);
  return glm::dvec3(RootMatrix() * local);
}

// The inverse of MercatorToWorldPosition: back into the node's space, divide by the same factor,
// add the centre. local.y is dropped, so the point is projected along the root's own up axis, also
// when the root is tilted.
Vector2d MapView::WorldToMercator(const glm::dvec3& world) const {
  const glm::dvec4 local = glm::inverse(RootMatrix()) * glm::dvec4(world, 1.0);
  const double f = LocalUnitsPerMeter();
  return {centerMercator_.x + local.x / f, centerMercator_.y + local.z / f};
}

glm::dvec3 MapView::GeoToWorldPositionPrecise(const Vector2d& latLon, bool queryHeight) const {
  double height = 0.0;
  if (queryHeight) {
    // Ground metres to Mercator metres at that latitude, so the height keeps
    // its proportion to the ground around it.
    const double lat = WebMercator::ClampLatitude(latLon.x) * std::numbers::pi / 180.0;
    // At latitude 60 the cosine is 0.5, so 100 m of terrain become 200 Mercator metres. The
    // clamped latitude keeps the cosine away from zero at the poles.
    height = QueryElevationInMeters(latLon) / std::cos(lat);
  }
  return MercatorToWorldPosition(WebMercator::LatLonToMeters(latLon), height);
}

glm::vec3 MapView::GeoToWorldPosition(const Vector2d& latLon, bool queryHeight) const {
  return glm::vec3(GeoToWorldPositionPrecise(latLon, queryHeight));
}

Vector2d MapView::WorldToGeoPositionPrecise(const glm::dvec3& world) const {
  return WebMercator::MetersToLatLon(WorldToMercator(world));
}

Vector2d MapView::WorldToGeoPosition(const glm::vec3& world) const {
  return WorldToGeoPositionPrecise(glm::dvec3(world));
}

void MapView::SetTerrainHeight(TerrainHeightFunction height) { terrain_ = std::move(height); }

double MapView::QueryElevationInMeters(const Vector2d& latLon) const {
  if (!terrain_) return 0.0;
  const double h = terrain_(latLon);
  return std::isfinite(h) ? h : 0.0;
}

// ---- Source, camera, clearing ---------------------------------------------

void MapView::SetImagerySource(std::string address) {
  if (address == source_.Text()) return;
  // Runs before source_ changes: it stops the old source's transfers and invalidates its pending
  // answers, so none of them can mark a tile of the new source as loaded. The tiles stay covered
  // as NotLoaded, and StartLoads gives them new file paths.
  CancelAll();
  source_ = TileAddressTemplate(std::move(address));
  if (!source_.Empty() && !source_.IsFetchable())
    // The address itself is not logged: sources carry access tokens.
    Engine::Log::Warning("MapView: the imagery source is not an http(s) tile address template with {x} and {y} or "
                         "{quadkey}; tiles stay unloaded");
  dirty_ = true;
}

// The ids are copied and tiles_ is emptied before the first event, so a handler sees the cleared
// map and may change it without upsetting the loop.
void MapView::ClearTiles() {
  CancelAll();
  std::vector<TileId> removed;
  removed.reserve(tiles_.size());
  for (const auto& [id, entry] : tiles_) removed.push_back(id);
  tiles_.clear();
  nextRetryAt_ = -1.0;
  dirty_ = true;
  // The shared flag outlives the map. It is read before each event because the handler of the one
  // before may have destroyed the map, and then no member may be touched.
  const std::shared_ptr<Engine::WeakFlag> alive = Anchor().Flag();
  for (const TileId& id : removed) {
    if (!alive->alive.load()) return;
    OnTileRemoved.Raise(id);
  }
}

void MapView::SetTileCamera(Engine::Camera* camera) {
  tileCamera_ = camera ? camera->Weak<Engine::Camera>() : Engine::WeakPtr<Engine::Camera>();
  dirty_ = true;
}

std::vector<TileId> MapView::CoveredTiles() const {
  std::vector<TileId> out;
  out.reserve(tiles_.size());
  for (const auto& [id, entry] : tiles_) out.push_back(id);
  return out;
}

const MapTile* MapView::FindTile(const TileId& id) const {
  auto it = tiles_.find(id);
  return it == tiles_.end() ? nullptr : &it->second.tile;
}

std::size_t MapView::LoadingCount() const {
  return static_cast<std::size_t>(std::count_if(tiles_.begin(), tiles_.end(), [](const auto& kv) {
    return kv.second.tile.state == TileState::Loading;
  }));
}

// Computed afresh on each call, so a changed cacheFolder or source takes effect for the next load.
std::filesystem::path MapView::SourceCacheFolder() const {
  const std::filesystem::path base = cacheFolder.empty() ? GetWorld().DataFolder() / kDefaultCacheFolderName : cacheFolder;
  return base / SourceKey(source_.Text());
}

// Layout is zoom/x/y.tile below the source's folder, for example 3/4/2.tile for zoom 3, x 4, y 2.
std::filesystem::path MapView::TileCacheFile(const TileId& id) const {
  return SourceCacheFolder() / std::to_string(id.z) / std::to_string(id.x) / (std::to_string(id.y) + ".tile");
}

// ---- Frame -----------------------------------------------------------------

void MapView::OnEnable() { dirty_ = true; }

void MapView::Update() {
  // Only one automatic attempt is made: if startCenter is refused, the map waits for an explicit
  // Initialize.
  if (startTried_) return;
  startTried_ = true;
  if (initializeOnStart && !initialized_) Initialize(startCenter, startZoom);
}

void MapView::LateUpdate() {
  if (!initialized_) return;
  if (ViewChanged()) dirty_ = true;
  if (dirty_) {
    // RefreshCover ends in PumpLoads, which also picks up due retries, so the check below is
    // needed only when the view is unchanged.
    RefreshCover();
    return;
  }
  // A negative nextRetryAt_ means that no failed tile is waiting.
  if (nextRetryAt_ >= 0.0 && GetWorld().GetClock().UnscaledTime() >= nextRetryAt_) PumpLoads();
}

void MapView::OnDestroy() { CancelAll(); }

// Compares the current state with what RefreshCover last stored. A camera that was set, removed or
// destroyed counts as a change by itself; the matrix of a switched-off camera is not compared.
bool MapView::ViewChanged() {
  Engine::Camera* camera = tileCamera_.Get();
  if ((camera != nullptr) != usedCamera_) return true;
  bool changed = RootLocalToWorld() != lastRoot_;
  if (camera && camera->IsActiveAndEnabled() &&
      camera->ProjectionMatrix() * camera->WorldToCameraMatrix() != lastView_)
    changed = true;
  return changed;
}

std::optional<std::vector<std::pair<TileId, double>>> MapView::ComputeCover() const {
  const int z = absoluteZoom_;
  const long long count = 1LL << z;
  long long x0, x1, y0, y1;
  Vector2d reference;
  if (Engine::Camera* camera = tileCamera_.Get()) {
    const std::optional<MapCamera::ViewBounds> view = MapCamera::VisibleBounds(*camera, *this);
    if (!view) return std::nullopt;
    // Tile rows count from north to south while Mercator y grows northwards, so the corner with
    // the largest y gives the smallest row.
    const Vector2d northWest = WebMercator::MetersToTileCoordinates({view->meters.min.x, view->meters.max.y}, z);
    const Vector2d southEast = WebMercator::MetersToTileCoordinates({view->meters.max.x, view->meters.min.y}, z);
    x0 = static_cast<long long>(std::floor(northWest.x));
    y0 = static_cast<long long>(std::floor(northWest.y));
    // A view that ends exactly on a tile border does not reach into the next tile.
    x1 = std::max(x0, static_cast<long long>(std::ceil(southEast.x)) - 1);
    // A south edge at 5.0 gives ceil 5 - 1 = row 4, one at 5.2 gives row 5. The max keeps one row
    // when the box has no height and lies on a border.
    y1 = std::max(y0, static_cast<long long>(std::ceil(southEast.y)) - 1);
    reference = WebMercator::MetersToTileCoordinates(view->centerMeters, z);
  } else {
    reference = WebMercator::MetersToTileCoordinates(centerMercator_, z);
    // A negative radius counts as 0, the centre tile alone; radius 1 gives 3 x 3 tiles before
    // clamping.
    const long long r = std::max(0, tileRadiusWithoutCamera);
    const long long cx = static_cast<long long>(std::floor(reference.x));
    const long long cy = static_cast<long long>(std::floor(reference.y));
    x0 = cx - r;
    x1 = cx + r;
    y0 = cy - r;
    y1 = cy + r;
  }
  // Indices are cut off at the edge of the world, not wrapped around it. At zoom 1 with centre
  // column 0 and radius 1, columns -1..1 become 0..1.
  auto clampIndex = [count](long long v) { return std::clamp(v, 0LL, count - 1); };
  x0 = clampIndex(x0);
  x1 = clampIndex(x1);
  y0 = clampIndex(y0);
  y1 = clampIndex(y1);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxTilesExamined) {
    const long long rx = clampIndex(static_cast<long long>(std::floor(reference.x)));
    const long long ry = clampIndex(static_cast<long long>(std::floor(reference.y)));
    // The window covers 32 tiles before the reference tile and 31 after it, 64 with the tile
    // itself, and the max and min keep it inside the box.
    x0 = std::max(x0, rx - kExaminedWindow / 2);
    x1 = std::min(x1, rx + kExaminedWindow / 2 - 1);
    y0 = std::max(y0, ry - kExaminedWindow / 2);
    y1 = std::min(y1, ry + kExaminedWindow / 2 - 1);
  }

  std::vector<std::pair<TileId, double>> out;
  out.reserve(static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1)));
  for (long long x = x0; x <= x1; ++x)
    for (long long y = y0; y <= y1; ++y) {
      // Distances run to the middle of the tile, hence 0.5. With the reference at (4.5, 2.5), tile
      // (5, 2) has dx 1 and dy 0, so 1.
      const double dx = static_cast<double>(x) + 0.5 - reference.x;
      const double dy = static_cast<double>(y) + 0.5 - reference.y;
      out.push_back({TileId{z, static_cast<int>(x), static_cast<int>(y)}, dx * dx + dy * dy});
    }
  if (out.size() > kMaxCoveredTiles) {
    // Equal distances fall back to the tile id, so the same view always keeps the same tiles and
    // does not flicker between equals.
    auto nearer = [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; };
    // Only moves the nearest kMaxCoveredTiles to the front, without sorting them; RefreshCover
    // puts them into a map and PumpLoads sorts by distance itself.
    std::nth_element(out.begin(), out.begin() + kMaxCoveredTiles, out.end(), nearer);
    out.resize(kMaxCoveredTiles);
  }
  return out;
}

void MapView::RefreshCover() {
  Engine::Camera* camera = tileCamera_.Get();
  // A switched-off camera keeps the last cover until it shows again.
  if (camera && !camera->IsActiveAndEnabled()) return;
  std::optional<std::vector<std::pair<TileId, double>>> cover = ComputeCover();
  // dirty_ stays set and the old tiles stay, so the cover is tried again each frame until the
  // camera sees the map plane.
  if (!cover) return;
  // Cleared before the events are raised, so a handler that moves the map sets it again and the
  // next LateUpdate recomputes the cover.
  dirty_ = false;
  usedCamera_ = camera != nullptr;
  lastRoot_ = RootLocalToWorld();
  if (camera) lastView_ = camera->ProjectionMatrix() * camera->WorldToCameraMatrix();

  std::map<TileId, double> wanted(cover->begin(), cover->end());
  std::vector<TileId> removed;
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    // Stops the transfer before the entry goes. An answer still on its way finds no entry, or a
    // new one with another generation, and is dropped.
    it->second.request.Reset();
    removed.push_back(it->first);
    it = tiles_.erase(it);
  }
  std::vector<TileId> added;
  for (const auto& [id, distance] : wanted) {
    // A tile that was already covered keeps its state, request and generation; only its distance
    // is renewed.
    auto [it, inserted] = tiles_.try_emplace(id);
    if (inserted) {
      it->second.tile.id = id;
      it->second.tile.file = TileCacheFile(id);
      added.push_back(id);
    }
    it->second.distance = distance;
  }
  // Handlers may change the map, or destroy it.
  const std::shared_ptr<Engine::WeakFlag> alive = Anchor().Flag();
  for (const TileId& id : removed) {
    if (!alive->alive.load()) return;
    OnTileRemoved.Raise(id);
  }
  for (const TileId& id : added) {
    if (!alive->alive.load()) return;
    OnTileAdded.Raise(id);
  }
  if (alive->alive.load()) PumpLoads();
}

// ---- Loading ---------------------------------------------------------------

bool MapView::CanLoad() const { return initialized_ && IsActiveAndEnabled() && source_.IsFetchable(); }

void MapView::PumpLoads() {
  // Rebuilt from scratch by the loop below as the earliest due time among the failed tiles that
  // still have to wait.
  nextRetryAt_ = -1.0;
  if (!CanLoad()) return;
  const double now = GetWorld().GetClock().UnscaledTime();
  std::size_t loading = 0;
  std::vector<TileEntry*> candidates;
  for (auto& [id, entry] : tiles_) {
    switch (entry.tile.state) {
      case TileState::Loading: ++loading; break;
      case TileState::NotLoaded: candidates.push_back(&entry); break;
      case TileState::Failed: {
        // With a failure at 100 s and a delay of 10 s the tile is due at 110: at 105 it only sets
        // nextRetryAt_ to 110, from 110 on it competes for a slot like a new tile.
        const double due = entry.failedAt + retryDelaySeconds;
        if (due <= now)
          candidates.push_back(&entry);
        else if (nextRetryAt_ < 0.0 || due < nextRetryAt_)
          nextRetryAt_ = due;
        break;
      }
      case TileState::Loaded: break;
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const TileEntry* a, const TileEntry* b) {
    return a->distance != b->distance ? a->distance < b->distance : a->tile.id < b->tile.id;
  });
  // Tiles whose cache check is running count as loading too. With 4 loading and a limit of 6, room
  // is 2; the comparison guards the unsigned subtraction against wrapping round.
  const std::size_t room = loading < static_cast<std::size_t>(kMaxConcurrentFetches)
                               ? static_cast<std::size_t>(kMaxConcurrentFetches) - loading
                               : 0;
  if (candidates.size() > room) candidates.resize(room);
  if (!candidates.empty()) StartLoads(candidates);
}

// The worker gets copies of the ids, generations and paths and never touches tiles_, which may
// change on the main thread meanwhile. The pointers in entries are used only before the task is
// posted.
void MapView::StartLoads(const std::vector<TileEntry*>& entries) {
  struct Item {
    TileId id;
    std::uint64_t generation;
    std::filesystem::path file;
    CacheCheck check;
  };
  std::vector<Item> items;
  items.reserve(entries.size());
  for (TileEntry* entry : entries) {
    // A fresh number for each attempt lets the answers tell this attempt from an earlier one for
    // the same tile.
    entry->generation = nextGeneration_++;
    // Set before the work is posted, so another PumpLoads in the meantime counts the tile and does
    // not start it twice.
    entry->tile.state = TileState::Loading;
    entry->tile.file = TileCacheFile(entry->tile.id);
    items.push_back({entry->tile.id, entry->generation, entry->tile.file, {}});
  }
  // One task for the batch, so its answers (and the transfers they start)
  // keep the nearest-first order.
  GetWorld().PostWork(
      [items = std::move(items)]() mutable {
        for (Item& item : items) {
          std::error_code ec;
          // On failure file_size returns the largest possible value, which also passes the > 0
          // test; the check of ec after it is what rejects that case.
          if (std::filesystem::is_regular_file(item.file, ec) && std::filesystem::file_size(item.file, ec) > 0 && !ec) {
            item.check.cached = true;
            continue;
          }
          ec.clear();
          std::filesystem::create_directories(item.file.parent_path(), ec);
          if (ec) {
            item.check.folderOk = false;
            item.check.error = "the tile cache folder could not be made: " + ec.message();
          }
        }
        return std::move(items);
      },
      // Dropped by the owner flag once this map is gone.
      [this, alive = Anchor().Flag()](std::vector<Item> done) {
        for (const Item& item : done) {
          // A handler of the events raised here may have destroyed the map.
          if (!alive->alive.load()) return;
          OnCacheChecked(item.id, item.generation, item.check.cached, item.check.folderOk, item.check.error);
        }
        // Cache hits and folder failures have freed their slots by now, so the next waiting tiles
        // can start.
        if (alive->alive.load()) PumpLoads();
      },
      Anchor().Flag());
}

void MapView::OnCacheChecked(TileId id, std::uint64_t generation, bool cached, bool folderOk, const std::string& error) {
  auto it = tiles_.find(id);
  // The tile left the cover, or was cancelled or restarted, while the worker was looking.
  if (it == tiles_.end() || it->second.generation != generation) return;
  TileEntry& entry = it->second;
  if (cached) {
    entry.tile.state = TileState::Loaded;
    // The last step on this path: the handler may remove the tile or destroy the map, so entry
    // must not be used afterwards.
    OnTileFinished.Raise(id);
    return;
  }
  if (!folderOk) {
    TileError e;
    e.tile = id;
    e.kind = TileError::Kind::Cache;
    e.text = error;
    FailTile(entry, std::move(e));
    return;
  }
  if (!CanLoad()) {
    // Switched off meanwhile: it waits for the next pass.
    entry.tile.state = TileState::NotLoaded;
    return;
  }
  Net::NetServices* services = &Net::NetServices::Of(GetWorld());
  Net::HttpRequest request;
  request.url = source_.Expand(id);
  request.downloadPath = entry.tile.file;
  request.maxDownloadBytes = kMaxTileBytes;
  request.owner = Anchor().Flag();
  // The handle is kept in the entry so that RefreshCover and CancelAll can stop the transfer. The
  // callback carries id and generation instead of a pointer to the entry, which may be erased
  // before the answer comes.
  entry.request = services->Http()->Send(std::move(request), [this, id, generation](Net::HttpResponse response) {
    OnTransferEnded(id, generation, response);
  });
}

void MapView::OnTransferEnded(TileId id, std::uint64_t generation, const Net::HttpResponse& response) {
  auto it = tiles_.find(id);
  if (it == tiles_.end() || it->second.generation != generation) return;
  TileEntry& entry = it->second;
  entry.request = {};
  // Taken before an event is raised; once a handler has destroyed the map, Anchor() could no
  // longer be called.
  const std::shared_ptr<Engine::WeakFlag> alive = Anchor().Flag();
  if (response.Succeeded()) {
    entry.tile.state = TileState::Loaded;
    OnTileFinished.Raise(id);
  } else if (response.errorKind == Net::HttpErrorKind::Cancelled) {
    // Not cancelled by this map (that changes the generation): the client
    // shut down. The tile waits for the retry, without an error.
    entry.tile.state = TileState::Failed;
    // Gives PumpLoads a time to count the retry delay from, as FailTile does for real errors.
    entry.failedAt = GetWorld().GetClock().UnscaledTime();
  } else {
    TileError e;
    e.tile = id;
    e.kind = TileError::Kind::Net;
    e.httpError = response.errorKind;
    e.statusCode = response.statusCode;
    e.text = std::string(Net::ToString(response.errorKind));
    if (response.statusCode > 0) e.text += " (status " + std::to_string(response.statusCode) + ")";
    FailTile(entry, std::move(e));
  }
  if (alive->alive.load()) PumpLoads();
}

// State and time are set before the event, so handlers see the tile as Failed. The event comes
// last because a handler may remove the entry or destroy the map; callers must not use entry after
// this call.
void MapView::FailTile(TileEntry& entry, TileError error) {
  entry.tile.state = TileState::Failed;
  entry.failedAt = GetWorld().GetClock().UnscaledTime();
  Engine::Log::Warning("Map tile " + entry.tile.id.ToString() + " could not be loaded: " + error.text);
  OnTileError.Raise(error);
}

// Leaves the entries in place and raises no event. Generation 0 matches no attempt, since
// nextGeneration_ starts at 1, so pending cache checks and transfers find a mismatch and do
// nothing.
void MapView::CancelAll() {
  for (auto& [id, entry] : tiles_) {
    entry.request.Reset();
    entry.generation = 0;
    entry.tile.state = TileState::NotLoaded;
  }
  nextRetryAt_ = -1.0;
}

}  // namespace Mirvel::Platform::Map
