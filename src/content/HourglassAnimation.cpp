/*
 * Carries a node through a chain of tweens: a scale-in, then an upright turn and a walk through
 * the local points side by side, then an endless spin. Each stage is begun by the completion
 * callback of the one before it, so Start sets off the whole chain. Callbacks hold weak references
 * and test them before use, and OnDestroy kills the four handles.
 */
#include "content/HourglassAnimation.h"

#include <cmath>

#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

namespace {
float Wrap(float degrees) {
  // fmod keeps the sign of its input: 450 gives 90, while -90 stays -90 and is lifted to 270.
  const float d = std::fmod(degrees, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}
}  // namespace

void HourglassAnimation::Start() {
  Engine::Node& node = GetNode();
  const glm::vec3 e = node.LocalEulerAngles();
  remembered_ = glm::vec3(Wrap(e.x), Wrap(e.y), Wrap(e.z));
  // Read before the tween exists, because the tween drives the node's scale from fromScale and
  // needs the authored scale as its end.
  scale_ = node.LocalScale();
  auto self = Weak<HourglassAnimation>();
  auto weakNode = node.Weak();
  entrance_ = GetWorld()
                  .Tweens()
                  .Vector3(tweenAnimationComponent.fromScale, scale_, tweenAnimationComponent.duration,
                           [weakNode](glm::vec3 s) {
                             if (Engine::Node* n = weakNode.Get()) n->SetLocalScale(s);
                           })
                  .SetTarget(Anchor().Flag())
                  .OnComplete([self] {
                    HourglassAnimation* me = self.Get();
                    if (!me) return;
                    Engine::Node& n = me->GetNode();
                    const glm::quat upright = Engine::Math::EulerToQuat(glm::vec3(0.0f, me->remembered_.y, me->remembered_.z));
                    me->upright_ = me->GetWorld().Tweens().RotateLocal(n, upright, kUprightSeconds).SetTarget(me->Anchor().Flag()).Handle();
                    me->PlayPath(0);
                  })
                  .Handle();
}

void HourglassAnimation::PlayPath(std::size_t index) {
  // Ends the recursion, and sends an empty path straight to idle before the division below could
  // divide by zero.
  if (index >= animationPath.localPoints.size()) {
    PlayIdle();
    return;
  }
  // Each leg gets equal time whatever its length: 3 s over 4 points is 0.75 s each.
  const double leg = animationPath.duration / static_cast<double>(animationPath.localPoints.size());
  auto self = Weak<HourglassAnimation>();
  path_ = GetWorld()
              .Tweens()
              .MoveLocal(GetNode(), animationPath.localPoints[index], leg)
              .SetTarget(Anchor().Flag())
              .OnComplete([self, index] {
                if (HourglassAnimation* me = self.Get()) me->PlayPath(index + 1);
              })
              .Handle();
}

void HourglassAnimation::PlayIdle() {
  // Set before the event, so handlers already see IsIdle() as true.
  idle_ = true;
  OnIdle.Raise();
  if (idleAnimation.degreesPerSecond == 0.0f) return;
  auto weakNode = GetNode().Weak();
  // Every angle is applied to this fixed start, so restarting from 360 to 0 adds no drift. At 45
  // degrees per second a turn takes 8 s.
  const glm::quat start = GetNode().LocalRotation();
  const float speed = idleAnimation.degreesPerSecond;
  spin_ = GetWorld()
              .Tweens()
              .Float(0.0f, 360.0f, 360.0 / std::fabs(speed),
                     [weakNode, start, speed](float degrees) {
                       if (Engine::Node* n = weakNode.Get())
                         n->SetLocalRotation(start * glm::angleAxis(glm::radians(speed > 0 ? degrees : -degrees),
                                                                    glm::vec3(0.0f, 1.0f, 0.0f)));
                     })
              .SetLoops(-1, Engine::LoopType::Restart)
              .SetTarget(Anchor().Flag())
              .Handle();
}

void HourglassAnimation::OnDestroy() {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  for (Engine::TweenHandle* h : {&entrance_, &upright_, &path_, &spin_}) tweens.Kill(*h);
}

}  // namespace Mirvel::Content
