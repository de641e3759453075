// FlipToFaceCamera: mirrors its node horizontally while the AR camera is on
// its front side, so that a label seen from behind does not read backwards.
// Each frame, with an AR rig and camera: the node's local scale is the one it
// had when enabled while the camera lies behind its forward axis (dot
// product below 0), else that scale with x negated (sideways, exactly 0,
// counts as front).
// Thread rules: main thread only.
#pragma once

#include <functional>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace Mirvel::Engine {
class Camera;
}

namespace Mirvel::ARScene {

class FlipToFaceCamera : public Engine::Component {
 public:
  // Unset: the AR calibration manager's rig camera.
  std::function<Engine::Camera*()> arCamera;
  glm::vec3 defaultLocalScale{1.0f};

 protected:
  void OnEnable() override;
  void Update() override;
};

}  // namespace Mirvel::ARScene
