/*
 * Builds the nodes for walking directions under the map's root and links them with the map
 * controller in both directions. The controller's events and the graph service's routing event are
 * turned into transcript lines by the listeners at the end. Those listeners reach components
 * through weak pointers and look them up again when they fire. The map controller needs its
 * mapParent and map set before the call, since both are read once at the start.
 */
#include "app/DirectionsScreen.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/Transcript.h"
#include "data/StationRecord.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "location/DirectionsController.h"
#include "location/DirectionsLineRendererManager.h"
#include "location/DurationLabelManager.h"
#include "location/GeoLocationText.h"
#include "location/MapController.h"
#include "location/UserLocationMarkerController.h"
#include "platform/map/DirectionsServices.h"
#include "platform/map/GraphDirectionsService.h"
#include "platform/map/MapView.h"

namespace Mirvel::App {

namespace {
constexpr float kRouteWidth = 3.0f;

// Passes x and y on as the first and second GeoLocation arguments, so both types have to keep the
// same axis order.
std::string At(const Platform::Map::Vector2d& p) { return Location::ToString(Data::GeoLocation(p.x, p.y)); }

// Used for the fixed line and for routes made from the prefab, so both get the same width. Each
// call makes its own material, so changing one line's material leaves the others as they are.
void AddRouteLine(Engine::Node& node, Engine::WeakPtr<Platform::Map::MapView> map) {
  auto* renderer = node.AddComponent<Engine::LineRenderer>();
  renderer->SetSharedMaterial(std::make_shared<Engine::Material>("WalkingRoute"));
  auto* line = node.AddComponent<Location::DirectionsLineRendererManager>();
  line->map = std::move(map);
  line->width = kRouteWidth;
}
}  // namespace

Location::DirectionsController* BuildWalkingDirections(Engine::World& world, Location::MapController& map,
                                                       const std::filesystem::path& resourcesDir) {
  Engine::Node* root = map.mapParent.Get();
  Engine::WeakPtr<Platform::Map::MapView> view = map.map;
  auto& services = Platform::Map::DirectionsServices::Of(world);
  // A path that is already set wins, so another graph can be chosen before the screen is built.
  if (services.WalkwayGraphFile().empty()) services.SetWalkwayGraphFile(resourcesDir / kWalkwayGraphFileName);
  // The user's place on the map: its parent shifts it clear of station markers.
  if (!map.userLocationMarker.Get()) {
    Engine::Node* shift = world.CreateNode("UserLocationMarkerParent", root);
    Engine::Node* marker = world.CreateNode("UserLocationMarker", shift);
    auto* controller = marker->AddComponent<Location::UserLocationMarkerController>();
    // Dot and Accuracy are siblings under the marker, so turning the rotate parent leaves the
    // accuracy node alone.
    controller->rotateParent = world.CreateNode("Dot", marker)->Weak();
    controller->userLocationAccuracyParent = world.CreateNode("Accuracy", marker)->Weak();
    controller->mapController = map.Weak<Location::MapController>();
    map.userLocationMarker = marker->Weak();
  }

  Engine::Node* lineNode = world.CreateNode("WalkingDirectionsLine", root);
  AddRouteLine(*lineNode, view);
  lineNode->SetActive(false);
  Engine::Node* labelNode = world.CreateNode("WalkingTimeLabel", root);
  auto* label = labelNode->AddComponent<Location::DurationLabelManager>();
  label->durationText = labelNode->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  label->map = view;
  labelNode->SetActive(false);

  Engine::Node* node = world.CreateNode("DirectionsController", root);
  // The node stays inactive until the controller's fields are set, so nothing that runs on
  // activation meets a half-wired controller.
  node->SetActive(false);
  auto* directions = node->AddComponent<Location::DirectionsController>();
  directions->mapController = map.Weak<Location::MapController>();
  directions->walkingDirectionsLine = lineNode->Weak();
  directions->durationLabel = label->Weak<Location::DurationLabelManager>();
  // The factory captures the map view weakly, so keeping the prefab does not keep the map alive.
  directions->walkingRoutePrefab = {"WalkingRoute", [view](Engine::World&, Engine::Node& route) { AddRouteLine(route, view); }};
  node->SetActive(true);
  map.directionsController = directions->Weak<Location::DirectionsController>();
  // The routing event belongs to the graph service; with another service the cast gives null and
  // no line about the route's kind is written.
  if (auto* graph = dynamic_cast<Platform::Map::GraphDirectionsService*>(services.Service().get()))
    directions->Own(graph->OnRouted.Subscribe([&world](const Platform::Map::DirectionsRoute& route, bool followsGraph) {
      // The distance is rounded to whole metres, so 212.6 is written as 213 m.
      Transcript::Of(world).Write(followsGraph ? "directions: route along the walkway graph, " +
                                                     std::to_string(route.geometry.size()) + " points, " +
                                                     std::to_string(std::lround(route.distance)) + " m"
                                               : "directions: straight line, the walkway graph does not reach");
    }));

  directions->Listen(directions->OnDirectionsQueried, [&world](const auto& from, const auto& to) {
    Transcript::Of(world).Write("directions: querying from " + At(from) + " to " + At(to));
  });
  directions->Listen(directions->OnDirectionsSkippedTooFar, [&world](double) {
    Transcript::Of(world).Write("directions: station more than 10 km away, no route");
  });
  // Only new answers: the redraws while walking draw the last one again.
  directions->Listen(directions->OnNewRouteDrawn,
                     [&world, weak = directions->Weak<Location::DirectionsController>(),
                      weakLabel = label->Weak<Location::DurationLabelManager>(),
                      weakMap = map.Weak<Location::MapController>()](const Platform::Map::DirectionsRoute&) {
                       Location::DirectionsController* d = weak.Get();
                       // If the controller or its line is gone, the route is still reported, with
                       // 0 points.
                       const auto* line = d ? d->directionsLineRendererManager.Get() : nullptr;
                       Transcript::Of(world).Write("directions: route drawn, " +
                                                   std::to_string(line ? line->waypointsGeoLocations.size() : 0) +
                                                   " points");
                       Location::MapController* m = weakMap.Get();
                       // The station is asked for when the route arrives, not captured at build
                       // time, so the walking time is named after the station current at that
                       // moment. currentStation is a callable that may be empty, hence the test
                       // before the call.
                       const auto station = m && m->currentStation ? m->currentStation() : nullptr;
                       Location::DurationLabelManager* l = weakLabel.Get();
                       // The walking time needs both a label text and a station; without either,
                       // just the point count has been written.
                       if (Engine::Text* text = l ? l->durationText.Get() : nullptr; text && station)
                         Transcript::Of(world).Write("directions: walking time " + text->GetText() + " at station " +
                                                     station->stationID.Text());
                     });
  return directions;
}

}  // namespace Mirvel::App
