/*
 * Turns a node in one of two ways: a steady spin that Update applies while spinning_ is set, or a
 * single tween toward a point, whose handle is kept in turn_. The two share rotationSpeed but not
 * their state, so both can be in progress at once. StopRotation ends both.
 */
#include "content/ContentRotateBehaviour.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/Clock.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

ContentRotateBehaviour::ContentRotateBehaviour(const ContentRotateBehaviour& other)
    : Engine::Component(other),
      rotationAxis(other.rotationAxis),
      rotationSpeed(other.rotationSpeed),
      playOnActivation(other.playOnActivation) {}

void ContentRotateBehaviour::OnEnable() {
  if (playOnActivation) spinning_ = true;
}

// spinning_ stays as it is, so a spin goes on after the next enabling even without
// playOnActivation.
void ContentRotateBehaviour::OnDisable() { GetWorld().Tweens().Kill(turn_); }

void ContentRotateBehaviour::StopRotation() {
  spinning_ = false;
  GetWorld().Tweens().Kill(turn_);
}

void ContentRotateBehaviour::Update() {
  if (!spinning_) return;
  // The axis is not normalized, so its length scales the speed: (0, 2, 0) at 45 over a frame of
  // 0.1 s gives 9 degrees about y.
  const glm::vec3 degrees = rotationAxis * rotationSpeed * static_cast<float>(GetWorld().GetClock().DeltaTime());
  const glm::vec3 r = glm::radians(degrees);
  // About the local axes, in the app's order (z, then x, then y).
  const glm::quat step = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  GetNode().SetLocalRotation(GetNode().LocalRotation() * step);
}

void ContentRotateBehaviour::RotateTo(Engine::Node* node) {
  if (node) RotateTo(node->Position());
}

void ContentRotateBehaviour::RotateTo(glm::vec3 point) {
  Engine::Node& node = GetNode();
  const glm::vec3 direction = point - node.Position();
  glm::quat end = node.Rotation();
  // Looking along the vertical has no heading: keep the current one.
  const glm::vec3 flat(direction.x, 0.0f, direction.z);
  // A direction of (0, 2, 0) has a flat length of 0, so end stays the present rotation; the tween
  // is still started.
  if (glm::length(direction) > 1e-6f && glm::length(flat) > 1e-6f)
    end = glm::quatLookAtLH(glm::normalize(direction), glm::vec3(0, 1, 0));
  onStartRotating.Raise(&node);
  auto self = Weak<ContentRotateBehaviour>();
  auto weak = node.Weak();
  turn_ = GetWorld()
              .Tweens()
              .Rotation(node.Rotation(), end, std::max(0.0f, rotationSpeed),
                        [weak](glm::quat q) {
                          if (Engine::Node* n = weak.Get()) n->SetRotation(q);
                        })
              .SetTarget(node.Anchor().Flag())
              .OnComplete([self] {
                if (auto* me = self.Get()) {
                  // Cleared before the event, so that a handler which calls RotateTo again keeps
                  // the handle of its new turn.
                  me->turn_ = {};
                  me->onTargetRotationReached.Raise(&me->GetNode());
                }
              })
              .Handle();
}

}  // namespace Mirvel::Content
