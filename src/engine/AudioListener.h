// AudioListener: where the scene is heard from (nothing is heard here). Its
// enabled flag is the whole model: one enabled listener, on the camera that
// shows the scene, is the ear; the app switches the map camera's and the AR
// camera's listeners with the cameras. A component of its node.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"

namespace Mirvel::Engine {

class AudioListener : public Component {};

}  // namespace Mirvel::Engine
