/*
 * Gathers station markers that stand close together under one counted pin while the map is zoomed
 * out, and zooms in on a pin when it is tapped. Once StartUp has finished, the end of a zoom or
 * newly made markers lead to SpawnClusters, which takes back the old pins, shows the stations
 * again and groups them afresh. LateUpdate holds the pins to their places on the moving map. A
 * finger down and up on a pin starts ZoomTowards, which ends in another regrouping. Each
 * regrouping raises spawnGeneration_, which tells a zoom still running that its pin's group is out
 * of date.
 */
#include "location/Cluster.h"

#include <algorithm>
#include <limits>

#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "location/IStationMarkers.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerCollaborators.h"
#include "platform/gestures/FingerTracker.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

namespace {

// May be null; the callers then use their own defaults or skip the setting.
std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }


}  // namespace

void Cluster::Start() {
  startUpRun_ = StartRoutine(StartUp());
  auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld());
  Listen(fingers.OnFingerDown, [this](const Platform::Gestures::Finger& f) { OnFingerDown(f); });
  Listen(fingers.OnFingerUp, [this](const Platform::Gestures::Finger& f) { OnFingerUp(f); });
}

Engine::Routine Cluster::StartUp() {
  // An empty scene name skips the wait. Otherwise the active scene is compared once a frame until
  // the name matches.
  while (!mainSceneName.empty()) {
    const Engine::Scene* scene = GetWorld().ActiveScene();
    if (scene && scene->Name() == mainSceneName) break;
    co_await Engine::Wait::NextFrame();
  }
  auto settings = Settings();
  // With fading chosen there is no pool and no subscription, and _isInitialized is not set, so the
  // zoom, spawn and placing methods return at their first test.
  if (settings && settings->markerHidingMethod == General::MarkerHidingMethod::FadeOut) {
    SetEnabled(false);
    co_return;
  }
  CreatePool();
  StationMarkerLinks& links = StationMarkerLinks::Of(GetWorld());
  if (MapCameraMovementController* movement = links.movement.Get())
    Listen(movement->OnZoomEnded, [this] { SpawnClusters(); });
  if (MapController* map = links.mapController.Get()) Listen(map->OnMapMarkersInitialized, [this] { SpawnClusters(); });
  _isInitialized = true;
}

void Cluster::CreatePool() {
  // The pool's callbacks hold the cluster weakly, so a call after it has gone does not reach a
  // dead object; the creating one then returns null.
  Engine::WeakPtr<Cluster> self = Weak<Cluster>();
  _clusterPool.emplace(
      [self]() -> Engine::Node* {
        Cluster* cluster = self.Get();
        Engine::Node* prefab = cluster ? cluster->clusterPinPrefab.Get() : nullptr;
        if (!prefab) return nullptr;
        Engine::Node* pin = cluster->GetWorld().Instantiate(*prefab, &cluster->GetNode());
        auto* marker = pin->AddComponent<ClusterMarker>();
        if (auto* text = pin->GetComponentInChildren<Engine::Text>(true)) marker->clusterText = text->Weak<Engine::Text>();
        return pin;
      },
      &GetNode(),
      [self](Engine::Node& pin) {
        if (Cluster* cluster = self.Get()) pin.SetParent(&cluster->GetNode(), false);
        pin.SetActive(true);
      });
  for (int i = 0; i < kPoolWarmUp; ++i) _clusterPool->Release(_clusterPool->Get());
}

void Cluster::ReturnAllPins() {
  if (_clusterPool)
    for (const Pin& pin : _spawnedClusterPins)
      if (ClusterMarker* marker = pin.marker.Get()) _clusterPool->Release(&marker->GetNode());
  _spawnedClusterPins.clear();
}

bool Cluster::IsSpawned(const ClusterMarker* cluster) const { return DataOf(cluster) != nullptr; }

// The null test matters: a pin whose marker has died also yields null and would otherwise match.
// The pointer returned leads into the pin list, so it holds only until the next regrouping.
const Cluster::ClusterData* Cluster::DataOf(const ClusterMarker* cluster) const {
  if (!cluster) return nullptr;
  for (const Pin& pin : _spawnedClusterPins)
    if (pin.marker.Get() == cluster) return &pin.data;
  return nullptr;
}

void Cluster::SpawnClusters() {
  if (!_isInitialized) return;
  // Raised before the early returns below, because the pins are taken back even when no new group
  // follows.
  ++spawnGeneration_;
  ReturnAllPins();
  StationMarkerLinks& links = StationMarkerLinks::Of(GetWorld());
  IStationMarkers* set = links.markerSet.Get();
  if (!set) return;
  // A copy: showing and hiding must not see the list change under it.
  const std::vector<Engine::WeakPtr<StationMarkerBehaviour>> markers = set->StationMarkers();
  // Stations hidden by the last grouping come back before the zoom is tested, so a close view
  // leaves them all showing.
  for (const auto& weak : markers)
    if (StationMarkerBehaviour* marker = weak.Get()) marker->ShowMarker(true);
  if (markers.empty()) return;
  Platform::Map::MapView* map = links.map.Get();
  auto settings = Settings();
  const float maxZoom = settings ? settings->maxMapZoom : 17.75f;
  // Groups form only more than one level below the limit. With 17.75, zoom 16.5 still groups (17.5
  // is below the limit), while 16.75 does not.
  if (!map || !(map->Zoom() + 1.0f < maxZoom)) return;

  for (std::size_t i = 0; i < markers.size(); ++i) {
    StationMarkerBehaviour* seed = markers[i].Get();
    if (!seed || !seed->markerIsVisible) continue;
    const glm::vec3 seedPosition = seed->MarkerNode().Position();
    std::vector<Engine::WeakPtr<Engine::Node>> gathered;
    int partners = 0;
    // Distance is measured from the seed only, so groups do not chain: with markers at 0, 0.8 and
    // 1.6 times the minimum distance, the first takes the second and the third stays out. Hidden
    // markers are passed over both here and as seeds, which keeps a station from joining two
    // groups.
    for (std::size_t j = i + 1; j < markers.size(); ++j) {
      StationMarkerBehaviour* other = markers[j].Get();
      if (!other || !other->markerIsVisible) continue;
      if (glm::distance(seedPosition, other->MarkerNode().Position()) >= MinClusteringDistance) continue;
      // The seed goes in once per partner, so three stations give four entries. The count on the
      // pin is therefore partners + 1, not the size of this list.
      gathered.push_back(seed->MarkerNode().Weak());
      gathered.push_back(other->MarkerNode().Weak());
      seed->ShowMarker(false);
      other->ShowMarker(false);
      ++partners;
    }
    if (partners == 0) continue;
    Engine::Node* pin = _clusterPool ? _clusterPool->Get() : nullptr;
    ClusterMarker* pinMarker = pin ? pin->GetComponent<ClusterMarker>() : nullptr;
    if (!pinMarker) continue;
    pin->SetPosition(seedPosition);
    if (Engine::Text* text = pinMarker->clusterText.Get()) text->SetText(std::to_string(partners + 1));
    // The pin keeps the seed's location rather than the middle of the group; LateUpdate and the
    // zoom both work from it.
    _spawnedClusterPins.push_back({pinMarker->Weak<ClusterMarker>(), {seed->stationMarkerLocation, std::move(gathered)}});
  }
}

void Cluster::LateUpdate() {
  if (!_isInitialized) return;
  Platform::Map::MapView* map = StationMarkerLinks::Of(GetWorld()).map.Get();
  if (!map || !map->IsInitialized()) return;
  for (Pin& pin : _spawnedClusterPins) {
    ClusterMarker* marker = pin.marker.Get();
    if (!marker) continue;
    glm::vec3 p = map->GeoToWorldPosition(pin.data.Position, false);
    p.y = kPinHeight;
    Engine::Node& node = marker->GetNode();
    // Skips the write when the wanted place is unchanged and the stamp shows that the node has not
    // been moved since. A stamp of 0 marks a pin not yet placed.
    if (pin.placedStamp != 0 && p == pin.placedAt && node.WorldPoseStamp() == pin.placedStamp) continue;
    node.SetPosition(p);
    pin.placedAt = p;
    // Read after SetPosition, so that the stamp includes this move; an earlier reading would make
    // the next frame place the pin again.
    pin.placedStamp = node.WorldPoseStamp();
  }
}

void Cluster::OnClusterClick(ClusterMarker& cluster) {
  if (!_isInitialized) return;
  StartRoutine(ZoomTowards(cluster.Weak<ClusterMarker>()));
}

Engine::Routine Cluster::ZoomTowards(Engine::WeakPtr<ClusterMarker> cluster) {
  StationMarkerLinks& links = StationMarkerLinks::Of(GetWorld());
  const ClusterData* found = DataOf(cluster.Get());
  Platform::Map::MapView* map = links.map.Get();
  if (!found || !map) co_return;
  // Copied because the routine waits across frames, and a regrouping would clear the list that
  // `found` points into.
  const ClusterData data = *found;
  const std::uint64_t generation = spawnGeneration_;
  auto settings = Settings();
  // Limits how far t grows: 60 frames a second give 0.6, the default 120 gives 1.2. Each frame
  // starts from the map's current centre, so the glide closes in on the pin even when t stops
  // below 1.
  const double maxT = (settings ? settings->targetFPS : 120) / 100.0;
  const float maxZoom = settings ? settings->maxMapZoom : 17.75f;
  auto pinWorld = [&data](const Platform::Map::MapView& view) { return view.GeoToWorldPosition(data.Position, false); };
  // One live station at the separated distance or beyond is enough to end the zoom. Stations that
  // have gone are ignored.
  auto allClose = [&data](const glm::vec3& p) {
    for (const auto& weak : data.Markers)
      if (const Engine::Node* m = weak.Get(); m && glm::distance(m->Position(), p) >= kSeparatedDistance) return false;
    return true;
  };

  glm::vec3 p = pinWorld(*map);
  double t = 0.0;
  std::size_t fingers = 0;
  while (allClose(p) && fingers == 0 && map->Zoom() < maxZoom) {
    // Any touch ends the zoom; the tap that started it has lifted by now.
    if (t >= kGlideStep) fingers = Platform::Gestures::FingerTracker::Of(GetWorld()).Fingers().size();
    Platform::Map::Vector2d c = Platform::Map::Vector2d::LerpClamped(map->CenterLatitudeLongitude(), data.Position, t);
    if (t < maxT) {
      t += kGlideStep;
      c = Platform::Map::Vector2d::LerpClamped(c, data.Position, t);
    }
    const float zoom = map->Zoom();
    // The step shrinks as the map gets closer: 0.05 at zoom 10, about 0.03 at zoom 16.
    map->UpdateMap(c, zoom + 0.5f / zoom);
    if (MapCameraMovementController* movement = links.movement.Get()) movement->OnMapZoomChanged.Raise();
    co_await Engine::Wait::NextFrame();
    // A regrouping meanwhile returned the pin: its stations are shown already.
    map = links.map.Get();
    // IsSpawned alone is not enough, since the pool may hand the same pin to a new group; the
    // generation tells the two apart.
    if (!map || generation != spawnGeneration_ || !IsSpawned(cluster.Get())) co_return;
    p = pinWorld(*map);
  }
  if (MapCameraMovementController* movement = links.movement.Get()) movement->OnMapZoomChanged.Raise();
  SpawnClusters();
}

Cluster::ClusterMarker* Cluster::PinUnder(const glm::vec2& screen) const {
  Engine::Camera* camera = StationMarkerLinks::Of(GetWorld()).mapCamera.Get();
  if (!camera) return nullptr;
  const Engine::Ray ray = camera->ScreenPointToRay(screen);
  ClusterMarker* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (const Pin& pin : _spawnedClusterPins) {
    ClusterMarker* marker = pin.marker.Get();
    Engine::Collider* collider = marker ? marker->GetNode().GetComponentInChildren<Engine::Collider>() : nullptr;
    if (!collider || !collider->IsActiveAndEnabled()) continue;
    // Where pins overlap, the one hit nearest to the camera wins.
    if (auto d = collider->Raycast(ray); d && *d < bestDistance) {
      bestDistance = *d;
      best = marker;
    }
  }
  return best;
}

void Cluster::OnFingerDown(const Platform::Gestures::Finger& finger) {
  if (finger.startedOverGui) return;
  // Only one selection is kept: a second finger landing on a pin replaces the first, while one
  // that misses the pins leaves it alone.
  if (ClusterMarker* pin = PinUnder(finger.screenPosition)) selected_.emplace(finger.fingerId, pin->Weak<ClusterMarker>());
}

void Cluster::OnFingerUp(const Platform::Gestures::Finger& finger) {
  if (!selected_ || selected_->first != finger.fingerId) return;
  Engine::WeakPtr<ClusterMarker> pin = std::move(selected_->second);
  // Cleared before the cancel test, so a canceled finger leaves no selection behind.
  selected_.reset();
  if (finger.canceled) return;
  // The pin may have gone back to the pool while the finger was down, so it must still be spawned
  // to count as clicked.
  if (ClusterMarker* marker = pin.Get(); marker && IsSpawned(marker)) OnClusterClick(*marker);
}

}  // namespace Mirvel::Location
