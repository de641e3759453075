// The scene-object services of the main scene: the media services that
// scene videos use (the app-wide pause and the fullscreen viewer) and the
// transcript of scene videos ("scene video: <objectID> playing at 0.0 s",
// "... paused at 2.0 s", "... jumped to 4.0 s", "... ended"), the
// content templates built into the app ("builtin/Portal": a doorway into a
// room, its transcript "portal: <objectID> inside" / "... outside";
// "builtin/PointOfInterest"; "builtin/OrientationArrow" of home-mode scenes).
#pragma once

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Content {
class FullscreenMediaController;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

inline constexpr const char* kBuiltInPortal = "builtin/Portal";
inline constexpr const char* kBuiltInPointOfInterest = "builtin/PointOfInterest";
inline constexpr const char* kBuiltInOrientationArrow = "builtin/OrientationArrow";

void BuildSceneObjectServices(Engine::World& world, Engine::Node& managers, ARScene::ARSceneManager& scenes,
                              Content::FullscreenMediaController* viewer);

}  // namespace Mirvel::App
