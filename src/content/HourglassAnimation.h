// HourglassAnimation: a tweened entrance for content templates that ends in
// an idle animation: when it starts it plays its entrance tween (a scale-in),
// then turns the node upright to (0, y, z) of its starting angles over 3 s
// while it moves along its path, then loops the idle spin. The engine has no
// animation clips, so the path, the entrance and the idle spin are tween
// settings of the component itself.
// Owner: its node in a content template; its tweens die with it.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"

namespace Mirvel::Content {

class HourglassAnimation : public Engine::Component {
 public:
  static constexpr double kUprightSeconds = 3.0;

  struct PathTween {
    std::vector<glm::vec3> localPoints;  // visited in order
    double duration = 3.0;
  };
  struct EntranceTween {
    glm::vec3 fromScale{0.0f};
    double duration = 0.5;
  };
  struct IdleAnimation {
    float degreesPerSecond = 45.0f;
  };

  HourglassAnimation() = default;
  HourglassAnimation(const HourglassAnimation& other)
      : Engine::Component(other),
        animationPath(other.animationPath),
        tweenAnimationComponent(other.tweenAnimationComponent),
        idleAnimation(other.idleAnimation) {}

  PathTween animationPath;
  EntranceTween tweenAnimationComponent;
  IdleAnimation idleAnimation;

  bool IsIdle() const { return idle_; }
  const glm::vec3& RememberedAngles() const { return remembered_; }
  Engine::Event<> OnIdle;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void PlayPath(std::size_t index);
  void PlayIdle();

  glm::vec3 remembered_{0.0f};
  glm::vec3 scale_{1.0f};
  bool idle_ = false;
  Engine::TweenHandle entrance_, upright_, path_, spin_;
};

}  // namespace Mirvel::Content
