// UserLocationMarkerController: the user's marker on the map: a dot with a
// heading arrow (rotateParent) and an accuracy circle. It glides towards the
// map's user position (the fraction 5 x the frame time), turns with the
// compass (with the map camera while the mini map shows), grows its circle
// with the location accuracy (accuracy / 25, at least 1), and moves its
// parent aside so that it keeps 5 map units from a visible station marker
// above it and 15 from one below or beside it, as far as one pass achieves.
//
// It places itself only when something moved (shouldUpdateMarker: a pan, a
// zoom, a position, a compass reading, focus, the mini map's camera turn)
// and stops once the glide has arrived and the map is still. It is hidden
// while location is denied and while tiles fail offline. In AR it works
// only while the mini map shows.
//
// A component on the marker node, whose parent shifts it; the scene builder
// sets mapController (the map, its camera movement, markers and mini map).
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Location {

class MapController;

class UserLocationMarkerController : public Engine::Component {
 public:
  static constexpr float kGlideRate = 5.0f;
  static constexpr float kAccuracyPerUnit = 25.0f;
  static constexpr float kClearanceAbove = 5.0f;
  static constexpr float kClearanceOther = 15.0f;

  Engine::WeakPtr<Engine::Node> rotateParent;
  Engine::WeakPtr<Engine::Node> userLocationAccuracyParent;
  Platform::Map::Vector2d userLocation;
  float spawnScale = 2.0f;
  bool firstLocationUpdate = true;
  bool shouldUpdateMarker = false;
  float GpsAccuracy = 0.0f;
  Engine::WeakPtr<MapController> mapController;

  bool IsInitialized() const { return _isMarkerInitialized; }
  bool CanLoadMap() const { return _canLoadMap; }
  // U4 on its own: moves the parent so the marker keeps clear of visible markers.
  void KeepClearOfStationMarkers();

 protected:
  void Start() override;
  void LateUpdate() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  void Initialize();
  void ShowMarker(bool show);

  bool _isMarkerInitialized = false;
  bool _canLoadMap = true;
  Engine::EventToken inited_;
};

}  // namespace Mirvel::Location
