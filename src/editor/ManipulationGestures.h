// The touch gestures that move, scale and turn a selected object, each a
// component on the object it acts on, working each frame on the fingers
// that did not start over the UI:
// - DragTranslate: one finger moves the object (on the ground plane, up and
//   down, or in the camera's plane), faster the farther the object is;
// - PinchScale: two fingers scale it by their change of spread;
// - TwistRotateAxis: two fingers turn it about an axis by their twist (or
//   one finger by its movement).
// A drag shows the detected planes while one finger moves the object.
// Dragging and twisting pause while the scene manager places a scene by hand.
// Thread rules: main thread only.
#pragma once

#include <functional>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Camera;
}

namespace Mirvel::Editor {

class DragTranslate final : public Engine::Component {
 public:
  bool moveXY = false, moveY = false, moveXZ = false, moveZ = false, moveRelativeToCamera = false;
  Engine::WeakPtr<Engine::Camera> manipulationCamera;
  glm::vec3 moveVec{0.0f};
  float dpiAdjust = 1.0f;
  bool planesShown = false;
  // Shows (true) or hides the detected planes; none: nothing to show.
  std::function<void(bool)> showPlanes;

  // Moves the object by a screen movement in pixels.
  void Translate(const glm::vec2& screenDelta);

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;
};

class PinchScale final : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Camera> manipulationCamera;
  bool relative = false;  // the pinch centre stays put on the screen
  bool isScaling = true;
  glm::vec3 remainingScale{0.0f};

  void Translate(float pinchScale, const glm::vec2& screenCenter);

 protected:
  void Update() override;
};

class TwistRotateAxis final : public Engine::Component {
 public:
  glm::vec3 axis{0, -1, 0};
  bool twistSelf = false;
  Engine::WeakPtr<Engine::Camera> manipulationCamera;
  bool axisRelativeToCamera = false;
  bool oneFinger = false;
  bool twistX = false;

 protected:
  void Update() override;
};

}  // namespace Mirvel::Editor
