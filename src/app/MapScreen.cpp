#include "app/MapScreen.h"

#include <string>

#include "app/Transcript.h"
#include "engine/Camera.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "platform/map/MapCamera.h"
#include "platform/map/MapView.h"

namespace Mirvel::App {

namespace {
constexpr float kMapCameraHeight = 500.0f;
}

Location::MapController* BuildMapScreen(Engine::World& world, Engine::Node& canvas) {
  // The map and its brain stay active while the screen view is hidden.
  Engine::Node* root = world.CreateNode("MapRoot");
  auto* view = root->AddComponent<Platform::Map::MapView>();
  // The map screen initialises it at the configured start point.
  view->initializeOnStart = false;
  Engine::Node* cameraNode = world.CreateNode("MapCamera");
  auto* camera = cameraNode->AddComponent<Engine::Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 300.0f;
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

  ui->mapCamera = camera->Weak<Engine::Camera>();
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
  return controller;
}

}  // namespace Mirvel::App
