// MapCamera: the map camera's side of the map kit: where an engine Camera
// stands above a MapView, what it sees of the map plane, and screen points to
// and from geographic positions on that plane. Works for orthographic and
// perspective cameras, tilted or turned (the mini map turns its camera).
//
// The map plane is the MapView root's x-z plane (through the root's origin,
// normal along its up axis). A screen point is in pixels with (0, 0) at the
// bottom left, as Engine::Camera counts them.
// Thread rules: main thread only (it reads nodes).
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "engine/Camera.h"
#include "platform/map/MapView.h"
#include "platform/map/Vector2d.h"
#include "platform/map/WebMercator.h"

namespace Mirvel::Platform::Map {

class MapCamera {
 public:
  // Puts the camera `height` world units above the map's centre along the
  // map's up axis, looking straight down, north at the top of the screen.
  static void LookDown(Engine::Camera& camera, const MapView& map, float height);

  // Where the ray through the screen point meets the map plane within the
  // camera's far clip distance; none when it misses (parallel, behind, too far).
  static std::optional<glm::dvec3> ScreenToMapPlane(const Engine::Camera& camera, const MapView& map,
                                                    const glm::vec2& screen);
  static std::optional<Vector2d> ScreenToGeo(const Engine::Camera& camera, const MapView& map,
                                             const glm::vec2& screen);
  // The screen point of a geographic position on the plane (z: its depth).
  static glm::vec3 GeoToScreen(const Engine::Camera& camera, const MapView& map, const Vector2d& latLon);

  struct ViewBounds {
    // The box in Mercator metres around what the camera sees of the plane.
    MercatorBounds meters;
    // Where the view's centre ray meets the plane (else the box's centre).
    Vector2d centerMeters;
  };
  // What the camera sees of the map plane. A corner ray that misses the plane
  // counts with the point at the far clip distance along it, dropped onto the
  // plane, so a view up to the horizon stays bounded. None when the camera has
  // no screen or none of its rays meets the plane.
  static std::optional<ViewBounds> VisibleBounds(const Engine::Camera& camera, const MapView& map);
};

}  // namespace Mirvel::Platform::Map
