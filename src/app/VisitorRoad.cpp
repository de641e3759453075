#include "app/VisitorRoad.h"

#include "app/ARScreens.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/ar/ARSimulation.h"
#include "ui/PopupWindow.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "location/MapUIController.h"
#include "data/StationRecord.h"

namespace Mirvel::App {

namespace {

void Touch(Engine::World& world, glm::vec2 at, Engine::TouchPhase phase, double dt) {
  auto& input = world.Service<Engine::InputState>();
  input.BeginFrame();
  input.SetTouches({{1, at, phase}});
  world.Step(dt);
}

void RunFor(Engine::World& world, double seconds, double dt, const std::function<void()>& frame) {
  const auto frames = static_cast<long>(seconds / dt + 0.5);
  for (long i = 0; i < frames; ++i) {
    world.Step(dt);
    if (frame) frame();
  }
}

}  // namespace

bool TapStationMarker(Engine::World& world, const std::string& stationID, double dt) {
  auto* set = world.FindComponent<Location::StationMarkerSet>();
  auto* screen = world.FindComponent<Location::MapUIController>();
  Location::StationMarkerBehaviour* marker = set ? set->FindMarker(stationID) : nullptr;
  Engine::Camera* camera = screen ? screen->mapCamera.Get() : nullptr;
  if (!marker || !camera) return false;
  Engine::Node* target = marker->parent.Get() ? marker->parent.Get() : &marker->GetNode();
  const glm::vec3 point = camera->WorldToScreenPoint(target->Position());
  Touch(world, {point.x, point.y}, Engine::TouchPhase::Began, dt);
  Touch(world, {point.x, point.y}, Engine::TouchPhase::Ended, dt);
  world.Service<Engine::InputState>().BeginFrame();
  world.Service<Engine::InputState>().SetTouches({});
  return true;
}

bool PressButton(Engine::World& world, const std::string& name) {
  for (Engine::Button* button : world.FindComponents<Engine::Button>()) {
    if (button->GetNode().Name() != name || !button->IsActiveAndEnabled()) continue;
    button->OnClick().Raise();
    return true;
  }
  return false;
}

void WalkTheVisitorRoad(Engine::World& world, double dt, const std::function<void()>& frame) {
  auto& transcript = Transcript::Of(world);
  auto* content = world.FindComponent<Location::ContentManager>();
  auto station = content ? content->CurrentStation() : nullptr;
  if (!station) return transcript.Write("visitor: no station to go to");
  transcript.Write("visitor: taps the marker of station " + station->stationID);
  if (!TapStationMarker(world, station->stationID, dt)) transcript.Write("visitor: the marker is not on the map");
  RunFor(world, 1.5, dt, frame);
  transcript.Write("visitor: presses Go");
  if (!PressButton(world, "Go")) transcript.Write("visitor: there is no Go button");
  RunFor(world, 2.0, dt, frame);
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  if (!ar || !ar->IsAREnabled()) return transcript.Write("visitor: AR did not come on");

  // The caution popup before the camera view, when the project shows it.
  for (UI::PopupWindow* popup : world.FindComponents<UI::PopupWindow>())
    if (popup->isVisible && !popup->ShownButtonLabels().empty()) {
      const std::string label = popup->ShownButtonLabels().front();
      transcript.Write("visitor: answers the popup with " + label);
      popup->PressButton(label);
    }
  RunFor(world, 3.0, dt, frame);

  auto& simulation = Platform::AR::ARSimulation::Of(world);
  transcript.Write("visitor: points the phone at the floor");
  simulation.AddFloorBelowCamera(1.2f);
  RunFor(world, 2.0, dt, frame);
  transcript.Write("visitor: holds the phone to the station's marker");
  simulation.ShowMarker(kSampleMarkerImage, simulation.InFrontOfCamera(0.5f));
  RunFor(world, 3.0, dt, frame);

  transcript.Write("visitor: closes AR");
  MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().Send();
  RunFor(world, 3.0, dt, frame);
}

}  // namespace Mirvel::App
