// Gradient: a colour that changes along 0..1, given by colour keys (RGB) and
// alpha keys, each blended linearly between neighbouring keys and held
// constant before the first and after the last key.
//
// A plain value; keys are kept sorted by time (times clamped into 0..1).
// With no colour keys the colour is white, with no alpha keys the alpha is 1.
// Thread rules: none (a value type).
#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace Mirvel::Engine {

struct GradientColorKey {
  glm::vec3 color{1.0f};
  float time = 0;
};

struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

class Gradient {
 public:
  Gradient() = default;
  // Two keys of each kind: `start` at 0 and `end` at 1.
  static Gradient Between(const glm::vec4& start, const glm::vec4& end);

  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& ColorKeys() const { return colorKeys_; }
  const std::vector<GradientAlphaKey>& AlphaKeys() const { return alphaKeys_; }

  // RGBA at `time` (clamped into 0..1).
  glm::vec4 Evaluate(float time) const;

 private:
  std::vector<GradientColorKey> colorKeys_;
  std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace Mirvel::Engine
