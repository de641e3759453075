#include "engine/Material.h"

#include "engine/Log.h"

namespace Mirvel::Engine {

bool Material::HasProperty(const std::string& name) const { return HasColor(name) || HasFloat(name); }

glm::vec4 Material::GetColor(const std::string& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? glm::vec4(0.0f) : it->second;
}

void Material::SetColor(const std::string& name, const glm::vec4& rgba) {
  if (HasFloat(name)) {
    Log::Warning("Material \"" + name_ + "\": \"" + name + "\" is a float property; use SetFloat for it.");
    return;
  }
  colors_[name] = rgba;
}

float Material::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetFloat(const std::string& name, float value) {
  if (HasColor(name)) {
    Log::Warning("Material \"" + name_ + "\": \"" + name + "\" is a colour property; use SetColor for it.");
    return;
  }
  floats_[name] = value;
}

}  // namespace Mirvel::Engine
