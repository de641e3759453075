// TouchTaps: the visitor's finger on a UI element through the simulated
// touch input: down and up on the element's middle (through its canvas's
// camera), after asking what would receive the touch there, so a tap that
// something else would take fails naming it. The scenario acts "tapUI",
// "press" and "answerPopup" use it; the UI event system then judges the
// touch as it would a finger's.
// Thread rules: main thread only; a tap steps the world two frames.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <glm/glm.hpp>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

// The middle of the UI element on the screen (pixels, origin bottom-left);
// none when it lies on no screen-space canvas.
std::optional<glm::vec2> UIScreenCentre(const Engine::Node& node);

// Taps the middle of `node`: nothing when the touch went to it (or into
// it), else why not, naming `targetName` ("the button \"Go\"").
std::optional<std::string> TapUINode(Engine::World& world, Engine::Node& node, const std::string& targetName,
                                     const std::function<void()>& stepFrame);

}  // namespace Mirvel::App
