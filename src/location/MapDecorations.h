// Map decorations: a place title that fades with the zoom (TitleManager),
// the administrators' marker at the raw device position (AdminMarkersManager)
// and a per-device tile-size hook without effect
// (DeviceDependentMapTileController).
//
// Components of the map scene; each places its node through the map's
// geographic-to-world conversion once a frame in LateUpdate, after the map's
// own Update. The scene builder sets the map and the texts. A missing map
// makes a frame's step a no-op.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Graphic.h"
#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "platform/map/MapView.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Location {

// The main title shows while zoomed out and fades away past its threshold;
// a further title (a district, a site) does the opposite, so the two never
// overlap. Each crossing of the threshold starts exactly one 1 s fade of both
// texts; a zoom exactly at the threshold changes nothing. Nothing happens
// unless the configuration's showCityTitle is set.
class TitleManager : public Engine::Component {
 public:
  static constexpr double kFadeSeconds = 1.0;

  Engine::WeakPtr<Platform::Map::MapView> map;
  float spawnScale = 1.5f;
  float scaleMultiplier = 1.0f;
  Platform::Map::Vector2d titleGeoLocation;  // x latitude, y longitude
  Engine::WeakPtr<Engine::Graphic> title;
  Engine::WeakPtr<Engine::Graphic> subTitle;
  bool isMainTitle = false;
  // Main title: it is faded out. Further title: it is faded in.
  bool animate = false;
  float zoomToFadeThreshold = 0.0f;
  float customNotToOverlayMultipleTitlesZoomToFadeThreshold = 0.0f;

  // One frame's placing and fading (LateUpdate calls it).
  void UpdateTitle();

 protected:
  void LateUpdate() override { UpdateTitle(); }

 private:
  void FadeTexts(float alpha);
};

// Follows adminMarkerLocation (set by the map on each fix in administrator
// mode) and keeps still while AR is on. Nothing is placed before
// PlaceAdminMarkerOnMap has chosen the marker's transform.
class AdminMarkersManager : public Engine::Component {
 public:
  Engine::WeakPtr<Platform::Map::MapView> map;
  Platform::Map::Vector2d adminMarkerLocation;
  float spawnScale = 2.0f;
  // The own node unless set.
  Engine::WeakPtr<Engine::Node> markerTransform;

  void PlaceAdminMarkerOnMap();
  void UpdateMarker();

 protected:
  void LateUpdate() override { UpdateMarker(); }
};

// A hook for a device-dependent tile size; the map keeps its own size.
class DeviceDependentMapTileController : public Engine::Component {
 public:
  void SetMapTileSize(float /*tileSize*/) {}
};

}  // namespace Mirvel::Location
