// GestureActs: a scenario person's hands on the screen and on the phone,
// through the simulated touch input, mouse and screen (so the gesture layer,
// the UI event system and the map's own gestures judge them as they would a
// finger): a one-finger drag, a double tap, the mouse wheel, a pinch about a
// point, turning the phone, a swipe in from an edge, and the bottom sheet
// dragged slowly or flung by its handle. Each answers what stood in the way,
// or none when it was done; never what the app made of it. A gesture takes a
// person's time, the same at every frame rate (its frames are its seconds
// over the frame's length), so rules timed in seconds, such as a double
// tap's, see the same hands at 30, 60 or 120 frames a second.
// Thread rules: main thread, with the device's world current.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/Scenario.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

// `stepFrame` runs one frame of `frameSeconds`; every touch step takes one.
std::optional<std::string> RunGesture(Engine::World& world, const ScenarioActs::Gesture& act, double frameSeconds,
                                      const std::function<void()>& stepFrame);

}  // namespace Mirvel::App
