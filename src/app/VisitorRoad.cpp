/*
 * Plays a visitor's whole visit by feeding touches, button clicks and simulated AR input into the
 * world and stepping it in between. WalkTheVisitorRoad runs the acts in order and lets time pass
 * after them so the app can react. A missing marker or Go button is noted and the road goes on,
 * but it ends early without a current station or when AR stays off. The helpers step the world
 * themselves, so callers must not be inside a step.
 */
#include "app/VisitorRoad.h"

#include <algorithm>

#include <glm/glm.hpp>

#include "app/ARScreens.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/GuidingSplineManager.h"
#include "platform/ar/ARSessionOrigin.h"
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

// One frame with a single finger. The touch is set before the step so that the world sees it
// during that step; the fixed id 1 makes Began and Ended parts of one touch.
void Touch(Engine::World& world, glm::vec2 at, Engine::TouchPhase phase, double dt) {
  auto& input = world.Service<Engine::InputState>();
  input.BeginFrame();
  input.SetTouches({{1, at, phase}});
  world.Step(dt);
}

// Walks the AR camera along the floor towards the guiding line's target at
// a walking pace until the line lets go of it (reached) or a minute passes.
bool FollowTheGuidingLine(Engine::World& world, double dt, const std::function<void()>& frame) {
  auto* line = world.FindComponent<ARScene::GuidingSplineManager>();
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Platform::AR::ARSessionOrigin* origin = rig ? rig->arSessionOrigin.Get() : nullptr;
  if (!line || !line->Target() || !origin) return false;
  auto& transcript = Transcript::Of(world);
  transcript.Write("visitor: follows the guiding line");
  auto& simulation = Platform::AR::ARSimulation::Of(world);
  constexpr float kWalkingMetresPerSecond = 1.4f;
  bool reached = false;
  Engine::EventToken token = line->OnTargetReached.Subscribe([&reached] { reached = true; });
  // The target is tested again on each pass because the line may drop it during a step. Time is
  // counted in simulated seconds, so dt must be above zero for the limit to be reached.
  for (double walked = 0.0; walked < 60.0 && !reached && line->Target(); walked += dt) {
    Platform::AR::Pose pose = simulation.CameraPose();
    // The camera pose is in session space while the target is a world node, so the target is
    // converted before the two are subtracted.
    const glm::vec3 target = origin->WorldToSessionPoint(line->Target()->Position());
    glm::vec3 step = target - pose.position;
    // Drops the height difference: the phone stays at its height and the distance is measured
    // along the floor.
    step.y = 0.0f;
    const float left = glm::length(step);
    // The smaller of the two lengths prevents overshooting: at dt 0.05 a step is 0.07 m, but with
    // 0.04 m left it is 0.04 m. Within 1 cm the camera stays put, which also avoids dividing by
    // zero.
    if (left > 0.01f) pose.position += step / left * std::min(left, kWalkingMetresPerSecond * static_cast<float>(dt));
    simulation.SetCameraPose(pose);
    world.Step(dt);
    if (frame) frame();
  }
  // True means that the walk took place, even if the minute ran out before the target was reached.
  return true;
}

void RunFor(Engine::World& world, double seconds, double dt, const std::function<void()>& frame) {
  // Adding 0.5 rounds to the nearest frame: 0.3 / 0.1 comes out just below 3 in floating point and
  // would be cut to 2 without it.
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
  // Aims at the marker's parent node when it has one, else at its own node.
  Engine::Node* target = marker->parent.Get() ? marker->parent.Get() : &marker->GetNode();
  const glm::vec3 point = camera->WorldToScreenPoint(target->Position());
  Touch(world, {point.x, point.y}, Engine::TouchPhase::Began, dt);
  Touch(world, {point.x, point.y}, Engine::TouchPhase::Ended, dt);
  // Takes the ended finger away, so the next step does not see the same touch again.
  world.Service<Engine::InputState>().BeginFrame();
  world.Service<Engine::InputState>().SetTouches({});
  return true;
}

bool PressButton(Engine::World& world, const std::string& name) {
  for (Engine::Button* button : world.FindComponents<Engine::Button>()) {
    // A hidden or disabled button of the same name is passed over, so the search can still find an
    // active one further on.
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
      // The first label shown is taken as the answer, whatever it says.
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
  RunFor(world, 2.0, dt, frame);
  // The marker is in view just for the two seconds above and is gone before the walk begins.
  simulation.HideMarker(kSampleMarkerImage);

  // The extra wait is spent only if there was a line to follow.
  if (FollowTheGuidingLine(world, dt, frame)) RunFor(world, 3.0, dt, frame);
  // The scene's audio from the sheet's audio row.
  if (PressButton(world, "Play")) {
    transcript.Write("visitor: plays the scene's audio");
    RunFor(world, 2.0, dt, frame);
    transcript.Write("visitor: skips 10 s ahead");
    PressButton(world, "Forward");
    RunFor(world, 1.0, dt, frame);
    transcript.Write("visitor: pauses the audio");
    // The same button as before: a second press on Play pauses.
    PressButton(world, "Play");
    RunFor(world, 1.0, dt, frame);
  }

  transcript.Write("visitor: closes AR");
  MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().Send();
  RunFor(world, 3.0, dt, frame);
}

}  // namespace Mirvel::App
