/*
 * Keeps the user's marker in step with the map in two stages: event handlers only raise
 * shouldUpdateMarker, and LateUpdate does the moving. Start runs Initialize at once or on the
 * service's first position, and until then LateUpdate returns early. Past its gates, LateUpdate
 * advances the glide each frame, but places, turns and scales the marker and clears it of stations
 * only while the flag is up. Tile events switch _canLoadMap, which closes those gates while
 * offline.
 */
#include "location/UserLocationMarkerController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "location/CurrentLocationManager.h"
#include "location/IStationMarkers.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "location/MapLocationService.h"
#include "location/MapUIController.h"
#include "location/StationMarkerBehaviour.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

namespace {

MapLocationService* Service() { return MapLocationService::isInstantiated() ? MapLocationService::Instance() : nullptr; }

// With no registered switch, AR counts as off.
bool AROn() {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

bool MiniMapShown(const MapController& map) { return map.isMiniMapVisible && map.isMiniMapVisible(); }

}  // namespace

void UserLocationMarkerController::Start() {
  MapLocationService* service = Service();
  if (!service) return;
  if (service->isPositionInited) {
    Initialize();
    return;
  }
  inited_ = service->OnLocationInited.Subscribe([this] { Initialize(); });
}

void UserLocationMarkerController::Initialize() {
  // A second run would subscribe every handler twice.
  if (_isMarkerInitialized) return;
  inited_.Remove();
  GetNode().SetLocalScale(glm::vec3(spawnScale));
  // Several events in one frame thus cost a single placement.
  auto mark = [this] { shouldUpdateMarker = true; };
  MapController* map = mapController.Get();
  if (MapCameraMovementController* movement = map ? map->movementController.Get() : nullptr) {
    Listen(movement->OnMapPanChanged, mark);
    Listen(movement->OnMapZoomChanged, mark);
  }
  if (MapLocationService* service = Service()) {
    Listen(service->OnLocationChanged, [mark](glm::dvec2) { mark(); });
    Listen(service->OnCompassChanged, [mark](float) { mark(); });
  }
  if (Platform::Map::MapView* view = map ? map->map.Get() : nullptr) {
    Listen(view->OnTileError, [this](const Platform::Map::TileError&) {
      General::AppStatus* status = General::AppStatus::Instance();
      // A missing status counts as offline here, while the finished-tile handler needs one that
      // reports internet. The marker is hidden on the spot because LateUpdate returns before its
      // own ShowMarker calls once _canLoadMap is false.
      if ((status && status->internetAvailable) || !_canLoadMap) return;
      _canLoadMap = false;
      ShowMarker(false);
    });
    Listen(view->OnTileFinished, [this](const Platform::Map::TileId&) {
      General::AppStatus* status = General::AppStatus::Instance();
      if (_canLoadMap || !status || !status->internetAvailable) return;
      _canLoadMap = true;
      ShowMarker(true);
    });
  }
  _isMarkerInitialized = true;
}

void UserLocationMarkerController::OnApplicationFocus(bool) { shouldUpdateMarker = true; }

void UserLocationMarkerController::ShowMarker(bool show) {
  if (Engine::Node* visible = rotateParent.Get()) visible->SetActive(show);
}

void UserLocationMarkerController::LateUpdate() {
  MapLocationService* service = Service();
  MapController* map = mapController.Get();
  if (!_isMarkerInitialized || !service || !service->locationServiceStarted || !_canLoadMap || !map) return;
  auto settings = General::ActiveProjectConfiguration::Current();
  // An unset isMiniMapVisible does not block here, though MiniMapShown reads it as hidden.
  if (AROn() && (!(settings && settings->useMiniMap) || (map->isMiniMapVisible && !map->isMiniMapVisible()))) return;
  if (service->LocationServicePermissionDenied()) {
    ShowMarker(false);
    return;
  }
  // Brings the marker back after a denied permission is granted.
  ShowMarker(true);
  const float dt = static_cast<float>(GetWorld().GetClock().UnscaledDeltaTime());
  // The first pass jumps to the position; gliding would start from the default userLocation.
  if (firstLocationUpdate) {
    userLocation = map->userLocation;
    firstLocationUpdate = false;
  } else {
    // A 0.02 s frame covers 0.1 of the remaining way. This runs before the flag check, so the
    // glide goes on even when nothing is placed.
    userLocation = Platform::Map::Vector2d::LerpClamped(userLocation, map->userLocation, kGlideRate * dt);
  }
  if (!shouldUpdateMarker) return;
  Engine::Node& node = GetNode();
  if (Platform::Map::MapView* view = map->map.Get()) {
    const glm::vec3 at = view->GeoToWorldPosition(userLocation, false);
    node.SetPosition({at.x, node.Position().y, at.z});
  }
  MapUIController* ui = map->mapUIController.Get();
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  if (MiniMapShown(*map) && camera) {
    const glm::vec3 e = node.EulerAngles();
    node.SetEulerAngles({e.x, camera->GetNode().EulerAngles().y, e.z});
  } else {
    const glm::quat want = Engine::Math::EulerToQuat({0.0f, service->trueHeading + 180.0f, 0.0f});
    // The cap keeps frames longer than 0.2 s from turning past the target. Slerp takes the shorter
    // way round, so 350 to 10 degrees turns through 20.
    node.SetLocalRotation(glm::slerp(node.LocalRotation(), want, std::min(1.0f, kGlideRate * dt)));
  }
  // An accuracy of 100 gives scale 4; 10 would give 0.4 and is held at 1.
  if (Engine::Node* circle = userLocationAccuracyParent.Get())
    circle->SetLocalScale(glm::vec3(std::max(service->currentAccuracy / kAccuracyPerUnit, 1.0f)));
  KeepClearOfStationMarkers();
  // Each glide step covers a fraction of the rest, so arrival is judged within a tolerance, not by
  // equality.
  const bool arrived = std::abs(userLocation.x - map->userLocation.x) < 0.000001 &&
                       std::abs(userLocation.y - map->userLocation.y) < 0.000001;
  MapCameraMovementController* movement = map->movementController.Get();
  // While the map moves, the same location keeps changing its world position, so the flag must
  // stay up.
  if (arrived && !map->isMapAnimating && !(movement && movement->isMapMoving)) shouldUpdateMarker = false;
}

void UserLocationMarkerController::KeepClearOfStationMarkers() {
  Engine::Node* parent = GetNode().Parent();
  MapController* map = mapController.Get();
  if (!parent || !map) return;
  // Done before the set is checked, so that without one no old shift remains.
  parent->SetPosition({0.0f, 0.0f, 0.0f});
  glm::vec3 offset(0.0f);
  IStationMarkers* set = map->stationMarkerSet.Get();
  CurrentLocationManager* location = map->locationManager.Get();
  if (!set) return;
  // Affects only the order of the pushes, not their size.
  const Data::GeoLocation here = location ? location->GetCurrentLocation() : Data::GeoLocation{};
  std::vector<std::pair<double, StationMarkerBehaviour*>> markers;
  // Hidden markers never push, so they need no distance (trigonometry per
  // marker per frame while the map moves).
  for (const auto& weak : set->StationMarkers())
    if (StationMarkerBehaviour* m = weak.Get(); m && m->station && m->markerIsVisible)
      markers.emplace_back(CurrentLocationManager::GeoDistance(here.latitude, here.longitude, m->station->latitude,
                                                               m->station->longitude),
                           m);
  // Order matters, since each push changes where the marker stands for the stations after it.
  std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [distance, marker] : markers) {
    const glm::vec3 from = marker->GetNode().Position();
    // Read anew for each station to take in the shifts made so far.
    const glm::vec3 to = GetNode().Position();
    glm::vec2 v{to.x - from.x, to.z - from.z};
    const float f = glm::length(v);
    // Standing on the station marker: pushed down the map.
    const glm::vec2 dir = f > 0.00001f ? v / f : glm::vec2(0.0f, -1.0f);
    // With v = (3, 4), f is 5 and the clearance 15, so the push is 10 along (0.6, 0.8), that is
    // (6, 8). With v = (3, -4) the clearance is 5 and nothing moves.
    const float clearance = dir.y < 0.0f ? kClearanceAbove : kClearanceOther;
    if (f < clearance) {
      offset += glm::vec3(dir.x, 0.0f, dir.y) * (clearance - f);
      // Sets the running total, not the single push, because the position is absolute.
      parent->SetPosition({offset.x, 0.0f, offset.z});
    }
  }
}

}  // namespace Mirvel::Location
