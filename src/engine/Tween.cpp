#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace Mirvel::Engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Accumulated frame times are not exact (sixty steps of 1/60 fall short of
// 1.0), so boundaries between delay, plays and the end allow this much slack
// rather than landing a frame late.
double Slack(double magnitude) { return 1e-9 * std::max(1.0, std::abs(magnitude)); }

double OutBounce(double t) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

double EvaluateInterior(Ease ease, double t) {
  constexpr double back = 1.70158;
  constexpr double backInOut = back * 1.525;
  constexpr double elastic = 2.0 * kPi / 3.0;
  constexpr double elasticInOut = 2.0 * kPi / 4.5;
  const double u = 1.0 - t;
  const bool firstHalf = t < 0.5;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0 - std::cos(t * kPi / 2.0);
    case Ease::OutSine: return std::sin(t * kPi / 2.0);
    case Ease::InOutSine: return (1.0 - std::cos(kPi * t)) / 2.0;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1.0 - u * u;
    case Ease::InOutQuad: return firstHalf ? 2.0 * t * t : 1.0 - 2.0 * u * u;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1.0 - u * u * u;
    case Ease::InOutCubic: return firstHalf ? 4.0 * t * t * t : 1.0 - 4.0 * u * u * u;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1.0 - u * u * u * u;
    case Ease::InOutQuart: return firstHalf ? 8.0 * t * t * t * t : 1.0 - 8.0 * u * u * u * u;
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: return 1.0 - u * u * u * u * u;
    case Ease::InOutQuint: return firstHalf ? 16.0 * t * t * t * t * t : 1.0 - 16.0 * u * u * u * u * u;
    case Ease::InExpo: return std::pow(2.0, 10.0 * t - 10.0);
    case Ease::OutExpo: return 1.0 - std::pow(2.0, -10.0 * t);
    case Ease::InOutExpo:
      return firstHalf ? std::pow(2.0, 20.0 * t - 10.0) / 2.0 : (2.0 - std::pow(2.0, 10.0 - 20.0 * t)) / 2.0;
    case Ease::InCirc: return 1.0 - std::sqrt(1.0 - t * t);
    case Ease::OutCirc: return std::sqrt(1.0 - u * u);
    case Ease::InOutCirc:
      return firstHalf ? (1.0 - std::sqrt(1.0 - 4.0 * t * t)) / 2.0 : (1.0 + std::sqrt(1.0 - 4.0 * u * u)) / 2.0;
    case Ease::InBack: return (back + 1.0) * t * t * t - back * t * t;
    case Ease::OutBack: return 1.0 - (back + 1.0) * u * u * u + back * u * u;
    case Ease::InOutBack: {
      if (firstHalf) {
        const double x = 2.0 * t;
        return x * x * ((backInOut + 1.0) * x - backInOut) / 2.0;
      }
      const double x = 2.0 * u;
      return 1.0 - x * x * ((backInOut + 1.0) * x - backInOut) / 2.0;
    }
    case Ease::InElastic: return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * elastic);
    case Ease::OutElastic: return std::pow(2.0, -10.0 * t) * std::sin((10.0 * t - 0.75) * elastic) + 1.0;
    case Ease::InOutElastic: {
      const double s = std::sin((20.0 * t - 11.125) * elasticInOut);
      return firstHalf ? -std::pow(2.0, 20.0 * t - 10.0) * s / 2.0 : std::pow(2.0, 10.0 - 20.0 * t) * s / 2.0 + 1.0;
    }
    case Ease::InBounce: return 1.0 - OutBounce(u);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return firstHalf ? (1.0 - OutBounce(1.0 - 2.0 * t)) / 2.0 : (1.0 + OutBounce(2.0 * t - 1.0)) / 2.0;
  }
  return t;
}

// Lerp written so that 0 and 1 give the end points exactly.
template <class T>
T Mix(const T& from, const T& to, float a) {
  return from * (1.0f - a) + to * a;
}

glm::quat Slerp(const glm::quat& from, const glm::quat& to, float a) {
  if (a == 0.0f) return from;
  if (a == 1.0f) return to;
  return glm::normalize(glm::slerp(from, to, a));
}

// Progress of the tween's final value: an even number of Yoyo plays ends
// where it began.
float EndProgress(int loops, LoopType type) {
  return (type == LoopType::Yoyo && loops > 0 && loops % 2 == 0) ? 0.0f : 1.0f;
}

// Runs one callback; a throw is logged and reported as false.
template <class Fn>
bool Guarded(std::uint64_t id, const char* what, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    Log::Error("Tween " + std::to_string(id) + ": " + what + " threw: " + e.what());
  } catch (...) {
    Log::Error("Tween " + std::to_string(id) + ": " + what + " threw");
  }
  return false;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // The end points are exact for every curve, whatever rounding the formulas
  // would give there; callers rely on landing on the end value.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return static_cast<float>(EvaluateInterior(ease, static_cast<double>(t)));
}

// ---- Tween builder ----

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::SetDelay(double seconds) {
  delay_ = seconds > 0 ? seconds : 0;
  return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
  // Any negative count loops for ever; 0 still plays once.
  loops_ = count < 0 ? -1 : std::max(count, 1);
  loopType_ = type;
  return *this;
}

Tween& Tween::SetTimeMode(TimeMode mode) {
  timeMode_ = mode;
  return *this;
}

Tween& Tween::SetTarget(std::shared_ptr<WeakFlag> target) {
  hasTarget_ = target != nullptr;
  target_ = std::move(target);
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
  onUpdate_ = std::move(fn);
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
  onComplete_ = std::move(fn);
  return *this;
}

Tween& Tween::OnKill(std::function<void()> fn) {
  onKill_ = std::move(fn);
  return *this;
}

// ---- TweenManager ----

TweenManager::TweenManager(const Clock& clock) : clock_(clock) {}

TweenManager::~TweenManager() {
  // Going away with the world: no callbacks, since what they touch is being
  // torn down too. Move the list out first so that a destructor of something a
  // callback captured finds an empty manager rather than a half-destroyed one.
  auto doomed = std::move(tweens_);
  tweens_.clear();
  doomed.clear();
}

Tween& TweenManager::Add(double duration, std::function<void(float)> apply) {
  auto t = std::make_unique<Tween>();
  t->id_ = ++nextId_;
  t->apply_ = std::move(apply);
  t->duration_ = duration;
  t->createdFrame_ = clock_.FrameCount();
  Tween& ref = *t;
  tweens_.push_back(std::move(t));
  return ref;
}

Tween& TweenManager::Float(float from, float to, double duration, std::function<void(float)> setter) {
  return Add(duration, [from, to, setter = std::move(setter)](float a) { setter(Mix(from, to, a)); });
}

Tween& TweenManager::Vector2(glm::vec2 from, glm::vec2 to, double duration, std::function<void(glm::vec2)> setter) {
  return Add(duration, [from, to, setter = std::move(setter)](float a) { setter(Mix(from, to, a)); });
}

Tween& TweenManager::Vector3(glm::vec3 from, glm::vec3 to, double duration, std::function<void(glm::vec3)> setter) {
  return Add(duration, [from, to, setter = std::move(setter)](float a) { setter(Mix(from, to, a)); });
}

Tween& TweenManager::Color(glm::vec4 from, glm::vec4 to, double duration, std::function<void(glm::vec4)> setter) {
  return Add(duration, [from, to, setter = std::move(setter)](float a) { setter(Mix(from, to, a)); });
}

Tween& TweenManager::Rotation(glm::quat from, glm::quat to, double duration, std::function<void(glm::quat)> setter) {
  return Add(duration, [from, to, setter = std::move(setter)](float a) { setter(Slerp(from, to, a)); });
}

// The node setters check the node's own flag as well: the caller may retarget
// the tween at something else, and the node must never be touched once gone.
Tween& TweenManager::MoveLocal(Node& node, glm::vec3 to, double duration) {
  const glm::vec3 from = node.LocalPosition();
  Node* n = &node;
  auto flag = node.Anchor().Flag();
  return Add(duration,
             [n, flag, from, to](float a) {
               if (flag->alive.load(std::memory_order_acquire)) n->SetLocalPosition(Mix(from, to, a));
             })
      .SetTarget(flag);
}

Tween& TweenManager::Move(Node& node, glm::vec3 to, double duration) {
  const glm::vec3 from = node.Position();
  Node* n = &node;
  auto flag = node.Anchor().Flag();
  return Add(duration,
             [n, flag, from, to](float a) {
               if (flag->alive.load(std::memory_order_acquire)) n->SetPosition(Mix(from, to, a));
             })
      .SetTarget(flag);
}

Tween& TweenManager::RotateLocal(Node& node, glm::quat to, double duration) {
  const glm::quat from = node.LocalRotation();
  Node* n = &node;
  auto flag = node.Anchor().Flag();
  return Add(duration,
             [n, flag, from, to](float a) {
               if (flag->alive.load(std::memory_order_acquire)) n->SetLocalRotation(Slerp(from, to, a));
             })
      .SetTarget(flag);
}

Tween& TweenManager::ScaleLocal(Node& node, glm::vec3 to, double duration) {
  const glm::vec3 from = node.LocalScale();
  Node* n = &node;
  auto flag = node.Anchor().Flag();
  return Add(duration,
             [n, flag, from, to](float a) {
               if (flag->alive.load(std::memory_order_acquire)) n->SetLocalScale(Mix(from, to, a));
             })
      .SetTarget(flag);
}

bool TweenManager::TargetAlive(const Tween& t) {
  return !t.hasTarget_ || (t.target_ && t.target_->alive.load(std::memory_order_acquire));
}

bool TweenManager::Live(const Tween& t) { return !t.dead_ && TargetAlive(t); }

Tween* TweenManager::Find(std::uint64_t id) const {
  if (id == 0) return nullptr;
  // Ids grow with every Add and compaction keeps the order, so the list is sorted.
  auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id,
                             [](const std::unique_ptr<Tween>& t, std::uint64_t v) { return t->id_ < v; });
  if (it == tweens_.end() || (*it)->id_ != id) return nullptr;
  return it->get();
}

void TweenManager::Finish(Tween& t, bool complete) {
  // Dead first: whatever the callbacks below do with this handle is a no-op.
  t.dead_ = true;
  if (!TargetAlive(t)) return;
  ++tickDepth_;
  t.running_ = true;
  bool ok = true;
  if (complete) {
    const float eased = Evaluate(t.ease_, EndProgress(t.loops_, t.loopType_));
    ok = Guarded(t.id_, "setter", [&] { t.apply_(eased); });
    if (ok && t.onUpdate_ && TargetAlive(t))
      ok = Guarded(t.id_, "OnUpdate", [&] { t.onUpdate_(); });
    if (ok && t.onComplete_ && TargetAlive(t))
      Guarded(t.id_, "OnComplete", [&] { t.onComplete_(); });
  }
  if (t.onKill_ && TargetAlive(t)) Guarded(t.id_, "OnKill", [&] { t.onKill_(); });
  t.running_ = false;
  --tickDepth_;
}

void TweenManager::Kill(TweenHandle& handle, bool complete) {
  Tween* t = Find(handle.Id());
  handle = TweenHandle();
  if (!t || t->dead_) return;
  Finish(*t, complete);
  if (tickDepth_ == 0) Compact();
}

void TweenManager::Complete(TweenHandle& handle) { Kill(handle, true); }

bool TweenManager::IsActive(TweenHandle handle) const {
  const Tween* t = Find(handle.Id());
  return t && Live(*t);
}

void TweenManager::KillTarget(const std::shared_ptr<WeakFlag>& target) {
  if (!target) return;
  ++tickDepth_;
  // By index: OnKill may add tweens, which land past `n` and are left alone.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Tween& t = *tweens_[i];
    if (!t.dead_ && t.hasTarget_ && t.target_ == target) Finish(t, false);
  }
  --tickDepth_;
  if (tickDepth_ == 0) Compact();
}

void TweenManager::KillAll() {
  ++tickDepth_;
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (!tweens_[i]->dead_) Finish(*tweens_[i], false);
  --tickDepth_;
  if (tickDepth_ == 0) Compact();
}

std::size_t TweenManager::ActiveCount() const {
  std::size_t n = 0;
  for (const auto& t : tweens_) n += Live(*t);
  return n;
}

void TweenManager::Tick() {
  const std::int64_t frame = clock_.FrameCount();
  ++tickDepth_;
  // Tweens added by callbacks land past `n` and wait for the next tick.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Tween& t = *tweens_[i];
    if (t.dead_ || t.createdFrame_ >= frame) continue;
    if (!TargetAlive(t)) {
      t.dead_ = true;  // silently: its target is gone
      continue;
    }

    t.elapsed_ += t.timeMode_ == TimeMode::Unscaled ? clock_.UnscaledDeltaTime() : clock_.DeltaTime();
    double played = t.elapsed_ - t.delay_;
    if (played < -Slack(t.delay_)) continue;  // still in the delay
    played = std::max(played, 0.0);

    bool done = false;
    float progress = 0.0f;
    const double d = t.duration_;
    if (d <= 0) {
      done = true;
    } else if (t.loops_ > 0 && played >= t.loops_ * d - Slack(t.loops_ * d)) {
      done = true;
    } else {
      // Play index and position within it, from the total time so nothing
      // drifts and one long frame may cross several plays. A play that ends
      // exactly now shows its end; the next one starts once time passes it.
      const double q = played / d;
      const double nearest = std::round(q);
      std::int64_t index;
      double within;
      if (nearest >= 1.0 && std::abs(q - nearest) <= Slack(q)) {
        index = static_cast<std::int64_t>(nearest) - 1;
        within = 1.0;
      } else {
        index = static_cast<std::int64_t>(std::floor(q));
        within = std::clamp(q - static_cast<double>(index), 0.0, 1.0);
      }
      const bool backwards = t.loopType_ == LoopType::Yoyo && index % 2 == 1;
      progress = static_cast<float>(backwards ? 1.0 - within : within);
    }
    if (done) progress = EndProgress(t.loops_, t.loopType_);

    t.running_ = true;
    const float eased = Evaluate(t.ease_, progress);
    bool ok = Guarded(t.id_, "setter", [&] { t.apply_(eased); });
    if (ok && t.onUpdate_ && Live(t)) ok = Guarded(t.id_, "OnUpdate", [&] { t.onUpdate_(); });
    t.running_ = false;

    if (!ok) {
      // A throwing tween is killed, like Kill(handle).
      if (!t.dead_) Finish(t, false);
      continue;
    }
    if (!TargetAlive(t)) {
      t.dead_ = true;  // its target went away inside its own callback
      continue;
    }
    if (done && !t.dead_) {
      t.dead_ = true;
      t.running_ = true;
      if (t.onComplete_) Guarded(t.id_, "OnComplete", [&] { t.onComplete_(); });
      if (t.onKill_ && TargetAlive(t)) Guarded(t.id_, "OnKill", [&] { t.onKill_(); });
      t.running_ = false;
    }
  }
  --tickDepth_;
  if (tickDepth_ == 0) Compact();
}

void TweenManager::Compact() {
  // Dead tweens leave the list before they are destroyed: destroying their
  // callbacks may run code that calls back into the manager.
  std::vector<std::unique_ptr<Tween>> graveyard;
  auto keep = std::stable_partition(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->dead_; });
  if (keep == tweens_.end()) return;
  graveyard.assign(std::make_move_iterator(keep), std::make_move_iterator(tweens_.end()));
  tweens_.erase(keep, tweens_.end());
}

}  // namespace Mirvel::Engine
