// PostProcessVolume: the image effects applied over the camera picture
// (nothing is drawn): a profile with an optional bloom override and an
// optional colour-adjustments override. The volume applies while its
// component is enabled; `dirty` tells the renderer the profile changed.
//
// The profile is shared through std::shared_ptr: a volume copied from a
// template gets its own copy of the profile, so tuning one leaves the others.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>

#include <glm/vec4.hpp>

#include "engine/Component.h"

namespace Mirvel::Engine {

struct BloomOverride {
  float intensity = 0.0f;
  float threshold = 0.9f;
};

struct ColorAdjustmentsOverride {
  glm::vec4 colorFilter{1.0f, 1.0f, 1.0f, 1.0f};  // high-dynamic-range RGBA
  float postExposure = 0.0f;
};

struct VolumeProfile {
  std::optional<BloomOverride> bloom;
  std::optional<ColorAdjustmentsOverride> colorAdjustments;
  bool dirty = false;
};

class PostProcessVolume : public Component {
 public:
  PostProcessVolume() : profile(std::make_shared<VolumeProfile>()) {}
  PostProcessVolume(const PostProcessVolume& other)
      : Component(other), profile(std::make_shared<VolumeProfile>(*other.profile)) {}

  std::shared_ptr<VolumeProfile> profile;
};

}  // namespace Mirvel::Engine
