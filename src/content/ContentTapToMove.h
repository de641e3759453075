// ContentTapToMove: a kit motion action that moves a node to the point where
// the visitor taps its own collider, at `moveSpeed` metres a second (turning
// first with `rotateBeforeMoving`). A tap is a finger lifted within 0.5 s
// and 20 px of where it went down, not started over the UI. A speed of 0 or
// less, or not a number, arrives at once instead of dividing by zero.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Collider;
}
namespace Mirvel::Platform::Gestures {
struct Finger;
}

namespace Mirvel::Content {

class ContentMoveBehaviour;
class ContentRotateBehaviour;

class ContentTapToMove : public Engine::Component, public IInteractivePrefab {
 public:
  ContentTapToMove() = default;
  ContentTapToMove(const ContentTapToMove& other);

  float raycastMaxDistance = 100.0f;
  std::uint32_t hitLayer = ~0u;
  bool ignoreInputOnEditMode = false;
  Engine::WeakPtr<ContentMoveBehaviour> moveBehaviour;
  Engine::WeakPtr<ContentRotateBehaviour> rotateBehaviour;
  float moveSpeed = 2.0f;
  float rotateSpeed = 10.0f;
  bool rotateBeforeMoving = false;
  InteractivePrefabVectorEvent onMovementStarted;
  InteractivePrefabVectorEvent onMovementFinished;

  void PreparePrefab() override;
  void StartPrefab();
  void StopPrefab();
  void UpdateEditState();
  // A tap at a screen position (pixels, origin bottom-left).
  void Tap(glm::vec2 screenPosition);
  void Move();
  glm::vec3 CurrentTarget() const { return target_; }

 protected:
  void OnEnable() override { StartPrefab(); }
  void OnDisable() override { StopPrefab(); }
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void OnFingerUp(const Platform::Gestures::Finger& finger);

  Engine::WeakPtr<Engine::Node> camera_;
  Engine::WeakPtr<Engine::Collider> collider_;
  glm::vec3 target_{0.0f};
  bool prepared_ = false;
  bool editMode_ = false;
  Engine::EventToken tapToken_;
  Engine::EventToken editToken_;
  Engine::EventToken hideToken_;  // the edit toolbar hiding
  Engine::EventToken turnedToken_;
};

}  // namespace Mirvel::Content
