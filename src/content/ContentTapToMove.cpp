#include "content/ContentTapToMove.h"

#include <cmath>

#include "content/ContentMoveBehaviour.h"
#include "content/ContentRotateBehaviour.h"
#include "engine/Camera.h"
#include "engine/CloneMap.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "platform/gestures/Finger.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Content {

ContentTapToMove::ContentTapToMove(const ContentTapToMove& other)
    : Engine::Component(other),
      raycastMaxDistance(other.raycastMaxDistance),
      hitLayer(other.hitLayer),
      ignoreInputOnEditMode(other.ignoreInputOnEditMode),
      moveBehaviour(other.moveBehaviour),
      rotateBehaviour(other.rotateBehaviour),
      moveSpeed(other.moveSpeed),
      rotateSpeed(other.rotateSpeed),
      rotateBeforeMoving(other.rotateBeforeMoving) {}

void ContentTapToMove::OnCloned(const Engine::CloneMap& map) {
  moveBehaviour = map.Map(moveBehaviour);
  rotateBehaviour = map.Map(rotateBehaviour);
}

void ContentTapToMove::PreparePrefab() {
  if (prepared_) return;
  if (Engine::Node* camera = Kit::ARCameraNode()) camera_ = camera->Weak();
  if (auto* own = GetNode().GetComponent<Engine::Collider>()) collider_ = own->Weak<Engine::Collider>();
  if (ContentRotateBehaviour* turner = rotateBehaviour.Get(); turner && rotateBeforeMoving) {
    auto self = Weak<ContentTapToMove>();
    turnedToken_ = turner->onTargetRotationReached.Subscribe([self](Engine::Node*) {
      if (auto* me = self.Get()) me->Move();
    });
  }
  prepared_ = true;
}

void ContentTapToMove::StartPrefab() {
  if (!camera_.Get()) {
    prepared_ = false;
    turnedToken_.Remove();
    PreparePrefab();
  }
  auto self = Weak<ContentTapToMove>();
  if (ignoreInputOnEditMode)
    if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
      editToken_.Remove();
      editToken_ = shown->Subscribe([self] {
        if (auto* me = self.Get()) me->UpdateEditState();
      });
      UpdateEditState();
    }
  tapToken_.Remove();
  tapToken_ = Platform::Gestures::FingerTracker::Of(GetWorld())
                  .OnFingerUp.Subscribe([self](const Platform::Gestures::Finger& f) {
                    if (auto* me = self.Get()) me->OnFingerUp(f);
                  });
}

void ContentTapToMove::StopPrefab() {
  tapToken_.Remove();
  editToken_.Remove();
}

void ContentTapToMove::UpdateEditState() { editMode_ = Kit::IsEditMode(); }

void ContentTapToMove::OnFingerUp(const Platform::Gestures::Finger& finger) {
  if (finger.canceled || finger.startedOverGui || finger.age > kTapSeconds ||
      glm::length(finger.SwipeScreenDelta()) > kTapPixels)
    return;
  Tap(finger.screenPosition);
}

void ContentTapToMove::Tap(glm::vec2 screenPosition) {
  if (editMode_) return;
  Engine::Node* cameraNode = camera_.Get();
  Engine::Camera* camera = cameraNode ? cameraNode->GetComponent<Engine::Camera>() : nullptr;
  Engine::Collider* own = collider_.Get();
  if (!camera || !own) return;
  const auto hits =
      Engine::Physics::Of(GetWorld()).RaycastAll(camera->ScreenPointToRay(screenPosition), raycastMaxDistance, hitLayer);
  if (hits.empty() || hits.front().collider != own) return;
  const Engine::Ray ray = camera->ScreenPointToRay(screenPosition);
  target_ = ray.origin + ray.direction * hits.front().distance;
  onMovementStarted.Raise(target_);
  if (ContentRotateBehaviour* turner = rotateBehaviour.Get()) {
    turner->rotationSpeed = rotateSpeed;
    turner->RotateTo(target_);
  }
  if (!rotateBeforeMoving) Move();
}

void ContentTapToMove::Move() {
  ContentMoveBehaviour* mover = moveBehaviour.Get();
  if (!mover) return;
  mover->useTargetRotation = false;
  const float distance = glm::length(target_ - mover->GetNode().Position());
  mover->moveDuration = moveSpeed > 0.0f && std::isfinite(moveSpeed) ? distance / moveSpeed : 0.0f;
  mover->MoveToPosition(target_, glm::vec3(0.0f));
}

void ContentTapToMove::OnDestroy() {
  onMovementStarted.Clear();
  onMovementFinished.Clear();
  turnedToken_.Remove();
}

}  // namespace Mirvel::Content
