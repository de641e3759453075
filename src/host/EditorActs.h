// EditorActs: what a scenario's guide or creator does in the content
// screen of the assembled app: open it, pick a station or scene by its
// title (or an asset for a waiting editor), type into a field of the open
// station or scene editor, press the editors' buttons and move the map
// under the placement marker. Each answers what stood in the way,
// or none when it was done.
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

// `stepFrame` runs one frame; acts that wait for the screen use it (at most 2 s).
std::optional<std::string> RunEditorAct(Engine::World& world, const ScenarioActs::EditorAct& act,
                                        const std::function<void()>& stepFrame);

}  // namespace Mirvel::App
