// The visitor walking in AR to a point of the current scene's ground plan
// (x and z in the scene root's frame; the phone keeps its height), at a
// walking pace, one frame at a time.
#pragma once

#include <functional>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

enum class SceneWalkResult { Arrived, NoScene };

SceneWalkResult WalkInScene(Engine::World& world, double dt, float x, float z, double metresPerSecond,
                            const std::function<void()>& stepFrame, bool facing = false);

}  // namespace Mirvel::App
