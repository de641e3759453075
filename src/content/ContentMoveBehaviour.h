// ContentMoveBehaviour: a kit motion action that moves its node to a target
// pose with tweens, once (reporting arrival, and easing the scale back to
// one) or looping. It follows its scene: started (remembering its start
// pose) when the scene shows outside edit mode, put back at that pose when
// the scene hides or the edit toolbar shows. Its tweens die with its node.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "content/InteractivePrefab.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentMoveBehaviour : public ARScene::AbstractSceneObjectBehaviour {
 public:
  ContentMoveBehaviour() = default;
  // Copies the authored fields (references mapped by the clone), not the handlers.
  ContentMoveBehaviour(const ContentMoveBehaviour& other);

  float moveDuration = 1.0f;
  Engine::WeakPtr<Engine::Node> target;
  glm::vec3 targetPositionOffset{0.0f};
  Engine::WeakPtr<Engine::Node> targetTransformOffset;
  bool playOnActivation = false;
  bool loopMovement = false;
  bool useTargetRotation = true;
  glm::vec3 TargetRotationMultiplier{1.0f};
  Engine::Ease loopEase = Engine::Ease::Linear;
  Engine::LoopType loopType = Engine::LoopType::Yoyo;
  InteractivePrefabEvent onStartMoving;
  InteractivePrefabEvent onTargetReached;

  void SetTarget(Engine::Node* node);
  void StartMoving();
  void MoveToTransform(Engine::Node* node);
  // Euler angles in degrees.
  void MoveToPosition(glm::vec3 position, glm::vec3 rotation);
  void MoveToStartPosition();
  void StartPrefab();
  void ResetPrefab();
  void StopMovement();
  Engine::Node* GetTransform() { return &GetNode(); }

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;

 protected:
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  glm::vec3 startPosition_{0.0f};
  glm::quat startRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Engine::TweenHandle move_, turn_, scale_;
  Engine::EventToken editToken_;
  Engine::EventToken hideToken_;  // the edit toolbar hiding
};

}  // namespace Mirvel::Content
