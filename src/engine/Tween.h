// Tweens: values animated over time on the world clock.
//
//   TweenHandle h = world.Tweens()
//       .Float(0.0f, 1.0f, 0.25, [group](float a) { ... })
//       .SetEase(Ease::OutQuad).SetTarget(node->Anchor().Flag())
//       .OnComplete([] { ... }).Handle();
//
// Two levels of time: the tween's own clock runs from its delay through its
// loops, and each play maps elapsed time to progress 0..1, then easing maps
// progress to the curve. Loops(count) means exactly `count` plays in all
// (-1 for ever); Yoyo plays every second loop backwards.
//
// A tween made during frame N first advances in frame N+1. OnUpdate runs after
// each applied value; OnComplete once when the last loop ends; OnKill when the
// tween goes away for any reason but a dead target (after OnComplete when it
// completed). A tween whose target is gone dies silently: no callbacks.
// Kill and Complete on a finished or empty handle do nothing.
//
// Thread rules: main thread only. The builder reference returned by Float()
// etc. is valid only within the statement that made it; keep the Handle().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Clock;
class Node;

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

// Maps progress t in 0..1 to the eased value (0 at 0, 1 at 1; Back and
// Elastic overshoot in between).
float Evaluate(Ease ease, float t);

enum class LoopType { Restart, Yoyo };

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::uint64_t id) : id_(id) {}
  std::uint64_t Id() const { return id_; }
  bool IsSet() const { return id_ != 0; }
  friend bool operator==(TweenHandle, TweenHandle) = default;

 private:
  std::uint64_t id_ = 0;
};

class Tween {
 public:
  Tween& SetEase(Ease ease);
  Tween& SetDelay(double seconds);
  Tween& SetLoops(int count, LoopType type = LoopType::Restart);
  Tween& SetTimeMode(TimeMode mode);
  // The tween dies silently once this object is gone.
  Tween& SetTarget(std::shared_ptr<WeakFlag> target);
  Tween& OnUpdate(std::function<void()> fn);
  Tween& OnComplete(std::function<void()> fn);
  Tween& OnKill(std::function<void()> fn);
  TweenHandle Handle() const { return TweenHandle(id_); }

 private:
  friend class TweenManager;
  std::uint64_t id_ = 0;
  std::function<void(float eased)> apply_;
  Ease ease_ = Ease::OutQuad;
  double duration_ = 0;
  double delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  TimeMode timeMode_ = TimeMode::Scaled;
  std::shared_ptr<WeakFlag> target_;
  bool hasTarget_ = false;
  std::function<void()> onUpdate_;
  std::function<void()> onComplete_;
  std::function<void()> onKill_;
  double elapsed_ = 0;
  std::int64_t createdFrame_ = 0;
  bool dead_ = false;
  bool running_ = false;  // inside a callback
};

class TweenManager {
 public:
  explicit TweenManager(const Clock& clock);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // The default easing of new tweens is OutQuad.
  Tween& Float(float from, float to, double duration, std::function<void(float)> setter);
  Tween& Vector2(glm::vec2 from, glm::vec2 to, double duration, std::function<void(glm::vec2)> setter);
  Tween& Vector3(glm::vec3 from, glm::vec3 to, double duration, std::function<void(glm::vec3)> setter);
  // Colours are RGBA in 0..1.
  Tween& Color(glm::vec4 from, glm::vec4 to, double duration, std::function<void(glm::vec4)> setter);
  Tween& Rotation(glm::quat from, glm::quat to, double duration, std::function<void(glm::quat)> setter);
  // Node pose tweens, targeted at the node: they start from the pose the node
  // has when the tween is made.
  Tween& MoveLocal(Node& node, glm::vec3 to, double duration);
  Tween& Move(Node& node, glm::vec3 to, double duration);
  Tween& RotateLocal(Node& node, glm::quat to, double duration);
  Tween& ScaleLocal(Node& node, glm::vec3 to, double duration);

  // Stops the tween; with complete, first jumps to its end value and runs
  // OnComplete. Clears the handle.
  void Kill(TweenHandle& handle, bool complete = false);
  // Jumps to the end value, runs OnComplete and OnKill.
  void Complete(TweenHandle& handle);
  bool IsActive(TweenHandle handle) const;
  // Kills every tween targeted at this object (no callbacks but OnKill).
  void KillTarget(const std::shared_ptr<WeakFlag>& target);
  void KillAll();
  std::size_t ActiveCount() const;

  // Driven by the world once per frame.
  void Tick();

 private:
  Tween& Add(double duration, std::function<void(float)> apply);
  Tween* Find(std::uint64_t id) const;
  void Finish(Tween& t, bool complete);
  void Compact();
  static bool TargetAlive(const Tween& t);
  static bool Live(const Tween& t);

  const Clock& clock_;
  std::vector<std::unique_ptr<Tween>> tweens_;
  std::uint64_t nextId_ = 0;
  int tickDepth_ = 0;
};

}  // namespace Mirvel::Engine
