// MapView: the map kit's map, a component on the map's root node. It keeps
// the map's centre and zoom, converts between geographic, web-Mercator and
// world positions, and keeps the set of imagery tiles that cover what the
// tile camera sees, loading their images from the imagery source into a cache
// folder. It draws nothing: a tile is an address, a state and a cached file.
//
// Zoom and scale. The map shows its centre at the root node's origin, east
// along the node's +x and north along its +z, and the imagery of the absolute
// zoom (the integer part of the zoom). It owns its node's local scale:
// the scale the node had when the map first zoomed, times 2^(zoom - initial zoom), so
// whatever hangs under the root grows and shrinks with the map. Inside the
// node one Mercator metre is WorldRelativeScale() * 2^(initial - absolute zoom)
// local units, where WorldRelativeScale() is tileWorldSize over the Mercator
// size of one tile at the absolute zoom. In world units one Mercator metre is
// WorldRelativeScale() * localScale.x * 2^(initial - absolute zoom) =
// tileWorldSize * 2^zoom / (2 pi R) for an unscaled, unrotated root: a tile
// of the absolute zoom spans tileWorldSize at that zoom and twice that just
// below the next one. Dividing a world offset by that product gives metres,
// which is how a drag on the map plane becomes a new centre.
//
// Initialisation. The map initialises itself at startCenter and startZoom in
// its first Update (after every Start of that frame, so components that
// subscribe to OnInitialized in their Start see it) unless initializeOnStart
// is clear or Initialize was called before. Initialize may be called again to
// start over at another point; each call raises OnInitialized. Components
// that come later read IsInitialized() instead of waiting for the event.
// UpdateMap before the first initialisation is refused (logged).
//
// Tiles. In its LateUpdate, when the view may have changed (centre, zoom,
// source, camera pose, projection or screen), the map recomputes the tiles of
// the absolute zoom that cover the tile camera's view of the map plane
// (without a usable camera: the centre tile and tileRadiusWithoutCamera rings
// around it; at most kMaxCoveredTiles, nearest the view's centre first) and
// raises OnTileRemoved, then OnTileAdded, each in TileId order. An idle map
// recomputes nothing. With an http(s) tile template as imagery source
// (TileAddressTemplate.h) each covered tile is loaded, nearest the view's
// centre first, at most kMaxConcurrentFetches at a time: from the cache
// folder when the file is there, else through the world's IHttpClient into
// that file (the client writes a temporary file and renames it into place;
// an empty file counts as missing).
// A loaded tile raises OnTileFinished, a failed one OnTileError, once per
// attempt; a failed tile still covered is tried again retryDelaySeconds
// after its failure (world clock). A tile that stops being covered, ClearTiles
// and a new source cancel its transfer; its completion then does nothing.
// Other sources keep tiles NotLoaded and raise neither event.
//
// Disabling the component stops tile updates and loading (conversions and
// UpdateMap still work); enabling it recomputes the cover.
//
// Owner: the map's node. Keep Weak<MapView>() beyond the current call.
// Thread rules: main thread only; cache checks run on the world's worker
// pool, transfers on its HTTP client, and both end on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/PoseMemo.h"
#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/map/TileAddressTemplate.h"
#include "platform/map/TileId.h"
#include "platform/map/Vector2d.h"
#include "platform/map/WebMercator.h"
#include "platform/net/HttpRequestHandle.h"
#include "platform/net/HttpResponse.h"

namespace Mirvel::Platform::Map {

enum class TileState {
  NotLoaded,  // covered; waiting for a load slot, or the source is not fetchable
  Loading,    // looking in the cache or transferring
  Loaded,     // its image is in File()
  Failed,     // the last attempt failed; tried again after retryDelaySeconds
};

const char* ToString(TileState state);

struct MapTile {
  TileId id;
  TileState state = TileState::NotLoaded;
  // The cache file of its image (there once Loaded).
  std::filesystem::path file;
};

struct TileError {
  TileId tile;
  // Net: the transfer failed (httpError says how); Cache: the cache folder
  // could not be made.
  enum class Kind { Net, Cache } kind = Kind::Net;
  Net::HttpErrorKind httpError = Net::HttpErrorKind::None;
  int statusCode = 0;
  // For logs; never holds the tile's address (sources carry access tokens).
  std::string text;
};

class MapView : public Engine::Component {
 public:
  static constexpr std::size_t kMaxCoveredTiles = 256;
  static constexpr int kMaxConcurrentFetches = 6;
  static constexpr const char* kDefaultCacheFolderName = "MapTileCache";

  // Terrain height in metres above the map plane at a geographic position.
  using TerrainHeightFunction = std::function<double(const Vector2d& latLon)>;

  MapView() = default;
  ~MapView() override;

  // Settings, as the scene sets them.
  Vector2d startCenter{0.0, 0.0};
  int startZoom = 2;
  bool initializeOnStart = true;
  // World units of one tile edge at the absolute zoom, with the root unscaled.
  float tileWorldSize = 100.0f;
  // The zoom range UpdateMap clamps to.
  float minZoom = 0.0f;
  float maxZoom = 22.0f;
  int tileRadiusWithoutCamera = 1;
  double retryDelaySeconds = 10.0;
  // Empty: the world's data folder / kDefaultCacheFolderName. Each source
  // gets a subfolder of its own.
  std::filesystem::path cacheFolder;

  // Centres the map at `center` (latitude clamped to the Mercator limit,
  // longitude wrapped) with `zoom` (clamped to minZoom..maxZoom, then to an
  // integer) as both initial and current zoom; raises OnUpdated, then
  // OnInitialized.
  void Initialize(const Vector2d& center, int zoom);
  bool IsInitialized() const { return initialized_; }

  // Moves the map (and zooms it): centre clamped and wrapped as above, zoom
  // clamped to minZoom..maxZoom; raises OnUpdated. A centre or zoom that is not
  // a number is refused (logged). Without a new zoom the zoom stays; without
  // arguments the map is redrawn where it is (the cover is recomputed).
  void UpdateMap(const Vector2d& center, float zoom);
  void UpdateMap(const Vector2d& center);
  void UpdateMap();

  // The centre as latitude/longitude and as Mercator metres.
  const Vector2d& CenterLatitudeLongitude() const { return center_; }
  const Vector2d& CenterMercator() const { return centerMercator_; }
  float Zoom() const { return zoom_; }
  // The integer zoom whose tiles are shown.
  int AbsoluteZoom() const { return absoluteZoom_; }
  int InitialZoom() const { return initialZoom_; }
  // tileWorldSize over one tile's Mercator size at the absolute zoom.
  double WorldRelativeScale() const;
  // World units per Mercator metre along the root's x axis now.
  double WorldUnitsPerMeter() const;

  // The world position of a geographic position. With queryHeight its height
  // is the terrain's (metres, scaled like the ground there), else the map plane.
  glm::vec3 GeoToWorldPosition(const Vector2d& latLon, bool queryHeight = true) const;
  glm::dvec3 GeoToWorldPositionPrecise(const Vector2d& latLon, bool queryHeight = true) const;
  // The geographic position under a world point (its height is ignored).
  Vector2d WorldToGeoPosition(const glm::vec3& world) const;
  Vector2d WorldToGeoPositionPrecise(const glm::dvec3& world) const;
  glm::dvec3 MercatorToWorldPosition(const Vector2d& meters, double heightMeters = 0.0) const;
  Vector2d WorldToMercator(const glm::dvec3& world) const;

  // Flat (0) unless set; an empty function goes back to flat. A height that is
  // not a number counts as 0.
  void SetTerrainHeight(TerrainHeightFunction height);
  double QueryElevationInMeters(const Vector2d& latLon) const;

  // The imagery source: a tile address template. A different one reloads
  // every covered tile from it (its own cache subfolder); the same one does nothing.
  void SetImagerySource(std::string address);
  const TileAddressTemplate& ImagerySource() const { return source_; }

  // Drops every tile now (OnTileRemoved for each, transfers cancelled); the
  // cover is rebuilt in this frame's LateUpdate, or the next one's.
  void ClearTiles();

  // Loads only the tiles this camera sees on the map plane; nullptr: the
  // rings around the centre. A camera that is destroyed counts as none; one
  // whose node is inactive or that is disabled keeps the last cover.
  void SetTileCamera(Engine::Camera* camera);
  Engine::Camera* TileCamera() const { return tileCamera_.Get(); }

  // The covered tiles in TileId order; one of them, or nullptr.
  std::vector<TileId> CoveredTiles() const;
  const MapTile* FindTile(const TileId& id) const;
  std::size_t LoadingCount() const;
  // The folder of the current source's cached tiles; a tile's file in it.
  std::filesystem::path SourceCacheFolder() const;
  std::filesystem::path TileCacheFile(const TileId& id) const;

  Engine::Event<> OnInitialized;
  Engine::Event<> OnUpdated;
  Engine::Event<const TileId&> OnTileAdded;
  Engine::Event<const TileId&> OnTileRemoved;
  Engine::Event<const TileId&> OnTileFinished;
  Engine::Event<const TileError&> OnTileError;

 protected:
  void OnEnable() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  struct TileEntry {
    MapTile tile;
    std::uint64_t generation = 0;
    Net::HttpRequestHandle request;
    double failedAt = 0.0;
    // Squared distance in tiles from the view's centre, for load order.
    double distance = 0.0;
  };

  void Apply(const Vector2d& center, float zoom);
  void ApplyScale();
  glm::dmat4 RootMatrix() const;
  double LocalUnitsPerMeter() const;
  bool ViewChanged();
  void RefreshCover();
  // None when the camera sees nothing of the map plane.
  std::optional<std::vector<std::pair<TileId, double>>> ComputeCover() const;
  void PumpLoads();
  void StartLoads(const std::vector<TileEntry*>& entries);
  void OnCacheChecked(TileId id, std::uint64_t generation, bool cached, bool folderOk, const std::string& error);
  void OnTransferEnded(TileId id, std::uint64_t generation, const Net::HttpResponse& response);
  void FailTile(TileEntry& entry, TileError error);
  void CancelAll();
  bool CanLoad() const;

  Vector2d center_{0.0, 0.0};
  Vector2d centerMercator_{0.0, 0.0};
  float zoom_ = 2.0f;
  int absoluteZoom_ = 2;
  int initialZoom_ = 2;
  bool initialized_ = false;
  glm::vec3 baseScale_{1.0f};
  bool scaleCaptured_ = false;
  bool startTried_ = false;

  TerrainHeightFunction terrain_;
  TileAddressTemplate source_;
  bool warnedUnfetchable_ = false;
  Engine::WeakPtr<Engine::Camera> tileCamera_;
  bool usedCamera_ = false;

  bool dirty_ = true;
  glm::mat4 lastView_{0.0f};
  glm::mat4 lastRoot_{0.0f};
  // The root node's world matrix, kept while its pose stamp stays: every
  // marker on the map converts through it every frame.
  const glm::mat4& RootLocalToWorld() const;
  mutable Engine::PoseMemo rootPose_;
  double nextRetryAt_ = -1.0;
  std::uint64_t nextGeneration_ = 1;
  std::map<TileId, TileEntry> tiles_;
};

}  // namespace Mirvel::Platform::Map
