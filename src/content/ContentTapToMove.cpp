/*
 * Turns a tap on the node's own collider into a movement. OnFingerUp lets taps through to Tap,
 * which casts the ray, stores the hit in target_ and starts the optional turn. Move then reads
 * target_, called either by Tap itself or, with rotateBeforeMoving, by the rotate behaviour's
 * event when the turn is done.
 */
#include "content/ContentTapToMove.h"

#include <cmath>

#include "content/ContentMoveBehaviour.h"
#include "content/ContentRotateBehaviour.h"
#include "content/KitTap.h"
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
  // The guard keeps a second call from subscribing to the turn's end again.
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
    // Preparing again subscribes anew, so the old subscription goes first; otherwise one finished
    // turn could call Move twice.
    turnedToken_.Remove();
    PreparePrefab();
  }
  auto self = Weak<ContentTapToMove>();
  Kit::ListenForTaps(
      GetWorld(), ignoreInputOnEditMode,
      [self](const Platform::Gestures::Finger& f) {
        if (auto* me = self.Get()) me->OnFingerUp(f);
      },
      [self] {
        if (auto* me = self.Get()) me->UpdateEditState();
      },
      tapToken_, editToken_, hideToken_);
}

// turnedToken_ is left in place, because PreparePrefab does not subscribe again while prepared_ is
// set.
void ContentTapToMove::StopPrefab() {
  tapToken_.Remove();
  editToken_.Remove();
  hideToken_.Remove();
}

void ContentTapToMove::UpdateEditState() { editMode_ = Kit::IsEditMode(); }

void ContentTapToMove::OnFingerUp(const Platform::Gestures::Finger& finger) {
  if (Kit::IsTap(finger)) Tap(finger.screenPosition);
}

void ContentTapToMove::Tap(glm::vec2 screenPosition) {
  if (editMode_) return;
  Engine::Collider* own = collider_.Get();
  if (!own) return;
  const auto hit = Kit::NearestTapHit(camera_.Get(), screenPosition, raycastMaxDistance, hitLayer);
  // Another collider in front of the node's own one takes the tap.
  if (!hit || hit->collider != own) return;
  // Stored before the event, so CurrentTarget already gives a handler the new point.
  target_ = hit->point;
  onMovementStarted.Raise(target_);
  if (ContentRotateBehaviour* turner = rotateBehaviour.Get()) {
    // RotateTo takes this as a duration, so a rotateSpeed of 10 makes the turn last 10 seconds.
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
  // At 2 metres a second a point 3 metres away takes 1.5 s; an infinite speed also gives 0.
  mover->moveDuration = moveSpeed > 0.0f && std::isfinite(moveSpeed) ? distance / moveSpeed : 0.0f;
  mover->MoveToPosition(target_, glm::vec3(0.0f));
}

void ContentTapToMove::OnDestroy() {
  onMovementStarted.Clear();
  onMovementFinished.Clear();
  turnedToken_.Remove();
}

}  // namespace Mirvel::Content
