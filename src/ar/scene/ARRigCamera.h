// ARRigCamera: the AR rig's camera while AR is on (none otherwise), and
// whether AR is on, as the scene's small camera-facing components read them
// from the AR calibration manager.
// Thread rules: main thread only.
#pragma once

#include <functional>

namespace Mirvel::Engine {
class Camera;
}

namespace Mirvel::ARScene {

// `provider` when set (scenes and tests that bring their own), else the rig's.
Engine::Camera* ARRigCamera(const std::function<Engine::Camera*()>& provider = {});
bool IsAROn();

}  // namespace Mirvel::ARScene
