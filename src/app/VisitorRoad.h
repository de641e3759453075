// VisitorRoad: what the simulated visitor of `mirvel run` does once the app
// has started: taps the current station's marker on the map with a finger,
// presses the Go button of the bottom sheet's navigator, answers the AR
// caution popup, shows the phone the floor and then the station's marker,
// and closes AR again, so the transcript shows the tap, the gate's answer,
// the hand-over, AR coming on, the coaching, the calibration and the way
// back to the map. Each act is announced in the transcript ("visitor: ...")
// before it happens.
// Thread rules: main thread only; the world steps inside.
#pragma once

#include <functional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

// A finger down and up again on the station's marker, one frame each, at
// the marker's place on the map camera's screen. False when the map or the
// marker is not there.
bool TapStationMarker(Engine::World& world, const std::string& stationID, double dt);
// Clicks the first active button on a node called `name` (a press of the
// visitor's thumb). False when there is none.
bool PressButton(Engine::World& world, const std::string& name);
// The road after the start-up, stepping the world by dt; `frame` runs after
// every step (the host's progress line).
void WalkTheVisitorRoad(Engine::World& world, double dt, const std::function<void()>& frame);

}  // namespace Mirvel::App
