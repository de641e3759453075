// ContentGetRandomNumber: a kit lookup that draws random numbers within
// `randomRange` (x = lower, y = upper bound) and raises them. Bounds given
// the wrong way round are swapped.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <random>

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"

namespace Mirvel::Content {

class ContentGetRandomNumber : public Engine::Component {
 public:
  ContentGetRandomNumber() = default;
  ContentGetRandomNumber(const ContentGetRandomNumber& other) : Engine::Component(other), randomRange(other.randomRange) {}

  glm::vec2 randomRange{0.0f, 0.0f};
  InteractivePrefabIntEvent onRandomInt;
  InteractivePrefabFloatEvent onRandomFloat;

  // From the lower bound (truncated toward zero) up to, not including, the
  // upper one; equal bounds give that value.
  void GetRandomInt();
  // Both bounds included.
  void GetRandomFloat();
  void SeedRandom(std::uint32_t seed) { random_.seed(seed); }

 private:
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace Mirvel::Content
