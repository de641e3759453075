// EditInARActs: what a scenario's guide or creator does with the edit
// toolbar in AR: show it, move an object of the current scene (as a drag
// followed by the finger's lift), set a camera-image property from its
// control, undo, redo, and the done button; and the real fingers on the
// editor's controls: a tap on one ("tapControl") and a slider dragged to a
// place along it ("dragControl"). Each answers what stood in the way, or
// none when it was done.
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

// `stepFrame` runs one frame (the real touches take one frame each).
std::optional<std::string> RunEditInARAct(Engine::World& world, const ScenarioActs::EditInARAct& act,
                                          const std::function<void()>& stepFrame);

// A finger's tap on the middle of the shown control named `control` (for a
// camera-image control: its widget).
std::optional<std::string> TapEditControl(Engine::World& world, const std::string& control,
                                          const std::function<void()>& stepFrame);
// A finger put down on the control at `from` and lifted at `to` (fractions
// of its width, from its left edge), through one step halfway.
std::optional<std::string> DragEditControl(Engine::World& world, const std::string& control, double from, double to,
                                           const std::function<void()>& stepFrame);

}  // namespace Mirvel::App
