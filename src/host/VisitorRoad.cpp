/*
 * Carries out each act by driving the running world and reporting whether it could be done. Finger
 * acts write touches into the world's InputState and run a frame; button and popup acts find a
 * live component and press it without a frame; AR acts move the simulated camera or replace its
 * image. Components are looked up anew on each call, and no state is kept between calls. The
 * checked tap builds on the plain one: it notes what lies under the point, listens to the map's
 * selection events, taps, then compares both answers.
 */
#include "host/VisitorRoad.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/GuidingSplineManager.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/GraphicRaycaster.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/MapUIController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"
#include "platform/gestures/SelectByFinger.h"
#include "platform/qr/QrCodeWriter.h"
#include "ui/Prompt.h"

namespace Mirvel::App {

namespace {

// BeginFrame comes before SetTouches and the frame runs last, so that frame sees exactly this
// touch. The finger id is 1 on every call, which makes a Began and a later Ended one finger. The
// touch stays in InputState on return: TapStationMarker clears it, callers of TouchScreen must do
// so themselves.
void Touch(Engine::World& world, glm::vec2 at, Engine::TouchPhase phase, const std::function<void()>& stepFrame) {
  auto& input = world.Service<Engine::InputState>();
  input.BeginFrame();
  input.SetTouches({{1, at, phase}});
  stepFrame();
}

// PressButton and PressableButtons share this filter, so an error message lists the very buttons a
// press would have tried. The pointers are raw: use them before the next frame can change the
// scene.
std::vector<Engine::Button*> Pressable(Engine::World& world) {
  std::vector<Engine::Button*> buttons;
  for (Engine::Button* button : world.FindComponents<Engine::Button>())
    if (button->IsActiveAndEnabled() && button->IsInteractable()) buttons.push_back(button);
  return buttons;
}

// The first shown label of the button, empty when it has none (icon buttons).
std::string LabelOf(const Engine::Button& button) {
  for (Engine::Text* text : button.GetNode().GetComponentsInChildren<Engine::Text>())
    if (!text->GetText().empty()) return text->GetText();
  return {};
}

// Tests the button's label texts in turn, not just the first one that LabelOf reports. The match
// is exact, including case.
bool Labelled(const Engine::Button& button, const std::string& label, const std::string& translated) {
  for (Engine::Text* text : button.GetNode().GetComponentsInChildren<Engine::Text>())
    if (text->GetText() == label || text->GetText() == translated) return true;
  return false;
}

// A visible prompt with no title, message or buttons is left out, so AnswerPopup does not try it
// and ShownPopups does not print a blank line for it.
std::vector<UI::Prompt*> ShowingPrompts(Engine::World& world) {
  std::vector<UI::Prompt*> shown;
  for (UI::Prompt* prompt : world.FindComponents<UI::Prompt>())
    if (prompt->isVisible &&
        (!prompt->ShownTitle().empty() || !prompt->ShownMessage().empty() || !prompt->ShownButtonLabels().empty()))
      shown.push_back(prompt);
  return shown;
}

// The node's name with its parents' up to the canvas ("Hint/Icon").
std::string NodePath(const Engine::Node& node) {
  std::string path = node.Name();
  const Engine::Node* n = node.Parent();
  // Adds at most two parents and never the root. For Canvas/Panel/Hint/Icon the result is
  // "Panel/Hint/Icon"; for Canvas/Icon it is just "Icon".
  for (int depth = 0; n && n->Parent() && depth < 2; ++depth, n = n->Parent()) path = n->Name() + "/" + path;
  return path;
}

// A node counts as within itself. A null target never matches, because the loop ends before a null
// node is compared; TapStationMarkerChecked relies on this when it passes MissedTouch a null
// target.
bool Within(const Engine::Node* node, const Engine::Node* target) {
  for (; node; node = node->Parent())
    if (node == target) return true;
  return false;
}

std::string PixelText(glm::vec2 at) {
  return std::to_string(static_cast<int>(std::lround(at.x))) + ", " +
         std::to_string(static_cast<int>(std::lround(at.y)));
}

}  // namespace

TouchReceiver WhatReceivesTouch(Engine::World& world, glm::vec2 at) {
  TouchReceiver got;
  // The UI is asked first and returns at once, since a graphic over the map takes the finger
  // before any marker can.
  if (const Engine::RaycastResult hit = Engine::GraphicRaycaster::Raycast(world, at); hit.IsValid()) {
    got.node = hit.GetNode();
    got.ui = true;
    got.name = NodePath(*got.node);
    return got;
  }
  // Disabled selectors are passed over, and the first enabled one with an object at the point
  // decides. If none has one, `node` stays null, which is how callers recognise "nothing".
  for (Platform::Gestures::SelectByFinger* select : world.FindComponents<Platform::Gestures::SelectByFinger>()) {
    if (!select->IsActiveAndEnabled()) continue;
    if (Platform::Gestures::SelectableByFinger* s = select->SelectableAt(at)) {
      got.node = &s->GetNode();
      got.name = NodePath(*got.node);
      return got;
    }
  }
  got.name = "nothing";
  return got;
}

std::string MissedTouch(const TouchReceiver& got, glm::vec2 at, const Engine::Node* target,
                        const std::string& targetName) {
  // With a null target this line cannot return empty, so the caller always gets a text. The
  // wording has three forms: a quoted name after "the UI's", a quoted name alone for a 3D object,
  // and a bare "nothing".
  if (got.node && Within(got.node, target)) return {};
  const std::string what = got.node ? (got.ui ? "the UI's \"" : "\"") + got.name + "\"" : std::string("nothing");
  return "the touch at " + PixelText(at) + " went to " + what + ", not " + targetName;
}

MarkerTapResult TapStationMarkerChecked(Engine::World& world, const std::string& stationID,
                                        const std::function<void()>& stepFrame) {
  auto* set = world.FindComponent<Location::StationMarkerSet>();
  auto* screen = world.FindComponent<Location::MapUIController>();
  Location::StationMarkerBehaviour* marker = set ? set->FindMarker(stationID) : nullptr;
  Engine::Camera* camera = screen ? screen->mapCamera.Get() : nullptr;
  // The default result is NoMarker. The target and point here are worked out as in
  // TapStationMarker; keep the two alike, or `before` describes a different pixel from the one
  // tapped.
  if (!marker || !camera) return {};
  Engine::Node* target = marker->parent.Get() ? marker->parent.Get() : &marker->GetNode();
  const glm::vec3 point = camera->WorldToScreenPoint(target->Position());
  const glm::vec2 at{point.x, point.y};
  // Asked before the tap, because the tap's frames may change the screen and hide what was in the
  // way.
  const TouchReceiver before = WhatReceivesTouch(world, at);
  // What the map's tap handling selected is the proof: a covering graphic
  // makes the finger start over the UI and nothing is selected.
  auto* markerSelect = dynamic_cast<Platform::Gestures::SelectableByFinger*>(marker->selectComponent.Get());
  // Held weakly, as the two frames of the tap may destroy the selected node. If several selections
  // are raised, the last one stands.
  Engine::WeakPtr<Engine::Node> selected;
  std::vector<Engine::EventToken> tokens;
  for (Platform::Gestures::SelectByFinger* select : world.FindComponents<Platform::Gestures::SelectByFinger>())
    tokens.push_back(select->OnSelect.Subscribe(
        [&selected](Platform::Gestures::SelectableByFinger& s) { selected = s.GetNode().Weak(); }));
  const Engine::WeakPtr<Engine::Node> markerNode = marker->GetNode().Weak();
  TapStationMarker(world, stationID, stepFrame);
  // The handlers hold a reference to the local `selected`, so they must be gone before this
  // function returns. From here on `markerSelect` is only tested for null, never dereferenced, and
  // the marker is reached through `markerNode`.
  for (Engine::EventToken& token : tokens) token.Remove();
  const std::string name = "the marker of station " + stationID;
  // A marker made without a tap target of its own is taken at its word.
  if (!markerSelect) return before.ui ? MarkerTapResult{MarkerTap::Missed, MissedTouch(before, at, nullptr, name)}
                                      : MarkerTapResult{MarkerTap::Entered, {}};
  if (selected.Get() && markerNode.Get() && Within(selected.Get(), markerNode.Get())) return {MarkerTap::Entered, {}};
  TouchReceiver got = before;
  // With no UI in the way, an object that really was selected is better evidence than the look
  // taken before the tap, so the message names that object.
  if (!got.ui && selected.Get()) got = {selected.Get(), false, NodePath(*selected.Get())};
  // The point did lie on the marker, yet no selection of it arrived. Saying that the touch went to
  // the marker and not to the marker would make no sense, so this case has its own text.
  if (!got.ui && got.node && markerNode.Get() && Within(got.node, markerNode.Get()))
    return {MarkerTap::Missed, name + " did not take the tap at " + PixelText(at)};
  return {MarkerTap::Missed, MissedTouch(got, at, nullptr, name)};
}

void TouchScreen(Engine::World& world, glm::vec2 at, Engine::TouchPhase phase, const std::function<void()>& stepFrame) {
  Touch(world, at, phase, stepFrame);
}

bool TapStationMarker(Engine::World& world, const std::string& stationID, double dt) {
  return TapStationMarker(world, stationID, [&world, dt] { world.Step(dt); });
}

bool TapStationMarker(Engine::World& world, const std::string& stationID, const std::function<void()>& stepFrame) {
  auto* set = world.FindComponent<Location::StationMarkerSet>();
  auto* screen = world.FindComponent<Location::MapUIController>();
  Location::StationMarkerBehaviour* marker = set ? set->FindMarker(stationID) : nullptr;
  Engine::Camera* camera = screen ? screen->mapCamera.Get() : nullptr;
  if (!marker || !camera) return false;
  Engine::Node* target = marker->parent.Get() ? marker->parent.Get() : &marker->GetNode();
  const glm::vec3 point = camera->WorldToScreenPoint(target->Position());
  // The point is worked out once, so press and release fall on the same pixel even if the camera
  // moves in between. Each phase gets its own frame, so the app sees the finger down before it is
  // lifted.
  Touch(world, {point.x, point.y}, Engine::TouchPhase::Began, stepFrame);
  Touch(world, {point.x, point.y}, Engine::TouchPhase::Ended, stepFrame);
  // Takes the lifted finger out of the input, so the caller's next frame starts without it. No
  // frame runs here, and the result true says only that the tap was made, not that the marker took
  // it.
  world.Service<Engine::InputState>().BeginFrame();
  world.Service<Engine::InputState>().SetTouches({});
  return true;
}

bool PressButton(Engine::World& world, const std::string& label) {
  const std::string translated = General::ITermTranslator::Translate(label);
  // The node names of all the buttons are tried before any label. If the first button is labelled
  // "Go" and a later one is named "Go", asking for "Go" presses the later one.
  const std::vector<Engine::Button*> buttons = Pressable(world);
  // A node name is the surer hit; a label may repeat on several screens.
  auto found =
      std::find_if(buttons.begin(), buttons.end(), [&](Engine::Button* b) { return b->GetNode().Name() == label; });
  if (found == buttons.end())
    found = std::find_if(buttons.begin(), buttons.end(),
                         [&](Engine::Button* b) { return Labelled(*b, label, translated); });
  if (found == buttons.end()) return false;
  (*found)->OnClick().Raise();
  return true;
}

std::vector<std::string> PressableButtons(Engine::World& world) {
  std::vector<std::string> names;
  for (Engine::Button* button : Pressable(world)) {
    std::string name = button->GetNode().Name();
    const std::string label = LabelOf(*button);
    if (!label.empty() && label != name) name += " (" + label + ")";
    names.push_back(std::move(name));
  }
  return names;
}

// Each prompt is tried with the label and then its translation before the next prompt is. The
// second try is skipped when both texts are equal, and the search stops at the first press that
// succeeds.
bool AnswerPopup(Engine::World& world, const std::string& label) {
  const std::string translated = General::ITermTranslator::Translate(label);
  for (UI::Prompt* prompt : ShowingPrompts(world))
    if (prompt->PressButton(label) || (translated != label && prompt->PressButton(translated))) return true;
  return false;
}

std::vector<std::string> ShownPopups(Engine::World& world) {
  std::vector<std::string> shown;
  for (UI::Prompt* prompt : ShowingPrompts(world)) {
    // Title "Leave", message "Sure?" and buttons Yes and No give "Leave - Sure?" [Yes] [No], with
    // the quotes included. The dash stays even when the title or the message is empty.
    std::string line = "\"" + prompt->ShownTitle() + " - " + prompt->ShownMessage() + "\"";
    for (const std::string& label : prompt->ShownButtonLabels()) line += " [" + label + "]";
    shown.push_back(std::move(line));
  }
  return shown;
}

GuidingLineWalk FollowTheGuidingLine(Engine::World& world, double dt, double metresPerSecond, double maxSeconds,
                                     const std::function<void()>& frame) {
  // The world steps before `frame` is called, so the callback sees the finished frame. An empty
  // `frame` is allowed.
  return FollowTheGuidingLineStepping(world, dt, metresPerSecond, maxSeconds, [&world, dt, &frame] {
    world.Step(dt);
    if (frame) frame();
  });
}

GuidingLineWalk FollowTheGuidingLineStepping(Engine::World& world, double dt, double metresPerSecond,
                                             double maxSeconds, const std::function<void()>& stepFrame) {
  auto* line = world.FindComponent<ARScene::GuidingSplineManager>();
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Platform::AR::ARSessionOrigin* origin = rig ? rig->arSessionOrigin.Get() : nullptr;
  // NoLine is decided only here. If the line, target or rig goes during the walk, the loop ends
  // and the result is NotReached, unless the event had already come.
  if (!line || !line->Target() || !origin) return GuidingLineWalk::NoLine;
  auto& simulation = Platform::AR::ARSimulation::Of(world);
  bool reached = false;
  Engine::EventToken token = line->OnTargetReached.Subscribe([&reached] { reached = true; });
  const float stride = static_cast<float>(metresPerSecond * dt);
  // `walked` counts seconds, not metres: with dt 0.25 and maxSeconds 1 there are at most four
  // steps. dt must be above zero, as it alone moves the count on.
  for (double walked = 0.0; walked < maxSeconds && !reached; walked += dt) {
    // The rig or the line may go within a frame (AR closed by the app).
    line = world.FindComponent<ARScene::GuidingSplineManager>();
    rig = ar ? ar->ARSetup() : nullptr;
    origin = rig ? rig->arSessionOrigin.Get() : nullptr;
    if (!line || !line->Target() || !origin) break;
    Platform::AR::Pose pose = simulation.CameraPose();
    // The simulated camera's pose is in session space, so the target's world position is converted
    // first. It is read again each step, which lets the walk follow a target or origin that moves.
    glm::vec3 step = origin->WorldToSessionPoint(line->Target()->Position()) - pose.position;
    step.y = 0.0f;
    const float left = glm::length(step);
    // The smaller of the two lengths prevents overshooting: with 0.03 m left and a stride of 0.07
    // m the camera moves 0.03 m. Within 1 cm it stands still, which also avoids dividing by zero,
    // but frames go on so the line can still report its target reached.
    if (left > 0.01f) pose.position += step / left * std::min(left, stride);
    simulation.SetCameraPose(pose);
    stepFrame();
  }
  token.Remove();
  return reached ? GuidingLineWalk::Reached : GuidingLineWalk::NotReached;
}

bool ShowQrCode(Engine::World& world, const std::string& text) {
  Platform::Qr::QrPictureOptions options;
  options.moduleScale = 3;
  std::optional<Platform::Qr::QrPicture> code = Platform::Qr::EncodeQrPicture(text, options);
  // Encoding comes before the camera is touched, so a text that gives no code leaves the current
  // image in place.
  if (!code) return false;
  return Platform::AR::ARSimulation::Of(world).ShowCameraImage(code->width, code->height, std::move(code->rgba));
}

bool CloseAR(Engine::World& world) {
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  // Checked first, so that a button of that name elsewhere is not pressed while AR is off.
  if (!ar || !ar->IsAREnabled()) return false;
  // As a visitor leaves AR: with the AR screen's close button.
  return PressButton(world, "CloseARButton");
}

}  // namespace Mirvel::App
