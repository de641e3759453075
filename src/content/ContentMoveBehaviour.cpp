/*
 * Tweens a node to a target's position, optionally turning it as well, either once or in a loop.
 * The requests to move all end in MoveToPosition, which builds the tweens and keeps their handles
 * so that StopMovement can kill them. StartPrefab records the pose that resetting and moving back
 * rely on, so it has to run before them. Scene activation ties this to the edit toolbar: showing
 * it resets the node, hiding it starts the behaviour again.
 */
#include "content/ContentMoveBehaviour.h"

#include <cstdio>

#include "engine/CloneMap.h"
#include "engine/Log.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

// Only the settings are copied; the recorded start pose, tween handles and event tokens begin
// fresh in the clone.
ContentMoveBehaviour::ContentMoveBehaviour(const ContentMoveBehaviour& other)
    : ARScene::AbstractSceneObjectBehaviour(other),
      moveDuration(other.moveDuration),
      target(other.target),
      targetPositionOffset(other.targetPositionOffset),
      targetTransformOffset(other.targetTransformOffset),
      playOnActivation(other.playOnActivation),
      loopMovement(other.loopMovement),
      useTargetRotation(other.useTargetRotation),
      TargetRotationMultiplier(other.TargetRotationMultiplier),
      loopEase(other.loopEase),
      loopType(other.loopType) {}

void ContentMoveBehaviour::OnCloned(const Engine::CloneMap& map) {
  target = map.Map(target);
  targetTransformOffset = map.Map(targetTransformOffset);
}

void ContentMoveBehaviour::SetTarget(Engine::Node* node) { target = node ? node->Weak() : Engine::WeakPtr<Engine::Node>(); }

void ContentMoveBehaviour::StartMoving() {
  Engine::Node* to = target.Get();
  // Without a target the node still moves, to zero position and rotation, shifted by the offset.
  if (!to) {
    Engine::Log::Warning(GetNode().Name() + ": no target is set");
    MoveToPosition(glm::vec3(0.0f), glm::vec3(0.0f));
    return;
  }
  MoveToTransform(to);
}

void ContentMoveBehaviour::MoveToTransform(Engine::Node* node) {
  if (!node) return;
  MoveToPosition(node->Position(), node->EulerAngles());
}

void ContentMoveBehaviour::MoveToPosition(glm::vec3 position, glm::vec3 rotation) {
  onStartMoving.Raise(&GetNode());
  // The multiplier scales the Euler angles before they become a quaternion, so a factor of 0.5
  // turns 90 degrees into 45. The offset below is rotated by the scaled result.
  if (useTargetRotation) rotation *= TargetRotationMultiplier;
  const Engine::Node* offsetNode = targetTransformOffset.Get();
  const glm::vec3 offset = offsetNode ? offsetNode->LocalPosition() : targetPositionOffset;
  const glm::quat turn = Engine::Math::EulerToQuat(rotation);
  // Chosen so that end + turn * offset equals position: the offset point, not the node's origin,
  // lands on the target. With no rotation, position (2,0,0) and offset (0,0,1) give (2,0,-1).
  const glm::vec3 end = position + turn * (-offset);
  auto& tweens = GetWorld().Tweens();
  Engine::Node& node = GetNode();
  const double duration = std::max(0.0f, moveDuration);
  Engine::Tween& move = tweens.Move(node, end, duration).SetEase(loopEase);
  move_ = move.Handle();
  // Shared by the looping and single cases; it returns a pointer so each can chain its own
  // settings. The setter keeps a weak node, since the tween outlasts this call.
  auto rotate = [&] {
    auto weak = node.Weak();
    return &tweens
                .Rotation(node.Rotation(), turn, duration,
                          [weak](glm::quat q) {
                            if (Engine::Node* n = weak.Get()) n->SetRotation(q);
                          })
                .SetTarget(node.Anchor().Flag())
                .SetEase(loopEase);
  };
  if (loopMovement) {
    // A looping move returns from this branch, so it neither raises onTargetReached nor starts the
    // scale tween.
    move.SetLoops(-1, loopType);
    if (useTargetRotation) turn_ = rotate()->SetLoops(-1, loopType).Handle();
    return;
  }
  auto self = Weak<ContentMoveBehaviour>();
  move.OnComplete([self] {
    if (auto* me = self.Get()) me->onTargetReached.Raise(&me->GetNode());
  });
  if (useTargetRotation) turn_ = rotate()->Handle();
  // A single move also brings the local scale to one over the same duration.
  scale_ = tweens.ScaleLocal(node, glm::vec3(1.0f), duration).SetEase(loopEase).Handle();
}

void ContentMoveBehaviour::MoveToStartPosition() {
  // Only distance is tested; within 1e-5 of the start no tween is made and no event is raised.
  if (glm::length(GetNode().Position() - startPosition_) < 1e-5f) return;
  MoveToPosition(startPosition_, Engine::Math::QuatToEuler(startRotation_));
}

void ContentMoveBehaviour::StartPrefab() {
  // The pose must be stored before StartMoving changes it. Each call overwrites the last one, so a
  // node repositioned while editing returns to its new place.
  startPosition_ = GetNode().Position();
  startRotation_ = GetNode().Rotation();
  if (playOnActivation) StartMoving();
}

void ContentMoveBehaviour::ResetPrefab() {
  GetNode().SetPosition(startPosition_);
  GetNode().SetRotation(startRotation_);
  StopMovement();
}

void ContentMoveBehaviour::StopMovement() {
  auto& tweens = GetWorld().Tweens();
  tweens.Kill(move_);
  tweens.Kill(turn_);
  tweens.Kill(scale_);
}

void ContentMoveBehaviour::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

void ContentMoveBehaviour::OnSceneActivated() {
  editToken_.Remove();
  hideToken_.Remove();
  if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
    auto self = Weak<ContentMoveBehaviour>();
    editToken_ = shown->Subscribe([self] {
      if (auto* me = self.Get()) me->ResetPrefab();
    });
    if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
      hideToken_ = hidden->Subscribe([self] {
        if (auto* me = self.Get()) me->StartPrefab();
      });
  }
  // In edit mode the start is left to the toolbar's hidden event subscribed above.
  if (!Kit::IsEditMode()) StartPrefab();
}

void ContentMoveBehaviour::OnSceneDeactivated() {
  editToken_.Remove();
  hideToken_.Remove();
  ResetPrefab();
}

void ContentMoveBehaviour::OnDestroy() {
  editToken_.Remove();
  hideToken_.Remove();
  StopMovement();
}

}  // namespace Mirvel::Content
