// VisitorRoad: the simulated visitor's acts on the running app, as a thumb,
// a phone held up and a pair of feet would do them: tap a station marker on
// the map, press a button, answer a popup, walk along the guiding line,
// show the camera a QR code, close AR. The scenario runner calls them for
// the steps of a scenario; tests call them directly. They announce nothing
// (the caller writes "visitor: ..." first) and report whether they could be
// done, never what the app made of them.
// Thread rules: main thread only; acts that take frames step the world.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/InputState.h"

namespace Mirvel::Engine {
class Node;
class World;
}

namespace Mirvel::App {

// One frame of one finger at a screen point (pixels, origin bottom-left);
// `stepFrame` runs the frame.
void TouchScreen(Engine::World& world, glm::vec2 at, Engine::TouchPhase phase, const std::function<void()>& stepFrame);

// What a finger at `at` (pixels, origin bottom-left) reaches first: the
// topmost UI graphic's node, else the 3D view's selectable object (a map
// marker), else nothing. Every act that touches the screen asks it, so a tap
// that something else takes fails naming that instead of passing unseen.
struct TouchReceiver {
  Engine::Node* node = nullptr;
  bool ui = false;
  std::string name;  // "FirstStationNudge/Icon", or "nothing"
};
TouchReceiver WhatReceivesTouch(Engine::World& world, glm::vec2 at);
// Empty when `target` (or something inside it) received the touch, else why
// not: "the touch at 540, 960 went to the UI's \"X/Y\", not <targetName>".
std::string MissedTouch(const TouchReceiver& got, glm::vec2 at, const Engine::Node* target,
                        const std::string& targetName);

enum class MarkerTap { Entered, NoMarker, Missed };
struct MarkerTapResult {
  MarkerTap outcome = MarkerTap::NoMarker;
  std::string why;  // Missed: what took the tap instead
};
// TapStationMarker that also follows where the tap went: Entered only when
// the marker itself was selected by it.
MarkerTapResult TapStationMarkerChecked(Engine::World& world, const std::string& stationID,
                                        const std::function<void()>& stepFrame);

// A finger down and up again on the station's marker, one frame each, at
// the marker's place on the map camera's screen. False when the map or the
// marker is not there.
bool TapStationMarker(Engine::World& world, const std::string& stationID, double dt);
// The same, with the caller stepping the frames (several devices in lockstep).
bool TapStationMarker(Engine::World& world, const std::string& stationID, const std::function<void()>& stepFrame);
// Clicks the first active, interactable button whose node is called `label`
// or whose label text is `label` or that term's translation (a press of the
// visitor's thumb, no frame). False when there is none.
bool PressButton(Engine::World& world, const std::string& label);
// What PressButton could press now: node names, with the label text when
// it differs ("Go", "Close (X)"), in scene order; for error messages.
std::vector<std::string> PressableButtons(Engine::World& world);
// Presses the button labelled `label` (or that term's translation) on the
// popup or other prompt window in front. False when no window shows one.
bool AnswerPopup(Engine::World& world, const std::string& label);
// Title, message and buttons of every prompt window showing, for messages.
std::vector<std::string> ShownPopups(Engine::World& world);

enum class GuidingLineWalk { Reached, NotReached, NoLine };
// Walks the AR camera along the floor towards the guiding line's target at
// `metresPerSecond` until the line reports it reached or `maxSeconds` pass;
// `frame` runs after every step. NoLine when AR, its rig or a target is missing.
GuidingLineWalk FollowTheGuidingLine(Engine::World& world, double dt, double metresPerSecond, double maxSeconds,
                                     const std::function<void()>& frame);
// The same, with `stepFrame` running each frame (several devices in lockstep).
GuidingLineWalk FollowTheGuidingLineStepping(Engine::World& world, double dt, double metresPerSecond,
                                             double maxSeconds, const std::function<void()>& stepFrame);
// The AR camera's image becomes the code (dark on light, with its quiet
// zone). False when the text does not fit in a code.
bool ShowQrCode(Engine::World& world, const std::string& text);
// Leaves AR as a visitor does, with the AR screen's close button; false
// when AR is off or the button is not shown.
bool CloseAR(Engine::World& world);

}  // namespace Mirvel::App
