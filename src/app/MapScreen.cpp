/*
 * Builds the map screen in code and connects its parts. BuildMapScreen makes the map, its camera
 * and its controllers outside the canvas and the touchable view under it, then fills in the weak
 * references between them and subscribes the transcript to their events. BuildStationMarkers has
 * to run after it, since it takes the map root, the camera and the movement controller from the
 * controller that BuildMapScreen returns. Markers and cluster pins are prepared as inactive
 * template nodes, and the "Map" layer links their colliders to the touch selection.
 */
#include "app/MapScreen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/Transcript.h"
#include "engine/AudioListener.h"
#include "engine/Camera.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RawImage.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "data/images/ImageManager.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/SphereCollider.h"
#include "engine/Text.h"
#include "location/Cluster.h"
#include "location/MapDecorations.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"
#include "location/ContentManager.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerCollaborators.h"
#include "location/StationMarkerSet.h"
#include "platform/gestures/SelectByFinger.h"
#include "platform/map/MapCamera.h"
#include "platform/map/MapView.h"
#include "app/AppScenes.h"
#include "app/MessageButtons.h"
#include "frame/MessageTypes.h"

namespace Mirvel::App {

namespace {
constexpr float kMapCameraHeight = 500.0f;
// The sample's city title: shown zoomed out, gone past this zoom.
constexpr float kCityTitleFadeZoom = 14.0f;
constexpr float kCityTitleScale = 0.1f;
constexpr const char* kCityTitleTerm = "Map.CityTitle";
constexpr const char* kCitySubtitleTerm = "Map.CitySubtitle";

// The map's decorations: the city title at the configured start point
// (switched on by the map when the project shows it) and the
// administrators' marker at the raw device position.
void BuildMapDecorations(Engine::World& world, Engine::Node& root, Platform::Map::MapView& view,
                         Location::MapController& controller) {
  Engine::Node* titleNode = world.CreateNode("CityTitle", &root);
  auto* title = world.CreateNode("Title", titleNode)->AddComponent<Engine::Text>();
  auto* subTitle = world.CreateNode("SubTitle", titleNode)->AddComponent<Engine::Text>();
  auto* titles = titleNode->AddComponent<Location::TitleManager>();
  titles->map = view.Weak<Platform::Map::MapView>();
  // The title manager gets the texts as plain graphics; their words are set only by setTexts
  // below.
  titles->title = title->Weak<Engine::Graphic>();
  titles->subTitle = subTitle->Weak<Engine::Graphic>();
  titles->isMainTitle = true;
  titles->zoomToFadeThreshold = kCityTitleFadeZoom;
  titles->scaleMultiplier = kCityTitleScale;
  // Without an active configuration the title keeps its default location.
  if (auto settings = General::ActiveProjectConfiguration::Current())
    titles->titleGeoLocation = {Location::ParseStartCoordinate(settings->mapStartingLat),
                                Location::ParseStartCoordinate(settings->mapStartingLon)};
  // Holds the texts weakly, because the language can change after they are gone.
  auto setTexts = [weakTitle = title->Weak<Engine::Text>(), weakSub = subTitle->Weak<Engine::Text>()] {
    if (Engine::Text* t = weakTitle.Get()) t->SetText(General::ITermTranslator::Translate(kCityTitleTerm));
    if (Engine::Text* t = weakSub.Get()) t->SetText(General::ITermTranslator::Translate(kCitySubtitleTerm));
  };
  // Run once by hand for the current language; the subscription below covers only later changes.
  setTexts();
  titles->Listen(Platform::Localization::LocalizationManager::Of(world).OnLocalize, setTexts);
  titleNode->SetActive(false);
  controller.cityTitle = titleNode->Weak();

  Engine::Node* adminNode = world.CreateNode("AdminGpsMarker", &root);
  adminNode->AddComponent<Location::AdminMarkersManager>()->map = view.Weak<Platform::Map::MapView>();
  controller.adminGpsMarker = adminNode->Weak();
}
}  // namespace

// The nodes are all made first and the references filled in near the end, because the view, the
// controller and the movement refer to each other. The returned controller belongs to its node, so
// callers don't delete it.
Location::MapController* BuildMapScreen(Engine::World& world, Engine::Node& canvas) {
  // The map and its brain stay active while the screen view is hidden.
  Engine::Node* root = world.CreateNode("MapRoot");
  auto* view = root->AddComponent<Platform::Map::MapView>();
  // The map screen initialises it at the configured start point.
  view->initializeOnStart = false;
  Engine::Node* cameraNode = world.CreateNode("MapCamera");
  auto* camera = cameraNode->AddComponent<Engine::Camera>();
  auto* ear = cameraNode->AddComponent<Engine::AudioListener>();
  camera->orthographic = true;
  camera->orthographicSize = 300.0f;
  // In an orthographic view the height doesn't change the scale; it only has to keep the map
  // inside the clip range. With the far plane at 2 * 500 = 1000, the map, 500 below, lies in the
  // middle of it.
  camera->farClipPlane = 2.0f * kMapCameraHeight;
  Platform::Map::MapCamera::LookDown(*camera, *view, kMapCameraHeight);
  Engine::Node* brain = world.CreateNode("MapController", root);
  auto* controller = brain->AddComponent<Location::MapController>();
  auto* movement = brain->AddComponent<Location::MapCameraMovementController>();

  Engine::Node* screen = world.CreateNode("Map", &canvas);
  screen->AddComponent<Engine::RectTransform>();
  screen->AddComponent<Engine::CanvasGroup>();
  auto* ui = screen->AddComponent<Location::MapUIController>();
  Engine::Node* markerTouch = world.CreateNode("MapMarkerTouch", screen);
  auto* select = markerTouch->AddComponent<Platform::Gestures::SelectByFinger>();
  select->camera = camera->Weak<Engine::Camera>();
  // Only colliders on the "Map" layer can be tapped. If the world has no such layer, the mask
  // stays at its default.
  if (const int mapLayer = world.NameToLayer("Map"); mapLayer >= 0) select->layerMask = 1u << mapLayer;
  select->Listen(select->OnSelect, [&world](Platform::Gestures::SelectableByFinger& target) {
    // The tap lands on the marker's "Visual" child, while the behaviour sits on the node above it,
    // hence the search through the parents.
    if (auto* marker = target.GetNode().GetComponentInParent<Location::StationMarkerBehaviour>())
      Transcript::Of(world).Write("map: marker " + marker->StationId() + " tapped");
  });

  // The centre-on-me control, and its companion that fits the user and the
  // current station into view; the map follows both messages.
  // They sit on the right edge, clear of the map's middle where fingers pinch.
  const struct {
    const char* name;
    // What a press sends; the button knows nothing of the map itself.
    MessageBus::MessageType type;
    // Offset from the middle of the right edge. 260 and 120 are 140 apart, which leaves a gap of
    // 30 between buttons 110 high.
    float y;
  } centreButtons[] = {
      {"CenterOnUserButton", MessageBus::MessageType::Of<MessageBus::CenterMapOnUserMsg>(), 260.0f},
      {"CenterOnUserAndStationButton", MessageBus::MessageType::Of<MessageBus::CenterOnUserAndStationMsg>(), 120.0f},
  };
  for (const auto& b : centreButtons) {
    Engine::Button* button = AddMessageButton(world, *screen, b.name, b.type);
    auto* rect = button->GetNode().GetComponent<Engine::RectTransform>();
    rect->SetAnchorMin({1.0f, 0.5f});
    rect->SetAnchorMax({1.0f, 0.5f});
    rect->SetPivot({1.0f, 0.5f});
    rect->SetSizeDelta({110.0f, 110.0f});
    // Anchor and pivot are both at the right edge's middle, so x is the margin: the button reaches
    // from 140 to 30 left of the edge.
    rect->SetAnchoredPosition({-30.0f, b.y});
    button->GetNode().AddComponent<Engine::Image>();
  }
  // The closest scene's button: its distance, and a press starts AR there.
  {
    Engine::Button* closest = AddMessageButton(world, *screen, "ViewClosestSceneButton",
                                               MessageBus::MessageType::Of<MessageBus::StartARMsg>());
    auto* rect = closest->GetNode().GetComponent<Engine::RectTransform>();
    rect->SetAnchorMin({1.0f, 0.5f});
    rect->SetAnchorMax({1.0f, 0.5f});
    rect->SetPivot({1.0f, 0.5f});
    rect->SetSizeDelta({110.0f, 110.0f});
    // Continues the column above: 400 is again 140 over the button at 260.
    rect->SetAnchoredPosition({-30.0f, 400.0f});
    closest->GetNode().AddComponent<Engine::Image>();
    // The controller gets the label and the picture below to fill in; nothing is shown in them
    // from here.
    controller->closestSceneDistance =
        UiNode(world, closest->GetNode(), "Distance")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    controller->closestSceneThumbnail =
        UiNode(world, closest->GetNode(), "Thumbnail")->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
    // The image service is built after the map; it is looked up when asked.
    controller->sceneThumbnails = [&world](const Data::SceneRecord& scene,
                                           std::function<void(std::shared_ptr<Engine::Texture2D>)> done) {
      Data::ImageManager* images = world.FindComponent<Data::ImageManager>(true);
      // The callback is answered with null rather than dropped, so the caller isn't left waiting
      // for a picture.
      if (!images) return done(nullptr);
      images->GetFirstThumbnailForScene(
          &scene,
          [done = std::move(done)](std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite>) {
            // Only the texture is passed on; the sprite that comes with it is not needed here.
            done(std::move(texture));
          },
          false);
    };
  }

  // From here the parts are introduced to each other. The references run in circles, such as view
  // to controller and back, so they are weak and none of the parts keeps another alive.
  ui->mapCamera = camera->Weak<Engine::Camera>();
  ui->mapAudioListener = ear->Weak<Engine::AudioListener>();
  ui->mapMarkerTouch = markerTouch->Weak();
  ui->map = view->Weak<Platform::Map::MapView>();
  ui->mapController = controller->Weak<Location::MapController>();
  ui->movementController = movement->Weak<Location::MapCameraMovementController>();
  controller->map = view->Weak<Platform::Map::MapView>();
  controller->mapParent = root->Weak();
  controller->mapUIController = ui->Weak<Location::MapUIController>();
  controller->movementController = movement->Weak<Location::MapCameraMovementController>();
  movement->map = view->Weak<Platform::Map::MapView>();
  movement->mapUIController = ui->Weak<Location::MapUIController>();
  movement->mapControllerRef = controller->Weak<Location::MapController>();
  // Comes after the wiring only for tidiness of the controller's references: it adds the city
  // title and the administrators' marker to the same controller.
  BuildMapDecorations(world, *root, *view, *controller);

  ui->Listen(ui->OnMapShown, [&world] { Transcript::Of(world).Write("map: shown"); });
  ui->Listen(ui->OnMapHidden, [&world] { Transcript::Of(world).Write("map: hidden"); });
  controller->Listen(controller->OnZoomingOnUserAndStation,
                     [&world] { Transcript::Of(world).Write("map: zooming on the user and the current station"); });
  controller->Listen(controller->OnStationMarkersPlaced, [&world](int count) {
    Transcript::Of(world).Write("map: " + std::to_string(count) + " station markers placed");
  });
  controller->Listen(controller->OnStationMarkerTouched, [&world](const std::string& id) {
    Transcript::Of(world).Write("map: station marker " + id + " touched");
  });
  controller->Listen(controller->OnRedrawn,
                     [&world](const Platform::Map::Vector2d&) { Transcript::Of(world).Write("map: redrawn at the start location"); });
  // Whether a zoom re-placed the markers: each shown marker stands where its
  // station is on the map as it is now drawn.
  movement->Listen(movement->OnZoomEnded, [&world, view = view->Weak<Platform::Map::MapView>()] {
    Platform::Map::MapView* map = view.Get();
    auto* set = world.FindComponent<Location::StationMarkerSet>();
    if (!map || !set) return;
    int off = 0;
    for (const auto& weak : set->StationMarkers()) {
      Location::StationMarkerBehaviour* marker = weak.Get();
      // Hidden markers are left out, since only those on show have to stand right.
      if (!marker || !marker->GetNode().ActiveInHierarchy()) continue;
      const glm::vec3 at = marker->MarkerNode().Position();
      const glm::vec3 station = map->GeoToWorldPosition(marker->stationMarkerLocation, false);
      // Compares on the ground plane only, so a marker may float above its station. A shift of
      // 0.03 in x and 0.04 in z is 0.05 and counts as off; up to 0.01 is put down to rounding.
      if (std::hypot(at.x - station.x, at.z - station.z) > 0.01f) ++off;
    }
    char zoom[16];
    // Two decimals, so a zoom of 14.5 reads "14.50"; a longer text would be cut to fit the buffer.
    std::snprintf(zoom, sizeof zoom, "%.2f", map->Zoom());
    // With no marker on show the count stays 0, and the line reads as if every marker were in
    // place.
    Transcript::Of(world).Write(std::string("map: zoom ended at ") + zoom + ", " +
                                (off == 0 ? std::string("every station marker on its station")
                                          : std::to_string(off) + " station markers off their stations"));
  });
  movement->Listen(Engine::Screen::Of(world).OnResized, [&world] {
    const Engine::Screen& screen = Engine::Screen::Of(world);
    Transcript::Of(world).Write("screen: turned, " + std::to_string(screen.Width()) + " x " +
                                std::to_string(screen.Height()));
  });
  return controller;
}

namespace {

// Returns the text and not its node, as the marker keeps references to the component.
Engine::Text* MarkerText(Engine::World& world, Engine::Node& parent, const char* name) {
  return world.CreateNode(name, &parent)->AddComponent<Engine::Text>();
}

// One marker: its visual (renderer, collider, tap target) with the number,
// the title, the walking-time label and the lock and selected icons.
Engine::Node* BuildMarkerTemplate(Engine::World& world, Engine::Node& parent, int mapLayer) {
  // The behaviour sits on the outer node and all that is seen or touched on "Visual" below it, so
  // the marker can handle its visual as one piece through its parent reference.
  Engine::Node* markerTemplate = world.CreateNode("StationMarkerTemplate", &parent);
  auto* marker = markerTemplate->AddComponent<Location::StationMarkerBehaviour>();
  Engine::Node* visual = world.CreateNode("Visual", markerTemplate);
  // The collider is on this node, so this is the one that needs the layer; without it the touch
  // selection's mask would pass the marker over.
  if (mapLayer >= 0) visual->SetLayer(mapLayer);
  marker->parent = visual->Weak();
  auto* renderer = visual->AddComponent<Engine::MeshRenderer>();
  renderer->SetSharedMaterial(std::make_shared<Engine::Material>("StationMarker"));
  marker->markerRenderer = renderer->Weak<Engine::Renderer>();
  visual->AddComponent<Engine::SphereCollider>()->radius = 8.0f;
  visual->AddComponent<Platform::Gestures::SelectableByFinger>();
  marker->numberLabelText = MarkerText(world, *visual, "Number")->Weak<Engine::Text>();
  marker->stationTitleTerm = MarkerText(world, *visual, "TitleTerm")->Weak<Engine::Text>();
  marker->stationTitleText = MarkerText(world, *visual, "TitleText")->Weak<Engine::Text>();
  Engine::Node* distance = world.CreateNode("WalkingTime", visual);
  marker->distanceLabelParent = distance->Weak();
  marker->distanceLabelText = distance->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  Engine::Node* lock = world.CreateNode("NotVisited", visual);
  // Both icons start hidden, so a fresh marker shows neither until its state is set.
  lock->SetActive(false);
  marker->notVisitedIcon = lock->Weak();
  Engine::Node* selected = world.CreateNode("Selected", visual);
  selected->SetActive(false);
  marker->selectedIcon = selected->Weak();
  // The template itself must not appear on the map; it only serves as the prefab for the marker
  // set.
  markerTemplate->SetActive(false);
  return markerTemplate;
}

// Built like the marker, with the collider on an inner node on the map's layer, but with no
// behaviour that refers to its parts: the count's text can be reached only through the node tree.
Engine::Node* BuildClusterPinTemplate(Engine::World& world, Engine::Node& parent, int mapLayer) {
  Engine::Node* pin = world.CreateNode("ClusterPinTemplate", &parent);
  Engine::Node* body = world.CreateNode("Pin", pin);
  if (mapLayer >= 0) body->SetLayer(mapLayer);
  body->AddComponent<Engine::SphereCollider>()->radius = 10.0f;
  MarkerText(world, *body, "Count");
  pin->SetActive(false);
  return pin;
}

}  // namespace

// Expects a controller from BuildMapScreen whose map root is still there, because everything made
// here is placed under it. The view may be missing; then the links and the set simply get no
// camera.
Location::StationMarkerSet* BuildStationMarkers(Engine::World& world, Location::MapController& map,
                                                Location::ContentManager& content,
                                                std::function<Data::DatabaseManager*()> databaseManager) {
  Engine::Node* mapRoot = map.mapParent.Get();
  const int mapLayer = world.NameToLayer("Map");
  Location::MapUIController* mapUi = map.mapUIController.Get();

  // Shared by the whole world, and filled before the marker set is made; only the set's own link
  // has to wait until it exists.
  Location::StationMarkerLinks& links = Location::StationMarkerLinks::Of(world);
  links.content = content.Weak<Location::IMarkerTourProgress>();
  links.map = map.map;
  links.mapController = map.Weak<Location::MapController>();
  links.movement = map.movementController;
  if (mapUi) links.mapCamera = mapUi->mapCamera;
  // A function and not a pointer, so the database manager is looked up at each use and may be
  // created after the markers.
  links.databaseManager = databaseManager;

  Engine::Node* markerTemplate = BuildMarkerTemplate(world, *mapRoot, mapLayer);
  Engine::Node* markersParent = world.CreateNode("StationMarkers", mapRoot);
  auto* markerSet = world.CreateNode("StationMarkerSet", mapRoot)->AddComponent<Location::StationMarkerSet>();
  markerSet->stationMarkersParent = markersParent->Weak();
  markerSet->stationMarkerPrefab = markerTemplate->Weak();
  // Gives null while there is no lookup function, no manager or no loaded data, which differs from
  // a loaded but empty list. Otherwise it points at the manager's own list, not a copy, so the
  // pointer must not be kept beyond the manager.
  markerSet->stations = [databaseManager]() -> std::vector<std::shared_ptr<Data::StationRecord>>* {
    Data::DatabaseManager* d = databaseManager ? databaseManager() : nullptr;
    return d && d->isLoaded() ? &d->stations() : nullptr;
  };
  markerSet->contentManager = content.Weak<Location::IStationMarkerContent>();
  if (mapUi) markerSet->mapCamera = mapUi->mapCamera;
  if (mapLayer >= 0) markerSet->mapLayerMask = 1u << mapLayer;
  // The set is handed to the map controller here and to the links below, both times through its
  // interface.
  map.stationMarkerSet = markerSet->Weak<Location::IStationMarkers>();
  map.contentManager = content.Weak<Location::IStationMarkerContent>();
  links.markerSet = markerSet->Weak<Location::IStationMarkers>();

  auto* cluster = world.CreateNode("Cluster", mapRoot)->AddComponent<Location::Cluster>();
  cluster->clusterPinPrefab = BuildClusterPinTemplate(world, *mapRoot, mapLayer)->Weak();

  markerSet->Listen(markerSet->OnStationMarkersCreated(), [&world, weak = markerSet->Weak<Location::StationMarkerSet>()] {
    Location::StationMarkerSet* set = weak.Get();
    if (!set) return;
    // The set keeps its markers weakly, so ones already gone are passed over.
    for (const auto& marker : set->StationMarkers())
      if (marker) {
        // The lock is read from the icon's own switch and not from whether it can be seen, so the
        // line is right even while the map or the marker is hidden. A missing icon counts as
        // unlocked.
        Engine::Node* lock = marker->notVisitedIcon.Get();
        Transcript::Of(world).Write("marker: " + marker->StationId() + " " +
                                    Location::StationMarkerStateName(marker->markerState) +
                                    (lock && lock->ActiveSelf() ? ", locked" : ", unlocked"));
      }
    // The station closest to where the device is, as the ordering sees it.
    if (const auto closest = set->GetClosestStation())
      Transcript::Of(world).Write("map: closest station " + closest->stationID);
  });
  return markerSet;
}

}  // namespace Mirvel::App
