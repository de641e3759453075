// DirectionsLineRendererManager: the walking route's line on the map. It
// keeps the route's geographic waypoints (the first the user, the last the
// station) and re-projects them onto the map every frame after the map's own
// update, so the line stays on the map while it pans and zooms; it tiles the
// line's texture by its length, hides the line without internet, and draws
// nothing while the project switches the direction line off.
//
// A component on the line's node next to an Engine::LineRenderer (taken from
// the same node when not set). The scene builder sets `map`; the directions
// controller fills the waypoints.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Engine {
class LineRenderer;
class Material;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::Location {

class DirectionsLineRendererManager : public Engine::Component {
 public:
  // The texture-scale property a patterned line's material reads.
  static constexpr const char* kMainTextureScaleOffset = "_MainTex_ST";
  // The line floats this far above the map plane.
  static constexpr float kLineHeight = 0.25f;

  Engine::WeakPtr<Platform::Map::MapView> map;
  // The line's width in world units.
  float width = 2.0f;
  // The line's position count - 1 after the last redraw.
  int positionsCount = 0;
  std::vector<Platform::Map::Vector2d> waypointsGeoLocations;
  std::vector<glm::vec3> convertedGeoLocations;
  // The line's world points after the last redraw, and as stored.
  std::vector<glm::vec3> worldScalePositions;
  std::vector<glm::vec3> inspectorPositions;
  Engine::WeakPtr<Engine::LineRenderer> lineRenderer;
  bool forceRedraw = false;

  void ClearWaypointsAndLines();
  void SetLineRendererPositionCount(int count);
  void SetLineRendererPositionSingular(int index, const glm::vec3& position);
  void SetLineRendererPositions(std::vector<glm::vec3> positions);
  void SetLineRendererMaterial(std::shared_ptr<Engine::Material> material);
  std::vector<glm::vec3> GetLinePointsInWorldSpace();
  void ForceRedraw() { forceRedraw = true; }
  // The internet checker's verdict: the line on with internet, cleared and
  // off without.
  void OnInternetCheck();
  bool HasInternet() const { return _hasInternet; }

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  Engine::LineRenderer* Line();
  void Redraw(Engine::LineRenderer& line);

  bool _hasInternet = true;
};

}  // namespace Mirvel::Location
