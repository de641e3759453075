// The map screen on top of the location rig: a map kit map at the start
// point (Vienna), an orthographic map camera looking down on a 1000 x 2000
// pixel screen, the map screen, the map controller and the gestures, with a
// current station and sheet visibility the test sets. Touches are fed
// through the engine's input one frame at a time.
#pragma once

#include <map>
#include <memory>

#include "LocationRig.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/CanvasGroup.h"
#include "engine/EventSystem.h"
#include "engine/InputState.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "platform/map/MapCamera.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location::Testing {

// Test rig whose constructor builds and links the screen but leaves the map hidden. A test calls
// ShowAndSettle first, then feeds touches or the wheel, one engine frame per call. The
// controller's callbacks capture this rig's address, so it has to stay where it was built.
struct MapScreenRig : LocationRig {
  // A power of two, so frame times add up without rounding: the four seconds in ShowAndSettle are
  // exactly 256 steps.
  static constexpr double kFrame = 1.0 / 64.0;

  Engine::World::Scope scope{world};
  Platform::Map::MapView* view = nullptr;
  Engine::Camera* camera = nullptr;
  MapUIController* ui = nullptr;
  MapController* controller = nullptr;
  MapCameraMovementController* movement = nullptr;
  Engine::Node* markerTouch = nullptr;
  std::shared_ptr<Data::StationRecord> station;
  bool sheetVisible = false;

  explicit MapScreenRig(const std::function<void(General::ProjectConfiguration&)>& configure = {})
      : LocationRig(configure) {
    Engine::Screen::Of(world).SetSize(1000, 2000);
    Engine::EventSystem::Of(world);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());

    Engine::Node* mapNode = world.CreateNode("MapRoot");
    view = mapNode->AddComponent<Platform::Map::MapView>();
    // Leaves initialising to ShowMap, so the frame stepped at the end of this constructor does not
    // do it.
    view->initializeOnStart = false;
    Engine::Node* cameraNode = world.CreateNode("MapCamera");
    camera = cameraNode->AddComponent<Engine::Camera>();
    camera->orthographic = true;
    // Half the visible height: 200 units over 2000 pixels makes 10 pixels a unit, so the 1000
    // pixels of width show 100 units.
    camera->orthographicSize = 100.0f;
    camera->pixelWidth = 1000;
    camera->pixelHeight = 2000;
    Platform::Map::MapCamera::LookDown(*camera, *view, 50.0f);

    Engine::Node* screen = world.CreateNode("MapScreen");
    screen->AddComponent<Engine::RectTransform>();
    screen->AddComponent<Engine::CanvasGroup>();
    ui = screen->AddComponent<MapUIController>();
    markerTouch = world.CreateNode("MapMarkerTouch");
    Engine::Node* brain = world.CreateNode("MapController");
    controller = brain->AddComponent<MapController>();
    movement = brain->AddComponent<MapCameraMovementController>();

    // The components refer to each other in a circle, so the links can be set only once all of
    // them exist, and before the first frame is stepped.
    ui->mapCamera = camera->Weak<Engine::Camera>();
    ui->mapMarkerTouch = markerTouch->Weak();
    ui->map = view->Weak<Platform::Map::MapView>();
    ui->mapController = controller->Weak<MapController>();
    ui->movementController = movement->Weak<MapCameraMovementController>();
    controller->map = view->Weak<Platform::Map::MapView>();
    controller->mapUIController = ui->Weak<MapUIController>();
    controller->movementController = movement->Weak<MapCameraMovementController>();
    // Read again at each call, so a test can assign station or sheetVisible at any time without
    // telling the controller.
    controller->currentStation = [this] { return station; };
    controller->isSheetVisible = [this] { return sheetVisible; };
    movement->map = view->Weak<Platform::Map::MapView>();
    movement->mapUIController = ui->Weak<MapUIController>();
    movement->mapControllerRef = controller->Weak<MapController>();
    manager->mapController = controller->Weak<ILocationMap>();
    world.Step(kFrame);
  }

  // Shows the map (initialising it at the start point) and lets the start
  // point's own zoom on the user and the station run out.
  void ShowAndSettle() {
    ui->ShowMap(false, false);
    world.RunFor(4.0, kFrame);
  }

  Platform::Map::Vector2d GeoAt(glm::vec2 screen) const {
    // The result is dereferenced unchecked, so the screen point has to be one that ScreenToGeo can
    // place on the map.
    return *Platform::Map::MapCamera::ScreenToGeo(*camera, *view, screen);
  }

  Engine::InputState& Input() { return world.Service<Engine::InputState>(); }
  void Down(int id, glm::vec2 p) { Feed(id, p, Engine::TouchPhase::Began); }
  void Move(int id, glm::vec2 p) { Feed(id, p, Engine::TouchPhase::Moved); }
  void Up(int id, glm::vec2 p) { Feed(id, p, Engine::TouchPhase::Ended); }
  // The id -100 stands for no finger: Feed adds nothing, marks the touches still down as
  // stationary and steps one frame. It therefore cannot serve as a real touch id.
  void Hold() { Feed(-100, {}, Engine::TouchPhase::Stationary); }
  void Idle() { Hold(); }
  void Tap(glm::vec2 p) {
    Down(1, p);
    Up(1, p);
  }
  // Bypasses Feed, so touches_ is neither read nor changed. The second BeginFrame comes after the
  // step, so that the scroll belongs to that one frame.
  void Wheel(glm::vec2 at, float delta) {
    Input().BeginFrame();
    Input().SetMousePresent(true);
    Input().SetMousePosition(at);
    Input().SetMouseScrollDelta({0.0f, delta});
    world.Step(kFrame);
    Input().BeginFrame();
  }

 private:
  // One call is one frame with one changed finger. After Down(1), Down(2) and Move(1), the third
  // frame holds touch 1 as moved and touch 2 as stationary at its last position.
  void Feed(int id, glm::vec2 p, Engine::TouchPhase phase) {
    Input().BeginFrame();
    for (auto& [fid, t] : touches_)
      if (fid != id) t.phase = Engine::TouchPhase::Stationary;
    if (id != -100) touches_[id] = Engine::Touch{id, p, phase};
    std::vector<Engine::Touch> touches;
    for (auto& [fid, t] : touches_) touches.push_back(t);
    // Runs after the copy above: the engine still gets the ended touch for this one frame, and the
    // next frame no longer has it. Erasing first would lose the release.
    std::erase_if(touches_, [](const auto& kv) { return kv.second.phase == Engine::TouchPhase::Ended; });
    Input().SetTouches(std::move(touches));
    world.Step(kFrame);
  }
  // Fingers still down between frames, ordered by id, so the engine gets them in that order
  // however they were pressed.
  std::map<int, Engine::Touch> touches_;
};

}  // namespace Mirvel::Location::Testing
