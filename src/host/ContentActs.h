// ContentActs: the simulated visitor's hands on interactive content in AR:
// a tap on a node of the current scene where the AR camera shows it, and a
// drag of a UI element of content onto another, through the real touch
// input (so the gesture layer and the UI event system judge them as they
// would a finger). The scenario acts "tapInScene" and "dragUI" call them;
// they report whether they could be done, never what the content made of it.
// Thread rules: main thread only; they step the world one frame per touch.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

// False when AR is off, no active node of the current scene has that name,
// or the node is behind the camera or off the screen.
bool TapSceneNode(Engine::World& world, const std::string& nodeName, const std::function<void()>& stepFrame);
// A tap (two frames) on the middle of the shown UI element called `name`:
// nothing, or why it could not be tapped (not shown, or what lies over it).
std::optional<std::string> TapUI(Engine::World& world, const std::string& name,
                                 const std::function<void()>& stepFrame);
// The same; when the UI covers the node's point, the tap still lands and
// `missed` says what took it (empty: the scene got it).
bool TapSceneNode(Engine::World& world, const std::string& nodeName, const std::function<void()>& stepFrame,
                  std::string& missed);
// From the centre of the active UI element `from` to that of `to`, in four
// frames. False when either is missing.
bool DragUI(Engine::World& world, const std::string& from, const std::string& to,
            const std::function<void()>& stepFrame);
// The same; `missed` names what took the finger when it was not `from`.
bool DragUI(Engine::World& world, const std::string& from, const std::string& to,
            const std::function<void()>& stepFrame, std::string& missed);

}  // namespace Mirvel::App
