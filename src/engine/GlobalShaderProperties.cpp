/*
 * Finds the world's instance and reads named floats, ints and colours from three separate maps, so
 * one name can hold a different value in each.
 */
#include "engine/GlobalShaderProperties.h"

#include "engine/World.h"

namespace Mirvel::General {

GlobalShaderProperties& GlobalShaderProperties::Of(Engine::World& world) {
  return world.Service<GlobalShaderProperties>();
}

GlobalShaderProperties* GlobalShaderProperties::Current() {
  Engine::World* world = Engine::World::Current();
  return world ? &Of(*world) : nullptr;
}

// The lookup inserts nothing, so reading an absent name does not make HasGlobalFloat true.
float GlobalShaderProperties::GetGlobalFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

int GlobalShaderProperties::GetGlobalInt(const std::string& name) const {
  auto it = ints_.find(name);
  return it == ints_.end() ? 0 : it->second;
}

// An absent colour has zero alpha too.
glm::vec4 GlobalShaderProperties::GetGlobalColor(const std::string& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? glm::vec4(0.0f) : it->second;
}

}  // namespace Mirvel::General
