// ContentSnapToCamera: attaches its node to the AR camera at an offset (so
// the content travels with the phone) and puts it back under the parent and
// at the local pose it had when the component was last enabled.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentSnapToCamera : public Engine::Component {
 public:
  ContentSnapToCamera() = default;
  ContentSnapToCamera(const ContentSnapToCamera& other)
      : Engine::Component(other), offsetToCamera(other.offsetToCamera), offsetRotationToCamera(other.offsetRotationToCamera) {}

  glm::vec3 offsetToCamera{0.0f};
  // Euler angles in degrees.
  glm::vec3 offsetRotationToCamera{0.0f};

  // Only with the AR camera found when enabled.
  void SnapToCamera();
  void Reset();

 protected:
  void OnEnable() override;

 private:
  Engine::WeakPtr<Engine::Node> camera_;
  Engine::WeakPtr<Engine::Node> startParent_;
  glm::vec3 startPosition_{0.0f};
  glm::quat startRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  bool remembered_ = false;
};

}  // namespace Mirvel::Content
