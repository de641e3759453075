// ContentUIShake: a kit UI action that shakes a UI element by offsets drawn
// once per Reset and puts it back where it was. A shake makes
// duration x steps moves, duration / steps seconds apart, so it lasts
// duration squared seconds (4 s for a duration of 2): content is timed on
// that, so it stays. No steps (0, less, or not a number) means no moves and
// no division; the moves of one shake are bounded by kMaxSteps.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentUIShake : public Engine::Component {
 public:
  static constexpr int kMaxSteps = 10000;

  ContentUIShake() = default;
  ContentUIShake(const ContentUIShake& other);

  float duration = 1.0f;
  float steps = 30.0f;
  glm::vec2 direction{1.0f, 1.0f};
  float maxDistance = 10.0f;
  Engine::WeakPtr<Engine::RectTransform> rectTransform;
  ContentUIEvent onStartShaking;

  void StartShaking();
  void StopShaking();
  void Reset();
  bool IsPlaying() const { return playing_; }
  std::size_t OffsetCount() const { return offsets_.size(); }
  void SeedRandom(std::uint32_t seed) { random_.seed(seed); }

 protected:
  void Awake() override { Reset(); }
  void OnDisable() override { StopShaking(); }
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  Engine::Routine Shake();

  std::vector<glm::vec2> offsets_;
  double stepSeconds_ = 0.0;
  glm::vec2 start_{0.0f};
  bool playing_ = false;
  Engine::ScheduleHandle routine_;
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace Mirvel::Content
