// Light: a light source in the render model (nothing is drawn). The scene's
// main directional light carries one; its node's rotation is the direction
// the light shines along (the node's forward axis).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <glm/vec4.hpp>

#include "engine/Component.h"

namespace Mirvel::Engine {

class Light : public Component {
 public:
  enum class Type { Directional, Point, Spot };

  Type type = Type::Directional;
  float intensity = 1.0f;
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  // Kelvin; used by the renderer only when colour temperature is on.
  float colorTemperature = 6570.0f;
  float shadowStrength = 1.0f;
};

}  // namespace Mirvel::Engine
