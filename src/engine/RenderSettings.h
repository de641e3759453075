// RenderSettings: the scene-wide lighting the render model keeps besides its
// lights (nothing is drawn): the ambient mode, the flat ambient colour and
// the ambient probe (spherical harmonics, 9 coefficients x RGB).
// One per world (RenderSettings::Of(world)). Thread rules: main thread only.
#pragma once

#include <array>

#include <glm/vec4.hpp>

namespace Mirvel::Engine {

class World;

struct RenderSettings {
  enum class AmbientMode { Flat, Skybox };

  AmbientMode ambientMode = AmbientMode::Flat;
  glm::vec4 ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
  std::array<float, 27> ambientProbe{};

  static RenderSettings& Of(World& world);
};

}  // namespace Mirvel::Engine
