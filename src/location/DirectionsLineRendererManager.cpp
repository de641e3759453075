/*
 * Projects a route's stored waypoints onto the map and writes them into the node's line renderer.
 * Each LateUpdate passes the renderer to Redraw, which rebuilds the converted points, the
 * renderer's positions, the node's place and the texture tiling from waypointsGeoLocations, so
 * that list is the one source and emptying it empties the line. Internet events and the project's
 * setting clear the same list and switch the renderer off.
 */
#include "location/DirectionsLineRendererManager.h"

#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/InternetChecker.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

namespace {
// With no current configuration the line counts as switched on.
bool UseDirectionLine() {
  auto settings = General::ActiveProjectConfiguration::Current();
  return !settings || settings->useDirectionLine;
}
}  // namespace

void DirectionsLineRendererManager::Awake() {
  Line();
  if (General::InternetChecker* checker = General::InternetChecker::Instance()) {
    Listen(checker->OnInternetAvailable, [this] { OnInternetCheck(); });
    Listen(checker->OnNoInternetAvailable, [this] { OnInternetCheck(); });
  }
}

// The lookup repeats on each call while the weak handle is empty, so a renderer added after Awake
// is still found. The result can be null, which is why callers test it.
Engine::LineRenderer* DirectionsLineRendererManager::Line() {
  if (!lineRenderer.Get())
    if (auto* line = GetNode().GetComponent<Engine::LineRenderer>()) lineRenderer = line->Weak<Engine::LineRenderer>();
  return lineRenderer.Get();
}

void DirectionsLineRendererManager::ClearWaypointsAndLines() {
  waypointsGeoLocations.clear();
  convertedGeoLocations.clear();
  SetLineRendererPositionCount(0);
}

void DirectionsLineRendererManager::SetLineRendererPositionCount(int count) {
  if (Engine::LineRenderer* line = Line()) line->SetPositionCount(count < 0 ? 0 : count);
}

void DirectionsLineRendererManager::SetLineRendererPositionSingular(int index, const glm::vec3& position) {
  if (Engine::LineRenderer* line = Line()) line->SetPosition(index, position);
}

void DirectionsLineRendererManager::SetLineRendererPositions(std::vector<glm::vec3> positions) {
  if (Engine::LineRenderer* line = Line()) line->SetPositions(std::move(positions));
}

void DirectionsLineRendererManager::SetLineRendererMaterial(std::shared_ptr<Engine::Material> material) {
  if (Engine::LineRenderer* line = Line()) line->SetSharedMaterial(std::move(material));
}

// Also refreshes inspectorPositions with the stored points; without a renderer it returns an empty
// list and leaves that field alone.
std::vector<glm::vec3> DirectionsLineRendererManager::GetLinePointsInWorldSpace() {
  std::vector<glm::vec3> out;
  Engine::LineRenderer* line = Line();
  if (!line) return out;
  inspectorPositions = line->Positions();
  out.reserve(inspectorPositions.size());
  for (int i = 0; i < line->PositionCount(); ++i) out.push_back(line->WorldPosition(i));
  return out;
}

void DirectionsLineRendererManager::OnInternetCheck() {
  General::AppStatus* status = General::AppStatus::Instance();
  // The status decides, not which of the two events fired; a missing status counts as no internet.
  _hasInternet = status && status->internetAvailable;
  Engine::LineRenderer* line = Line();
  if (_hasInternet) {
    if (line) line->SetEnabled(true);
    return;
  }
  // The route comes back with the next answer's drawing.
  ClearWaypointsAndLines();
  if (line) line->SetEnabled(false);
}

void DirectionsLineRendererManager::LateUpdate() {
  Engine::LineRenderer* line = Line();
  if (!line) return;
  if (!UseDirectionLine()) {
    // Testing Enabled makes the clean-up run once instead of every frame.
    if (line->Enabled()) {
      ClearWaypointsAndLines();
      line->SetEnabled(false);
    }
    return;
  }
  forceRedraw = false;
  Redraw(*line);
}

void DirectionsLineRendererManager::Redraw(Engine::LineRenderer& line) {
  const Platform::Map::MapView* view = map.Get();
  if (!view || !view->IsInitialized()) return;
  convertedGeoLocations.resize(waypointsGeoLocations.size());
  // The renderer needs its full count before the loop writes by index.
  if (line.PositionCount() != static_cast<int>(waypointsGeoLocations.size()))
    line.SetPositionCount(static_cast<int>(waypointsGeoLocations.size()));
  for (std::size_t i = 0; i < waypointsGeoLocations.size(); ++i) {
    const glm::vec3 w = view->GeoToWorldPosition(waypointsGeoLocations[i], false);
    // The projected height is dropped, so the line stays flat at kLineHeight.
    convertedGeoLocations[i] = {w.x, kLineHeight, w.z};
    line.SetPosition(static_cast<int>(i), convertedGeoLocations[i]);
  }
  // The node stands at the station, where the line ends.
  if (!convertedGeoLocations.empty()) GetNode().SetPosition(convertedGeoLocations.back());
  const int count = line.PositionCount();
  // An empty route must stop here, because front() and back() below need at least one position.
  if (count < 1) return;
  worldScalePositions = GetLinePointsInWorldSpace();
  positionsCount = count - 1;
  // The width is a divisor below, so zero must not get through.
  if (line.MaterialCount() > 0 && width > 0.0f) {
    // A patterned line keeps its pattern's size however long the route is.
    if (Engine::Material* material = line.OwnMaterial()) {
      // For example, ends 100 units apart with a width of 2 give an x scale of 50.
      const float length = glm::distance(line.Positions().front(), line.Positions().back());
      material->SetVector(kMainTextureScaleOffset, {length / width, 1.0f, 0.0f, 0.0f});
    }
  }
  line.widthMultiplier = width;
}

}  // namespace Mirvel::Location
