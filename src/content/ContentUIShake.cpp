/*
 * Plays a prepared list of random offsets around the position the element has when the shake
 * starts. Reset builds the list and the step length from the current fields, so changed fields
 * count only after another Reset. StartShaking runs Shake on the scheduler and ignores a call
 * during a run; StopShaking aborts the run and restores the position.
 */
#include "content/ContentUIShake.h"

#include <cmath>

#include "engine/CloneMap.h"
#include "engine/RectTransform.h"
#include "engine/World.h"

namespace Mirvel::Content {

ContentUIShake::ContentUIShake(const ContentUIShake& other)
    : Engine::Component(other),
      duration(other.duration),
      steps(other.steps),
      direction(other.direction),
      maxDistance(other.maxDistance),
      rectTransform(other.rectTransform) {}

void ContentUIShake::OnCloned(const Engine::CloneMap& map) { rectTransform = map.Map(rectTransform); }

void ContentUIShake::Reset() {
  StopShaking();
  offsets_.clear();
  stepSeconds_ = 0.0;
  if (!(steps > 0.0f) || !std::isfinite(steps) || !(duration > 0.0f) || !std::isfinite(duration)) return;
  // The fraction is cut: 1.5 s at 3 steps gives 4 offsets, 0.5 s apart.
  const double n = std::min<double>(std::trunc(static_cast<double>(duration) * steps), kMaxSteps);
  stepSeconds_ = static_cast<double>(duration) / steps;
  auto draw = [this](float weight) {
    // The distribution needs its lower bound first, so a negative direction must not turn the
    // range round.
    const float reach = std::abs(weight * maxDistance);
    return reach > 0.0f && std::isfinite(reach) ? std::uniform_real_distribution<float>(-reach, reach)(random_) : 0.0f;
  };
  for (int i = 0; i < static_cast<int>(n); ++i) offsets_.push_back({draw(direction.x), draw(direction.y)});
}

void ContentUIShake::StartShaking() {
  if (playing_ || !rectTransform.Get()) return;
  playing_ = true;
  routine_ = GetWorld().GetScheduler().StartRoutine(Shake(), Anchor().Flag());
}

Engine::Routine ContentUIShake::Shake() {
  auto self = Weak<ContentUIShake>();
  ContentUIShake* me = self.Get();
  Engine::RectTransform* rect = me->rectTransform.Get();
  me->onStartShaking.Raise(rect);
  // The handler may have destroyed this component or the rectangle, so both are looked up again,
  // as after each wait below.
  if (!(me = self.Get()) || !(rect = me->rectTransform.Get())) co_return;
  me->start_ = rect->AnchoredPosition();
  for (std::size_t i = 0; i < me->offsets_.size(); ++i) {
    rect->SetAnchoredPosition(me->start_ + me->offsets_[i]);
    co_await Engine::Wait::Seconds(me->stepSeconds_);
    if (!(me = self.Get()) || !(rect = me->rectTransform.Get())) co_return;
  }
  rect->SetAnchoredPosition(me->start_);
  me->playing_ = false;
  me->routine_ = {};
}

void ContentUIShake::StopShaking() {
  if (!playing_) return;
  GetWorld().GetScheduler().Abort(routine_);
  if (Engine::RectTransform* rect = rectTransform.Get()) rect->SetAnchoredPosition(start_);
  playing_ = false;
}

}  // namespace Mirvel::Content
