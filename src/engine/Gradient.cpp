/*
 * Blends colour and alpha along a gradient from two independent key lists. SetKeys clamps and
 * sorts the key times, and Evaluate relies on that order when Sample looks for the keys around a
 * time. Without colour keys the result is white, without alpha keys opaque.
 */
#include "engine/Gradient.h"

#include <algorithm>
#include <cmath>

namespace Mirvel::Engine {

namespace {

// Keys must be sorted by time. With values 0 at 0.2 and 1 at 0.6, t = 0.3 gives f = 0.1 / 0.4 =
// 0.25.
template <class Key, class Value, class Get>
Value Sample(const std::vector<Key>& keys, float t, Value none, Get get) {
  if (keys.empty()) return none;
  if (t <= keys.front().time) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    // With two inner keys at 0.5, t = 0.5 yields the earlier one and any later t starts from the
    // second, which makes a hard step.
    if (t > keys[i].time) continue;
    const float span = keys[i].time - keys[i - 1].time;
    const float f = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
    return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * f;
  }
  return get(keys.back());
}

// NaN and both infinities become 0, which also keeps NaN out of the sort in SetKeys.
float Clamp01(float t) { return std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f; }

}  // namespace

Gradient Gradient::Between(const glm::vec4& start, const glm::vec4& end) {
  Gradient g;
  g.SetKeys({{glm::vec3(start), 0.0f}, {glm::vec3(end), 1.0f}}, {{start.a, 0.0f}, {end.a, 1.0f}});
  return g;
}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
  for (auto& k : colorKeys) k.time = Clamp01(k.time);
  for (auto& k : alphaKeys) k.time = Clamp01(k.time);
  // Stable, so keys at the same time keep the order they were given in.
  std::stable_sort(colorKeys.begin(), colorKeys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  std::stable_sort(alphaKeys.begin(), alphaKeys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  colorKeys_ = std::move(colorKeys);
  alphaKeys_ = std::move(alphaKeys);
}

glm::vec4 Gradient::Evaluate(float time) const {
  const float t = Clamp01(time);
  const glm::vec3 rgb = Sample(colorKeys_, t, glm::vec3(1.0f), [](const GradientColorKey& k) { return k.color; });
  const float a = Sample(alphaKeys_, t, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
  return glm::vec4(rgb, a);
}

}  // namespace Mirvel::Engine
