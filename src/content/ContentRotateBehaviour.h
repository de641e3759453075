// ContentRotateBehaviour: a kit motion action that spins its node about
// `rotationAxis` at `rotationSpeed` degrees a second, or turns it toward a
// point over `rotationSpeed` seconds (a turn of no length lands at once).
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Tween.h"

namespace Mirvel::Content {

class ContentRotateBehaviour : public Engine::Component {
 public:
  ContentRotateBehaviour() = default;
  ContentRotateBehaviour(const ContentRotateBehaviour& other);

  glm::vec3 rotationAxis{0.0f};
  float rotationSpeed = 0.0f;
  bool playOnActivation = false;
  InteractivePrefabEvent onStartRotating;
  InteractivePrefabEvent onTargetRotationReached;

  void StartRotation() { spinning_ = true; }
  void StopRotation();
  void RotateTo(Engine::Node* node);
  void RotateTo(glm::vec3 point);
  bool IsSpinning() const { return spinning_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool spinning_ = false;
  Engine::TweenHandle turn_;
};

}  // namespace Mirvel::Content
