// The scene-object services of the main scene: the media services that
// scene videos use (the app-wide pause and the fullscreen viewer) and the
// transcript of scene videos ("scene video: <objectID> playing at 0.0 s",
// "... paused at 2.0 s", "... jumped to 4.0 s", "... ended"), the
// point-of-interest gaze selection.
#pragma once

namespace Mirvel::Content {
class FullscreenMediaController;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

void BuildSceneObjectServices(Engine::World& world, Engine::Node& managers, Content::FullscreenMediaController* viewer);

}  // namespace Mirvel::App
