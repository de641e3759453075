// EditInARActs: what a scenario's guide or creator does with the edit
// toolbar in AR: show it, move an object of the current scene (as a drag
// followed by the finger's lift), set a camera-image property from its
// control, undo, redo, and the done button. Each answers what stood in the
// way, or none when it was done.
// Thread rules: main thread, with the device's world current.
#pragma once

#include <optional>
#include <string>

#include "app/Scenario.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

std::optional<std::string> RunEditInARAct(Engine::World& world, const ScenarioActs::EditInARAct& act);

}  // namespace Mirvel::App
