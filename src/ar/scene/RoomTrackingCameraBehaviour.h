// RoomTrackingCameraBehaviour: a top view of the venue's floor plan. Its node
// sits 5 m up, straight above the AR camera, and is active only while the AR
// camera exists; once it has switched itself off it stays off until
// something else switches it on.
// Owner: the floor plan's view camera node. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"

namespace Mirvel::Engine {
class Camera;
}

namespace Mirvel::ARScene {

class RoomTrackingCameraBehaviour : public Engine::Component {
 public:
  static constexpr float kHeight = 5.0f;
  std::function<Engine::Camera*()> arCamera;

 protected:
  void Update() override;
};

}  // namespace Mirvel::ARScene
